/*
 * Holds the modules and cables and advances them frame by frame: a step moves the one smoothed
 * parameter, then copies the cables, then processes the modules, so a voltage crosses a cable one
 * frame after it was written. Modules must be added before their cables, and cables removed before
 * their modules. The smoothing slot (module, parameter id, target) is shared between the setters
 * and step() under a spin lock, with an atomic flag that spares step() the lock while nothing is
 * smoothed.
 */
#include <engine/Engine.hpp>
#include <system.hpp>

#include <algorithm>

namespace rack {
namespace engine {

Engine::Engine() {}

Engine::~Engine() {}

// Spins until the flag is free and cannot be taken twice by one thread: code that holds it must be
// short and must not call a method that locks again, such as setParam().
void Engine::lockSmoothing() {
	while (smoothLock.test_and_set(std::memory_order_acquire)) {
	}
}

void Engine::unlockSmoothing() {
	smoothLock.clear(std::memory_order_release);
}

bool Engine::isAdded(Module* module) const {
	return std::find(modules.begin(), modules.end(), module) != modules.end();
}

void Engine::addModule(Module* module) {
	assert(module);
	if (isAdded(module))
		return;
	// The list changes under the lock, so that a smoothing target set from
	// another thread never names a module that has already left.
	lockSmoothing();
	modules.push_back(module);
	unlockSmoothing();
#if QUORBEL_HOST_RACK >= 2
	// Rack 2 tells a module the engine's rate as soon as it is added.
	Module::AddEvent eAdd;
	// Called with the lock released, since a module that sets a parameter from its handler takes
	// that lock itself.
	module->onAdd(eAdd);
	Module::SampleRateChangeEvent eSrc;
	eSrc.sampleRate = sampleRate;
	eSrc.sampleTime = sampleTime;
	module->onSampleRateChange(eSrc);
#else
	module->onAdd();
#endif
}

void Engine::removeModule(Module* module) {
	if (!isAdded(module))
		return;
	assert(!hasCables(module));
#if QUORBEL_HOST_RACK >= 2
	// The module hears of its removal while it is still in the list, and outside the lock for the
	// same reason as in addModule().
	Module::RemoveEvent eRemove;
	module->onRemove(eRemove);
#else
	module->onRemove();
#endif
	lockSmoothing();
	// The target goes in the same locked section as the list entry, or step() would keep writing
	// to a module that has left.
	if (smoothModule == module) {
		smoothModule = NULL;
		smoothing.store(false, std::memory_order_relaxed);
	}
	modules.erase(std::find(modules.begin(), modules.end(), module));
	unlockSmoothing();
}

bool Engine::hasCables(Module* module) const {
	for (Cable* cable : cables) {
		if (cable->outputModule == module || cable->inputModule == module)
			return true;
	}
	return false;
}

bool Engine::inputTaken(Module* module, int inputId) const {
	for (Cable* cable : cables) {
		if (cable->inputModule == module && cable->inputId == inputId)
			return true;
	}
	return false;
}

// A channel count of 0 marks a port as unplugged. Plugging in only raises 0 to 1, so an output
// that already carries 4 channels keeps them when a second cable is added.
void Engine::updateConnected(Port& port, bool connected) {
	if (connected) {
		if (port.channels == 0)
			port.channels = 1;
		return;
	}
	port.channels = 0;
	for (float& v : port.voltages)
		v = 0.f;
}

void Engine::addCable(Cable* cable) {
	assert(cable && cable->outputModule && cable->inputModule);
	assert(isAdded(cable->outputModule) && isAdded(cable->inputModule));
	assert(cable->outputId >= 0 && cable->outputId < (int)cable->outputModule->outputs.size());
	assert(cable->inputId >= 0 && cable->inputId < (int)cable->inputModule->inputs.size());
	// An input takes a single cable, because Cable::step() overwrites the input; an output may
	// feed several.
	assert(!inputTaken(cable->inputModule, cable->inputId));
	cables.push_back(cable);
	updateConnected(cable->outputModule->outputs[cable->outputId], true);
	updateConnected(cable->inputModule->inputs[cable->inputId], true);
}

void Engine::removeCable(Cable* cable) {
	auto it = std::find(cables.begin(), cables.end(), cable);
	assert(it != cables.end());
	// Erased first, so that the loop below sees only the other cables: the output stays connected
	// while one of them still uses it. The cable object itself is not deleted here.
	cables.erase(it);
	bool outputStillFeeds = false;
	for (Cable* other : cables)
		outputStillFeeds = outputStillFeeds ||
			(other->outputModule == cable->outputModule && other->outputId == cable->outputId);
	updateConnected(cable->inputModule->inputs[cable->inputId], false);
	if (!outputStillFeeds)
		updateConnected(cable->outputModule->outputs[cable->outputId], false);
}

void Engine::bypassModule(Module* module, bool bypass) {
	assert(module);
	if (bypass) {
		// Below Rack 2 a bypassed module is not processed at all, so without this its last
		// voltages would stay on its outputs.
		for (Output& output : module->outputs) {
			for (float& v : output.voltages)
				v = 0.f;
		}
	}
#if QUORBEL_HOST_RACK >= 2
	module->bypassed = bypass;
	if (bypass) {
		Module::BypassEvent e;
		module->onBypass(e);
	}
	else {
		Module::UnBypassEvent e;
		module->onUnBypass(e);
	}
#else
	module->bypass = bypass;
#endif
}

void Engine::setSampleRate(float sampleRate) {
	// Rate and time are both stored before the first module is told, so the handlers run with the
	// engine already at the new rate.
	this->sampleRate = sampleRate;
	sampleTime = 1.f / sampleRate;
	for (Module* m : modules) {
#if QUORBEL_HOST_RACK >= 2
		Module::SampleRateChangeEvent e;
		e.sampleRate = sampleRate;
		e.sampleTime = sampleTime;
		m->onSampleRateChange(e);
#else
		m->onSampleRateChange();
#endif
	}
}

#if QUORBEL_HOST_RACK >= 2

void Engine::resetModule(Module* module) {
	Module::ResetEvent e;
	module->onReset(e);
}

void Engine::randomizeModule(Module* module) {
	Module::RandomizeEvent e;
	module->onRandomize(e);
}

// Notes the block's first frame, start time and length before a frame is stepped; the MIDI input
// devices use all three to give a message its frame.
void Engine::beginBlock(int frames) {
	blockFrame.store(frame, std::memory_order_relaxed);
	blockTime.store(system::getTime(), std::memory_order_relaxed);
	blockFrames.store(frames, std::memory_order_relaxed);
}

void Engine::stepBlock(int frames) {
	beginBlock(frames);
	stepFrames(frames);
}

#endif

void Engine::setParam(Module* module, int paramId, float value) {
	// A direct set wins over a smoothing in progress on the same parameter.
	lockSmoothing();
	if (smoothModule == module && smoothParamId == paramId) {
		smoothModule = NULL;
		smoothing.store(false, std::memory_order_relaxed);
	}
	module->params[paramId].value = value;
	unlockSmoothing();
}

// Gives the value as it stands, which may be midway through a smoothing; getSmoothParam() gives
// the target instead.
float Engine::getParam(Module* module, int paramId) {
	return module->params[paramId].value;
}

// A second call for the parameter already being smoothed only replaces the target, and the value
// goes on from where it is.
void Engine::setSmoothParam(Module* module, int paramId, float value) {
	lockSmoothing();
	// Only one parameter is smoothed at a time: the previous one lands.
	if (smoothModule && !(smoothModule == module && smoothParamId == paramId))
		smoothModule->params[smoothParamId].value = smoothValue;
	if (isAdded(module)) {
		smoothParamId = paramId;
		smoothValue = value;
		smoothModule = module;
		smoothing.store(true, std::memory_order_relaxed);
	}
	else {
		// Nothing steps a module outside the engine towards a target.
		module->params[paramId].value = value;
		smoothModule = NULL;
		smoothing.store(false, std::memory_order_relaxed);
	}
	unlockSmoothing();
}

float Engine::getSmoothParam(Module* module, int paramId) {
	lockSmoothing();
	const float value =
		smoothModule == module && smoothParamId == paramId ? smoothValue : module->params[paramId].value;
	unlockSmoothing();
	return value;
}

void Engine::step() {
	// Tries the lock once and does not wait: if another thread holds it, this frame runs without
	// smoothing and a later one carries on.
	if (smoothing.load(std::memory_order_relaxed) && !smoothLock.test_and_set(std::memory_order_acquire)) {
		if (smoothModule) {
			float& value = smoothModule->params[smoothParamId].value;
			const float delta = smoothValue - value;
			// Closes 60 * sampleTime of the remaining gap: at 48000 Hz that is 0.00125, so from 0
			// towards 1 the value goes to 0.00125, then to about 0.0025.
			const float newValue = value + delta * 60.f * sampleTime;
			// The steps shrink with the gap, so the end is reached when a step is too small to
			// change the float; the exact target is then written.
			if (value == newValue) {
				value = smoothValue;
				smoothModule = NULL;
				smoothing.store(false, std::memory_order_relaxed);
			}
			else {
				value = newValue;
			}
		}
		unlockSmoothing();
	}

	Module::ProcessArgs args;
	args.sampleRate = sampleRate;
	args.sampleTime = sampleTime;
#if QUORBEL_HOST_RACK >= 2
	args.frame = frame;
#endif
	for (Cable* cable : cables)
		cable->step();
	for (Module* m : modules) {
#if QUORBEL_HOST_RACK >= 2
		if (m->bypassed)
			m->processBypass(args);
		else
			m->process(args);
#else
		if (!m->bypass)
			m->process(args);
#endif
	}
	frame++;
}

void Engine::stepFrames(long frames) {
	for (long i = 0; i < frames; i++)
		step();
}

} // namespace engine
} // namespace rack
