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
#if QUORBEL_HOST_RACK >= 2
	std::string name;
#else
	std::string label;
#endif
	std::string unit;
	// 0: the display value is value × multiplier + offset. Below 0: the
	// logarithm of the value to base -displayBase, scaled and offset. Above
	// 0: displayBase to the power of the value, scaled and offset.
	float displayBase = 0.f;
	float displayMultiplier = 1.f;
	float displayOffset = 0.f;
#if QUORBEL_HOST_RACK >= 2
	int displayPrecision = 5;
#endif
	std::string description;
#if QUORBEL_HOST_RACK >= 2
	// Whether the module's Initialize and Randomize touch this parameter,
	// whether moves glide through the engine's smoothing, and whether values
	// are rounded to whole numbers. Widgets set them in initParamQuantity.
	bool resetEnabled = true;
	bool randomizeEnabled = true;
	bool smoothEnabled = false;
	bool snapEnabled = false;
#else
	bool randomizable = true;
#endif

	Param* getParam();
#if QUORBEL_HOST_RACK >= 2
	// Clamps to the range, rounds when snapping, and sets the engine's value,
	// through its smoothing when smoothEnabled.
	void setValue(float value) override;
	// The value being glided towards, or the value.
	float getValue() override;
	// As setValue and getValue, past the smoothing.
	void setImmediateValue(float value);
	float getImmediateValue();
	// Since Rack 2.3 other names for setValue and getValue.
	void setSmoothValue(float value) { setValue(value); }
	float getSmoothValue() { return getValue(); }
#else
	// Clamps to the range and writes the engine's value at once.
	void setValue(float value) override;
	float getValue() override;
	// Clamps like setValue and makes the value the engine's smoothing target.
	void setSmoothValue(float smoothValue);
	float getSmoothValue();
#endif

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
#if QUORBEL_HOST_RACK >= 2
	// The name, or "#" and the parameter's number from 1 without one.
	std::string getLabel() override;
	int getDisplayPrecision() override {
		return displayPrecision;
	}
	virtual std::string getDescription() {
		return description;
	}
	// Past the smoothing; a snapping parameter takes whole values only. The
	// module asks resetEnabled and randomizeEnabled before it calls them.
	void reset() override;
	void randomize() override;
#else
	std::string getLabel() override {
		return label;
	}
#endif
	std::string getUnit() override {
		return unit;
	}
};

#if QUORBEL_HOST_RACK >= 2
// A parameter of a few whole values, shown by name (configSwitch).
struct SwitchQuantity : ParamQuantity {
	// One per value from the minimum up.
	std::vector<std::string> labels;

	std::string getDisplayValueString() override;
	void setDisplayValueString(std::string s) override;
};
#endif

} // namespace engine
} // namespace rack
