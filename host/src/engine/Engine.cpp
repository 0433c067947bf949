#include <engine/Engine.hpp>

#include <algorithm>

namespace rack {
namespace engine {

Engine::Engine() {}

Engine::~Engine() {}

void Engine::addModule(Module* module) {
	assert(module);
	if (std::find(modules.begin(), modules.end(), module) != modules.end())
		return;
	modules.push_back(module);
	module->onAdd();
}

void Engine::removeModule(Module* module) {
	auto it = std::find(modules.begin(), modules.end(), module);
	if (it == modules.end())
		return;
	module->onRemove();
	if (smoothModule == module)
		smoothModule = NULL;
	modules.erase(it);
}

void Engine::setSampleRate(float sampleRate) {
	this->sampleRate = sampleRate;
	sampleTime = 1.f / sampleRate;
	for (Module* m : modules)
		m->onSampleRateChange();
}

void Engine::setParam(Module* module, int paramId, float value) {
	// A direct set wins over a smoothing in progress on the same parameter.
	if (smoothModule == module && smoothParamId == paramId)
		smoothModule = NULL;
	module->params[paramId].value = value;
}

float Engine::getParam(Module* module, int paramId) {
	return module->params[paramId].value;
}

void Engine::setSmoothParam(Module* module, int paramId, float value) {
	// Only one parameter is smoothed at a time: the previous one lands.
	if (smoothModule && !(smoothModule == module && smoothParamId == paramId))
		smoothModule->params[smoothParamId].value = smoothValue;
	smoothParamId = paramId;
	smoothValue = value;
	smoothModule = module;
}

float Engine::getSmoothParam(Module* module, int paramId) {
	if (smoothModule == module && smoothParamId == paramId)
		return smoothValue;
	return getParam(module, paramId);
}

void Engine::step() {
	if (smoothModule) {
		float& value = smoothModule->params[smoothParamId].value;
		const float delta = smoothValue - value;
		const float newValue = value + delta * 60.f * sampleTime;
		if (value == newValue) {
			value = smoothValue;
			smoothModule = NULL;
		}
		else {
			value = newValue;
		}
	}

	Module::ProcessArgs args;
	args.sampleRate = sampleRate;
	args.sampleTime = sampleTime;
	for (Module* m : modules)
		m->process(args);
	frame++;
}

void Engine::stepFrames(long frames) {
	for (long i = 0; i < frames; i++)
		step();
}

} // namespace engine
} // namespace rack
