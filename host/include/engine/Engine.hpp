#pragma once
#include "Cable.hpp"
#include "Module.hpp"

#include <atomic>

namespace rack {
namespace engine {

// Each step smooths the one parameter being smoothed, moves every cable's
// channels from its output to its input, then calls every module's process
// once. Modules are added, removed and stepped on one
// thread (the audio thread, in a live host); the user interface may set and
// read parameters and smoothing targets from another at any time.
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

	// The engine does not own cables either. An input takes one cable, an
	// output may feed several. Both modules must be in the engine, and a
	// module leaves it only once its cables have.
	void addCable(Cable* cable);
	void removeCable(Cable* cable);
	const std::vector<Cable*>& getCables() const {
		return cables;
	}

	// A disabled (Rack 2: bypassed) module is not processed and its outputs
	// read 0 V, but for Rack 2's bypass routes; enabled again, it goes on
	// from where it stopped.
	void bypassModule(Module* module, bool bypass);

	// Tells every module at once (onSampleRateChange), as Rack does: call it
	// on the thread that steps the engine, between steps, since a module may
	// rebuild itself for the new rate and must not be processed meanwhile
	// (Rack holds its engine lock for it).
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
#if QUORBEL_HOST_RACK >= 2
	// Rack 2's names for the four above.
	void setParamValue(Module* module, int paramId, float value) { setParam(module, paramId, value); }
	float getParamValue(Module* module, int paramId) { return getParam(module, paramId); }
	void setParamSmoothValue(Module* module, int paramId, float value) { setSmoothParam(module, paramId, value); }
	float getParamSmoothValue(Module* module, int paramId) { return getSmoothParam(module, paramId); }
	// The module menu's Initialize and Randomize: the module's own events.
	void resetModule(Module* module);
	void randomizeModule(Module* module);
	// Runs the given number of engine samples as one block, whose start MIDI
	// devices stamp their messages from.
	void stepBlock(int frames);
	// Marks the start of a block that a caller steps a sample at a time
	// (a sound card's callback setting inputs between samples), as
	// stepBlock does before it steps.
	void beginBlock(int frames);
	int64_t getBlockFrame() const { return blockFrame; }
	double getBlockTime() const { return blockTime.load(std::memory_order_relaxed); }
	int getBlockFrames() const { return blockFrames; }
#endif

	// Runs one engine sample.
	void step();
	void stepFrames(long frames);
	long getFrame() const {
		return frame;
	}

private:
	std::vector<Module*> modules;
	std::vector<Cable*> cables;
	float sampleRate = 44100.f;
	float sampleTime = 1.f / 44100.f;
	long frame = 0;
#if QUORBEL_HOST_RACK >= 2
	// The block being stepped, read by MIDI devices on their own threads.
	std::atomic<int64_t> blockFrame{0};
	std::atomic<double> blockTime{0.0};
	std::atomic<int> blockFrames{0};
#endif
	// The smoothing target, written by the user interface while the audio
	// thread steps towards it: a short spin lock keeps its three fields
	// together. The step looks at the lock only while something is being
	// smoothed, and skips a sample's smoothing rather than wait for it.
	Module* smoothModule = NULL;
	int smoothParamId = 0;
	float smoothValue = 0.f;
	std::atomic<bool> smoothing{false};
	std::atomic_flag smoothLock = ATOMIC_FLAG_INIT;
	void lockSmoothing();
	void unlockSmoothing();
	bool isAdded(Module* module) const;
	bool hasCables(Module* module) const;
	bool inputTaken(Module* module, int inputId) const;
	// A port that gains its first cable carries at least one channel; one
	// left without a cable carries none and reads 0 V.
	void updateConnected(Port& port, bool connected);
};

} // namespace engine
} // namespace rack
