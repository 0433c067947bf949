#pragma once
// The audio side of a live session: the engine stepped one sample at a time
// inside the sound card's callback, and the hand-over of modules between the
// interface thread (which builds them) and the audio thread (which plays
// them) without a lock either side could hold for long.
#include <rack.hpp>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

class RtAudio;

namespace quorbel::live {

// Rack's audio scale: a sample of 1.0 is 10 V.
constexpr float kVoltsPerFullScale = 10.f;

class AudioEngine {
public:
	explicit AudioEngine(rack::engine::Engine& engine) : engine(engine) {}
	AudioEngine(const AudioEngine&) = delete;
	AudioEngine& operator=(const AudioEngine&) = delete;

	// Before any block runs: the module the first block plays.
	void start(rack::engine::Module* first);
	// Once no block runs any more: takes the playing module out of the
	// engine and gives it back, with any module still waiting to be taken in
	// `waiting`.
	rack::engine::Module* stop(rack::engine::Module** waiting = nullptr);

	// Audio thread: one block of interleaved frames. CV outputs 0 and 1 go
	// to the first two channels (a single output to both), channel c of `in`
	// (may be null) to CV input c.
	void render(float* out, int outChannels, const float* in, int inChannels, int frames);
	void countStatus(bool underrun, bool overrun);

	// Interface thread: queues `next` to replace the playing module between
	// two blocks. Returns a module queued earlier that the audio thread never
	// took (so nothing else refers to it), or null.
	rack::engine::Module* offer(rack::engine::Module* next);
	// A module the audio thread has let go of for good, or null.
	rack::engine::Module* takeRetired();
	// The module the latest block played.
	rack::engine::Module* playing() const { return shared.load(std::memory_order_acquire); }
	bool swapWaiting() const { return pending.load(std::memory_order_acquire) != nullptr; }

	struct Stats {
		uint64_t callbacks = 0, frames = 0, underruns = 0, overruns = 0, swaps = 0;
		// Largest |sample| of each channel since the playing module came in.
		float peak[2] = {0.f, 0.f};
	};
	Stats stats() const;

private:
	rack::engine::Engine& engine;
	rack::engine::Module* active = nullptr;  // the audio thread's own
	std::atomic<rack::engine::Module*> pending{nullptr};
	// One slot: the audio thread takes no new module while the interface has
	// not collected the one it let go of, so none is ever lost.
	std::atomic<rack::engine::Module*> retired{nullptr};
	std::atomic<rack::engine::Module*> shared{nullptr};
	std::atomic<uint64_t> callbacks{0}, frames{0}, underruns{0}, overruns{0}, swaps{0};
	std::atomic<float> peak[2] = {{0.f}, {0.f}};
};

struct AudioOptions {
	std::string api;     // alsa, pulse, jack, none; empty lets RtAudio choose
	std::string device;  // index or part of a name; empty: the default output
	double rate = 0.0;   // 0: the engine's rate (44100) when offered
	unsigned block = 256;
	bool input = false;  // the device's inputs feed the CV inputs
};

// Runs an AudioEngine on a sound card through RtAudio, or on a timer thread
// at the sample rate when there is none.
class AudioDriver {
public:
	explicit AudioDriver(AudioEngine& engine);
	~AudioDriver();
	AudioDriver(const AudioDriver&) = delete;
	AudioDriver& operator=(const AudioDriver&) = delete;

	// Chooses the device and rate. False (with the reason) only for options
	// that name no API or no device; a device that cannot be opened leaves
	// the driver on its timer, with the reason in `notes`.
	bool open(const AudioOptions& options, double defaultRate, int moduleInputs, std::vector<std::string>& notes,
		std::string& error);
	bool start(std::string& error);
	void stop();

	double rate() const { return rate_; }
	unsigned block() const { return block_; }
	// "pulse: PulseAudio", or "timer".
	const std::string& describe() const { return description; }
	bool onDevice() const { return rt != nullptr; }
	int inputChannels() const { return inChannels; }

	// RtAudio's callback, public so that tests can call it as the device
	// would.
	static int callback(void* out, void* in, unsigned int frames, double streamTime, unsigned int status,
		void* data);

private:
	void timerLoop();
	AudioEngine& engine;
	std::unique_ptr<RtAudio> rt;
	std::thread timer;
	std::atomic<bool> running{false};
	std::vector<float> timerBuffer;
	double rate_ = 44100.0;
	unsigned block_ = 256;
	int outChannels = 2, inChannels = 0;
	std::string description = "timer";
};

// The API names RtAudio was built with, for messages.
std::string compiledApiNames();

} // namespace quorbel::live
