#pragma once
#include "../Quantity.hpp"
#include "../common.hpp"
#include "Param.hpp"

namespace rack {
namespace engine {

struct Module;

// The user-facing side of one parameter: its range, default and labels, and
// the only way the interface changes the engine's value.
struct ParamQuantity : Quantity {
	Module* module = NULL;
	int paramId = 0;
	float minValue = 0.f;
	float maxValue = 1.f;
	float defaultValue = 0.f;
	std::string label;
	std::string unit;
	// 0: the display value is value × multiplier + offset. Below 0: the
	// logarithm of the value to base -displayBase, scaled and offset. Above
	// 0: displayBase to the power of the value, scaled and offset.
	float displayBase = 0.f;
	float displayMultiplier = 1.f;
	float displayOffset = 0.f;
	std::string description;
	bool randomizable = true;

	Param* getParam();
	// Clamps to the range and writes the engine's value at once.
	void setValue(float value) override;
	float getValue() override;
	// Clamps like setValue and makes the value the engine's smoothing target.
	void setSmoothValue(float smoothValue);
	float getSmoothValue();

	float getMinValue() override {
		return minValue;
	}
	float getMaxValue() override {
		return maxValue;
	}
	float getDefaultValue() override {
		return defaultValue;
	}
	float getDisplayValue() override;
	void setDisplayValue(float displayValue) override;
	std::string getLabel() override {
		return label;
	}
	std::string getUnit() override {
		return unit;
	}
};

} // namespace engine
} // namespace rack
