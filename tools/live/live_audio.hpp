#pragma once
// The audio side of a live session: the engine stepped one sample at a time
// inside the sound card's callback, and the hand-over of modules between the
// interface thread (which builds them) and the audio thread (which plays
// them) without a lock either side could hold for long.
#include "common/csound_watchdog.hpp"

#include <rack.hpp>

#include <atomic>
#include <chrono>
#include <climits>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

class RtAudio;

namespace quorbel {
class Signal;
}

namespace quorbel::live {

class Recorder;

// A source playing one channel of a CV input's cable, sample by sample, on
// the audio thread.
struct InputFeed {
	int input = 0;
	int channel = 0;
	Signal* signal = nullptr;
};

// A CV input the session patches, and the channels its cable carries.
struct PatchedInput {
	int input = 0;
	int channels = 1;
	bool operator==(const PatchedInput& other) const {
		return input == other.input && channels == other.channels;
	}
};

// Rack's audio scale: a sample of 1.0 is 10 V.
constexpr float kVoltsPerFullScale = 10.f;

class AudioEngine {
public:
	explicit AudioEngine(rack::engine::Engine& engine);
	~AudioEngine();
	AudioEngine(const AudioEngine&) = delete;
	AudioEngine& operator=(const AudioEngine&) = delete;

	// Before any block runs: the module the first block plays.
	void start(rack::engine::Module* first);
	// Before any block runs: sources for CV inputs (over what the card's
	// inputs give them), and where every block sent to the card is copied.
	void setFeeds(const std::vector<InputFeed>& feeds) {
		this->feeds = feeds;
		feedBlocks.assign(feeds.size() * kFeedBlock, 0.f);
	}
	void setRecorder(Recorder* recorder) { this->recorder = recorder; }
	// Once no block runs any more: takes the playing module out of the
	// engine and gives it back, with any module still waiting to be taken in
	// `waiting`.
	rack::engine::Module* stop(rack::engine::Module** waiting = nullptr);

	// Audio thread: one block of interleaved frames. CV outputs 0 and 1 go
	// to the first two channels (a single output to both; a polyphonic one
	// as the sum of its voices), channel c of `in` (may be null) to CV
	// input c.
	void render(float* out, int outChannels, const float* in, int inChannels, int frames);
	void countStatus(bool underrun, bool overrun);

	// Scripted play on the audio timeline. No sample at or past `frame` is
	// rendered until the hold moves on: the audio thread waits there, so the
	// interface thread can apply an action at exactly that sample, whatever
	// the frame rate and the block size. A module offered meanwhile takes
	// over at the held sample. LONG_MAX holds nothing; set it so before the
	// driver stops.
	void holdAt(long frame) { hold.store(frame, std::memory_order_release); }
	// The sample the audio thread waits at, or -1 while it plays.
	long heldAt() const { return waitingAt.load(std::memory_order_acquire); }
	// Samples rendered (and handed to the recorder) so far.
	long rendered() const { return position.load(std::memory_order_acquire); }
	// Samples from `frame` on are not recorded, so a recording of a script
	// ends at the same sample in every run.
	void recordUntil(long frame) { recordEnd = frame; }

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
	// Whether a block has been in Csound for longer than the watchdog
	// allows, and what Csound was doing: the audio thread is then stuck.
	bool stuck(CsoundHang& hang) const;

private:
	static float heard(rack::engine::Output& output);
	// Takes in a module the interface offered, if the last one left is
	// collected.
	void takeOffered();
	// `n` frames from frame `at` of the session, `offset` into the block.
	void renderFrames(float* out, int outChannels, const float* in, int inChannels, long at, int offset, int n,
		float* high);
	void waitForHold(long at);

	rack::engine::Engine& engine;
	std::vector<InputFeed> feeds;
	// Signals give their samples a block at a time, never allocating on the
	// audio thread.
	static constexpr int kFeedBlock = 256;
	std::vector<float> feedBlocks;
	Recorder* recorder = nullptr;
	rack::engine::Module* active = nullptr;  // the audio thread's own
	std::atomic<rack::engine::Module*> pending{nullptr};
	// One slot: the audio thread takes no new module while the interface has
	// not collected the one it let go of, so none is ever lost.
	std::atomic<rack::engine::Module*> retired{nullptr};
	std::atomic<rack::engine::Module*> shared{nullptr};
	std::atomic<uint64_t> callbacks{0}, frames{0}, underruns{0}, overruns{0}, swaps{0};
	std::atomic<long> hold{LONG_MAX}, waitingAt{-1}, position{0};
	long recordEnd = LONG_MAX;
	std::atomic<float> peak[2] = {{0.f}, {0.f}};
	std::unique_ptr<CsoundStep> watch;
};

struct AudioOptions {
	std::string api;     // alsa, pulse, jack, none; empty lets RtAudio choose
	std::string device;  // index or part of a name; empty: the default output
	double rate = 0.0;   // 0: the engine's rate (44100) when offered
	unsigned block = 256;
	bool input = false;  // the device's inputs feed the CV inputs
};

// The timer's pacing, as a card's buffer paces it: block k may be rendered
// from start + k periods and must be done `lead` later, when a card would
// play it. A block done later is an under-run, and time starts afresh from
// there.
class BlockClock {
public:
	using clock = std::chrono::steady_clock;
	BlockClock(clock::duration period, clock::duration lead, clock::time_point start)
		: period(period), lead(lead), start(start) {}
	// A block was rendered at `now`; true when it came too late.
	bool rendered(clock::time_point now);
	// When the next block may be rendered.
	clock::time_point nextStart() const { return start + period * (long)k; }

private:
	clock::duration period, lead;
	clock::time_point start;
	uint64_t k = 0;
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
	bool isRunning() const { return running.load(); }
	int inputChannels() const { return inChannels; }
	int outputChannels() const { return outChannels; }
	// The timer renders this many blocks ahead of the one a card would be
	// playing, and never less than kTimerLeadSeconds ahead: nobody hears
	// its latency, and a wake-up late by less than that is no gap.
	static constexpr int kTimerBlocksAhead = 2;
	static constexpr double kTimerLeadSeconds = 0.025;
	// The time a block may take, from when it may start to when it is due.
	static std::chrono::steady_clock::duration timerLead(double blockSeconds);

	// RtAudio's callback, public so that tests can call it as the device
	// would.
	static int callback(void* out, void* in, unsigned int frames, double streamTime, unsigned int status,
		void* data);

private:
	// Opening, in steps: each goes on, or ends on the timer (with the
	// reason), or refuses the options (with the error).
	enum class Opening { GOES_ON, ON_TIMER, REFUSED };
	struct Devices;
	Opening createApi(const std::string& api, std::string& why, std::string& error);
	Opening chooseDevice(const std::string& wanted, Devices& devices, std::string& why, std::string& error);
	void chooseRate(const Devices& devices, double wanted, std::vector<std::string>& notes);
	unsigned chooseInputs(const AudioOptions& o, const Devices& devices, int moduleInputs,
		std::vector<std::string>& notes);
	Opening openStream(const AudioOptions& o, const Devices& devices, int moduleInputs,
		std::vector<std::string>& notes, std::string& why);
	bool onTimer(const std::string& why, std::vector<std::string>& notes);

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
