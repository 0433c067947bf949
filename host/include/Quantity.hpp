#pragma once
#include "common.hpp"

namespace rack {

// A value with a range, a default and a way to show it to a user: what a
// parameter's menu and its text field read and write. The display value is
// the one the user sees and types; the value is the one the engine holds.
struct Quantity {
	virtual ~Quantity() {}

	virtual void setValue(float value) {}
	virtual float getValue() {
		return 0.f;
	}
	virtual float getMinValue() {
		return 0.f;
	}
	virtual float getMaxValue() {
		return 1.f;
	}
	virtual float getDefaultValue() {
		return 0.f;
	}

	virtual float getDisplayValue();
	virtual void setDisplayValue(float displayValue);
	// Significant digits of the display value.
	virtual int getDisplayPrecision();
	// The display value as "%.*g" at the display precision, -0 shown as 0.
	virtual std::string getDisplayValueString();
	// Reads a number, with an optional SI prefix (n, u, m, k, M, G) after it,
	// and sets it as the display value. Text that is not a number changes
	// nothing.
	virtual void setDisplayValueString(std::string s);

	virtual std::string getLabel() {
		return "";
	}
	virtual std::string getUnit() {
		return "";
	}
	// "label: value unit", as a parameter's tooltip and menu show it.
	virtual std::string getString();

	virtual void reset();
	virtual void randomize();

	bool isMin();
	bool isMax();
	void setMin();
	void setMax();
	void moveValue(float deltaValue);
	float getRange();
	bool isBounded();

	// The value as a share of the range, 0 at the minimum and 1 at the
	// maximum, as a MIDI controller or a slider moves it.
	float toScaled(float value);
	float fromScaled(float scaledValue);
	void setScaledValue(float scaledValue);
	float getScaledValue();
	void moveScaledValue(float deltaScaledValue);
};

} // namespace rack
