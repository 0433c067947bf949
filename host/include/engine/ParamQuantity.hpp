#pragma once
#include "../common.hpp"
#include "Param.hpp"

namespace rack {
namespace engine {

struct Module;

// The user-facing side of one parameter: its range, default and labels, and
// the only way the interface changes the engine's value.
struct ParamQuantity {
	Module* module = NULL;
	int paramId = 0;
	float minValue = 0.f;
	float maxValue = 1.f;
	float defaultValue = 0.f;
	std::string label;
	std::string unit;
	float displayBase = 0.f;
	float displayMultiplier = 1.f;
	float displayOffset = 0.f;
	std::string description;
	bool randomizable = true;

	virtual ~ParamQuantity() {}

	Param* getParam();
	// Clamps to the range and writes the engine's value at once.
	virtual void setValue(float value);
	virtual float getValue();
	// Clamps like setValue and makes the value the engine's smoothing target.
	void setSmoothValue(float smoothValue);
	float getSmoothValue();

	virtual float getMinValue() { return minValue; }
	virtual float getMaxValue() { return maxValue; }
	virtual float getDefaultValue() { return defaultValue; }
	virtual float getDisplayValue();
	virtual void setDisplayValue(float displayValue);
	virtual std::string getLabel() { return label; }
	virtual std::string getUnit() { return unit; }
	virtual std::string getDisplayValueString();

	bool isBounded();
	float getRange();
	bool isMin();
	bool isMax();
	void setMin();
	void setMax();
	void reset();
	void randomize();
};

} // namespace engine
} // namespace rack
