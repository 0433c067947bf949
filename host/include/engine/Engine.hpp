#pragma once
#include "Module.hpp"

namespace rack {
namespace engine {

// A single-threaded engine: each step smooths the one parameter being
// smoothed, then calls every module's process once.
struct Engine {
	Engine();
	~Engine();

	// The engine does not own modules; whoever added one removes it before
	// deleting it.
	void addModule(Module* module);
	void removeModule(Module* module);
	const std::vector<Module*>& getModules() const {
		return modules;
	}

	void setSampleRate(float sampleRate);
	float getSampleRate() const {
		return sampleRate;
	}
	float getSampleTime() const {
		return sampleTime;
	}

	void setParam(Module* module, int paramId, float value);
	float getParam(Module* module, int paramId);
	// Makes value the target that the engine moves the parameter towards.
	void setSmoothParam(Module* module, int paramId, float value);
	float getSmoothParam(Module* module, int paramId);

	// Runs one engine sample.
	void step();
	void stepFrames(long frames);
	long getFrame() const {
		return frame;
	}

private:
	std::vector<Module*> modules;
	float sampleRate = 44100.f;
	float sampleTime = 1.f / 44100.f;
	long frame = 0;
	Module* smoothModule = NULL;
	int smoothParamId = 0;
	float smoothValue = 0.f;
};

} // namespace engine
} // namespace rack
