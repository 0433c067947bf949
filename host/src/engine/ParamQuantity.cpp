/*
 * Reads and writes one parameter of a module, as its raw value or as the number or label on
 * display. Writes are clamped to the range, in Rack 2 also rounded when snapping is on, and then
 * go through the engine, which settles them with a smoothing in progress; with no engine they go
 * straight to the parameter. With no module, the setters do nothing and the raw getters give 0 or
 * NULL.
 */
#include <app.hpp>
#include <engine/Engine.hpp>
#include <engine/Module.hpp>
#include <engine/ParamQuantity.hpp>
#include <math.hpp>
#include <random.hpp>
#include <string.hpp>

namespace rack {
namespace engine {

namespace {

// fmax(fmin(v, max), min) with the limits put in order first: a NaN becomes
// the maximum, as in Rack.
float clampToRange(float v, float a, float b) {
	// A range may be given in reverse: with limits 10 and 0, a value of 12 still becomes 10.
	if (b < a)
		std::swap(a, b);
	return std::fmax(std::fmin(v, b), a);
}

Engine* theEngine() {
	return appGet() ? appGet()->engine : NULL;
}

// The engine's value at once, or the parameter's when there is no engine.
void setAtOnce(Module* module, int paramId, float value) {
	// The engine's setParam() also ends a smoothing of this parameter, which would otherwise drag
	// the new value back to the old target.
	Engine* engine = theEngine();
	if (engine)
		engine->setParam(module, paramId, value);
	else
		module->params[paramId].value = value;
}

} // namespace

Param* ParamQuantity::getParam() {
	if (!module)
		return NULL;
	return &module->params[paramId];
}

#if QUORBEL_HOST_RACK >= 2

void ParamQuantity::setValue(float value) {
	if (!module)
		return;
	value = clampToRange(value, getMinValue(), getMaxValue());
	if (snapEnabled)
		value = std::round(value);
	Engine* engine = theEngine();
	if (!engine)
		module->params[paramId].value = value;
	else if (smoothEnabled)
		engine->setSmoothParam(module, paramId, value);
	else
		engine->setParam(module, paramId, value);
}

// Gives the target while smoothing runs, so a read straight after setValue() returns what was set;
// getImmediateValue() gives what the module sees at that moment.
float ParamQuantity::getValue() {
	if (!module)
		return 0.f;
	Engine* engine = theEngine();
	return engine ? engine->getSmoothParam(module, paramId) : module->params[paramId].value;
}

void ParamQuantity::setImmediateValue(float value) {
	if (!module)
		return;
	value = clampToRange(value, getMinValue(), getMaxValue());
	if (snapEnabled)
		value = std::round(value);
	setAtOnce(module, paramId, value);
}

float ParamQuantity::getImmediateValue() {
	if (!module)
		return 0.f;
	return module->params[paramId].value;
}

#else

// Lands at once here and smoothing has its own pair of methods below, while in Rack 2 setValue()
// itself smooths when smoothEnabled is on.
void ParamQuantity::setValue(float value) {
	if (!module)
		return;
	value = clampToRange(value, getMinValue(), getMaxValue());
	setAtOnce(module, paramId, value);
}

float ParamQuantity::getValue() {
	if (!module)
		return 0.f;
	return module->params[paramId].value;
}

void ParamQuantity::setSmoothValue(float smoothValue) {
	if (!module)
		return;
	smoothValue = clampToRange(smoothValue, getMinValue(), getMaxValue());
	Engine* engine = theEngine();
	if (engine)
		engine->setSmoothParam(module, paramId, smoothValue);
	else
		module->params[paramId].value = smoothValue;
}

float ParamQuantity::getSmoothValue() {
	if (!module)
		return 0.f;
	Engine* engine = theEngine();
	if (engine)
		return engine->getSmoothParam(module, paramId);
	return getValue();
}

#endif

float ParamQuantity::getDisplayValue() {
	if (!module)
		return Quantity::getDisplayValue();
	float v = getSmoothValue();
	// A negative base shows a logarithm, a positive one a power, and 0 leaves the value linear.
	// With base 2, multiplier 440 and offset 0, a value of 1 shows 880.
	if (displayBase < 0.f)
		v = std::log(v) / std::log(-displayBase);
	else if (displayBase > 0.f)
		v = std::pow(displayBase, v);
	return v * displayMultiplier + displayOffset;
}

void ParamQuantity::setDisplayValue(float displayValue) {
	if (!module)
		return;
	float v = displayValue - displayOffset;
	// A multiplier of 0 shows the offset for every value, so there is nothing to invert; 0 is
	// taken instead of dividing by it.
	if (displayMultiplier == 0.f)
		v = 0.f;
	else
		v /= displayMultiplier;
	// Undoes getDisplayValue(): with base 2 and multiplier 440, 880 becomes 2 after the division
	// and then 1, the power of 2.
	if (displayBase < 0.f)
		v = std::pow(-displayBase, v);
	else if (displayBase > 0.f)
		v = std::log(v) / std::log(displayBase);
	setValue(v);
}

#if QUORBEL_HOST_RACK >= 2

std::string ParamQuantity::getLabel() {
	if (name.empty())
		return string::f("#%d", paramId + 1);
	return name;
}

void ParamQuantity::reset() {
	setImmediateValue(getDefaultValue());
}

void ParamQuantity::randomize() {
	if (!isBounded())
		return;
	// For a range of 0 to 3 the random number is spread over 0 to 4 and floored, which gives 0, 1,
	// 2 and 3 a quarter of the time each.
	if (snapEnabled) {
		// Every whole value, the maximum included, equally often.
		setImmediateValue(std::floor(math::rescale(random::uniform(), 0.f, 1.f, getMinValue(), getMaxValue() + 1.f)));
	}
	else {
		setImmediateValue(math::rescale(random::uniform(), 0.f, 1.f, getMinValue(), getMaxValue()));
	}
}

std::string SwitchQuantity::getDisplayValueString() {
	const float index = std::floor(getValue() - getMinValue());
	// Labels count from the minimum: with a minimum of 1, a value of 3 is index 2. The negated
	// test also turns away a NaN, which must not reach the cast to size_t.
	if (!(index >= 0.f && index < (float)labels.size()))
		return ParamQuantity::getDisplayValueString();
	return labels[(size_t)index];
}

void SwitchQuantity::setDisplayValueString(std::string s) {
	// A label names its value; anything else is read as a number.
	for (size_t i = 0; i < labels.size(); i++) {
		if (labels[i] == s) {
			// With a minimum of 1 the third label sets 3. Of two equal labels the first one wins.
			setValue(getMinValue() + (float)i);
			return;
		}
	}
	ParamQuantity::setDisplayValueString(s);
}

#endif

} // namespace engine
} // namespace rack
