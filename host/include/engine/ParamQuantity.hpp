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
#if QUORBEL_HOST_RACK >= 2
	std::string name;
#else
	std::string label;
#endif
	std::string unit;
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

	virtual ~ParamQuantity() {}

	Param* getParam();
#if QUORBEL_HOST_RACK >= 2
	// Clamps to the range, rounds when snapping, and sets the engine's value,
	// through its smoothing when smoothEnabled.
	virtual void setValue(float value);
	// The value being glided towards, or the value.
	virtual float getValue();
	// As setValue and getValue, past the smoothing.
	void setImmediateValue(float value);
	float getImmediateValue();
	// Since Rack 2.3 other names for setValue and getValue.
	void setSmoothValue(float value) { setValue(value); }
	float getSmoothValue() { return getValue(); }
#else
	// Clamps to the range and writes the engine's value at once.
	virtual void setValue(float value);
	virtual float getValue();
	// Clamps like setValue and makes the value the engine's smoothing target.
	void setSmoothValue(float smoothValue);
	float getSmoothValue();
#endif

	virtual float getMinValue() { return minValue; }
	virtual float getMaxValue() { return maxValue; }
	virtual float getDefaultValue() { return defaultValue; }
	virtual float getDisplayValue();
	virtual void setDisplayValue(float displayValue);
#if QUORBEL_HOST_RACK >= 2
	// The name, or "#" and the parameter's number from 1 without one.
	virtual std::string getLabel();
#else
	virtual std::string getLabel() { return label; }
#endif
	virtual std::string getUnit() { return unit; }
	virtual std::string getDisplayValueString();
#if QUORBEL_HOST_RACK >= 2
	// Reads a typed value in display units; text that is not a number is
	// ignored.
	virtual void setDisplayValueString(std::string s);
	// "label: value unit", as a tooltip shows it.
	virtual std::string getString();
	virtual std::string getDescription() { return description; }
#endif

	bool isBounded();
	float getRange();
	bool isMin();
	bool isMax();
	void setMin();
	void setMax();
	void reset();
	void randomize();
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
