#include <app.hpp>
#include <engine/Engine.hpp>
#include <engine/Module.hpp>
#include <engine/ParamQuantity.hpp>
#include <math.hpp>

namespace rack {
namespace engine {

namespace {

// fmax(fmin(v, max), min) with the limits put in order first: a NaN becomes
// the maximum, as in Rack.
float clampToRange(float v, float a, float b) {
	if (b < a)
		std::swap(a, b);
	return std::fmax(std::fmin(v, b), a);
}

} // namespace

Param* ParamQuantity::getParam() {
	if (!module)
		return NULL;
	return &module->params[paramId];
}

void ParamQuantity::setValue(float value) {
	if (!module)
		return;
	value = clampToRange(value, getMinValue(), getMaxValue());
	Engine* engine = appGet() ? appGet()->engine : NULL;
	if (engine)
		engine->setParam(module, paramId, value);
	else
		module->params[paramId].value = value;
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
	Engine* engine = appGet() ? appGet()->engine : NULL;
	if (engine)
		engine->setSmoothParam(module, paramId, smoothValue);
	else
		module->params[paramId].value = smoothValue;
}

float ParamQuantity::getSmoothValue() {
	if (!module)
		return 0.f;
	Engine* engine = appGet() ? appGet()->engine : NULL;
	if (engine)
		return engine->getSmoothParam(module, paramId);
	return getValue();
}

float ParamQuantity::getDisplayValue() {
	if (!module)
		return Quantity::getDisplayValue();
	float v = getSmoothValue();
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
	if (displayMultiplier == 0.f)
		v = 0.f;
	else
		v /= displayMultiplier;
	if (displayBase < 0.f)
		v = std::pow(-displayBase, v);
	else if (displayBase > 0.f)
		v = std::log(v) / std::log(displayBase);
	setValue(v);
}

} // namespace engine
} // namespace rack
