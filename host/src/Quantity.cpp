/*
 * Derives a quantity's display text, limit checks and 0-to-1 scaling from its value, default and
 * limits. Whatever changes the value, typed text included, ends in setValue. Randomizing and
 * scaling need two finite limits: without them randomize does nothing and the scaled methods work
 * in plain units.
 */
#include <Quantity.hpp>
#include <math.hpp>
#include <random.hpp>
#include <string.hpp>

namespace rack {

float Quantity::getDisplayValue() {
	return getValue();
}

void Quantity::setDisplayValue(float displayValue) {
	setValue(displayValue);
}

int Quantity::getDisplayPrecision() {
	return 5;
}

std::string Quantity::getDisplayValueString() {
	float v = getDisplayValue();
	// A display offset can leave -0, which reads as a sign the user never set.
	if (v == 0.f)
		v = 0.f;
	return string::f("%.*g", getDisplayPrecision(), v);
}

void Quantity::setDisplayValueString(std::string s) {
	float v = 0.f;
	char suffix[2];
	// The %1s skips blanks and takes one character, so "2.5 kHz" reads 2.5 and k and sets 2500.
	// Case matters: m is a thousandth, M a million. An unknown suffix leaves the number as typed.
	int n = std::sscanf(s.c_str(), "%f%1s", &v, suffix);
	if (n >= 2) {
		switch (suffix[0]) {
			case 'n': v *= 1e-9f; break;
			case 'u': v *= 1e-6f; break;
			case 'm': v *= 1e-3f; break;
			case 'k': v *= 1e3f; break;
			case 'M': v *= 1e6f; break;
			case 'G': v *= 1e9f; break;
			default: break;
		}
	}
	// Text that does not start with a number leaves the value alone.
	if (n >= 1)
		setDisplayValue(v);
}

std::string Quantity::getString() {
	std::string s;
	std::string label = getLabel();
	if (!label.empty())
		s += label + ": ";
	s += getDisplayValueString() + getUnit();
	return s;
}

void Quantity::reset() {
	setValue(getDefaultValue());
}

void Quantity::randomize() {
	if (isBounded())
		setValue(math::rescale(random::uniform(), 0.f, 1.f, getMinValue(), getMaxValue()));
}

bool Quantity::isMin() {
	return getValue() <= getMinValue();
}

bool Quantity::isMax() {
	return getValue() >= getMaxValue();
}

void Quantity::setMin() {
	setValue(getMinValue());
}

void Quantity::setMax() {
	setValue(getMaxValue());
}

void Quantity::moveValue(float deltaValue) {
	setValue(getValue() + deltaValue);
}

float Quantity::getRange() {
	return getMaxValue() - getMinValue();
}

bool Quantity::isBounded() {
	return std::isfinite(getMinValue()) && std::isfinite(getMaxValue());
}

float Quantity::toScaled(float value) {
	if (!isBounded())
		return value;
	// Equal limits would make rescale divide by zero. Otherwise a value of 0 between -5 and 5
	// scales to 0.5.
	if (getMinValue() == getMaxValue())
		return 0.f;
	return math::rescale(value, getMinValue(), getMaxValue(), 0.f, 1.f);
}

float Quantity::fromScaled(float scaledValue) {
	if (!isBounded())
		return scaledValue;
	return math::rescale(scaledValue, 0.f, 1.f, getMinValue(), getMaxValue());
}

void Quantity::setScaledValue(float scaledValue) {
	setValue(fromScaled(scaledValue));
}

float Quantity::getScaledValue() {
	return toScaled(getValue());
}

void Quantity::moveScaledValue(float deltaScaledValue) {
	if (!isBounded())
		moveValue(deltaScaledValue);
	else
		setScaledValue(getScaledValue() + deltaScaledValue);
}

} // namespace rack
