#include "live_audio.hpp"

#include "common/host_session.hpp"
#include "common/signals.hpp"
#include "recorder.hpp"

#include <rtaudio/RtAudio.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace quorbel::live {

namespace {

CSOUND* csoundOf(rack::engine::Module* module) {
	QuorbelRackModule* m = asQuorbelModule(module);
	return m && m->csound ? m->csound->GetCsound() : nullptr;
}

} // namespace

AudioEngine::AudioEngine(rack::engine::Engine& engine) : engine(engine) {}

AudioEngine::~AudioEngine() = default;

void AudioEngine::start(rack::engine::Module* first) {
	active = first;
	if (first)
		engine.addModule(first);
	shared.store(first, std::memory_order_release);
	// Blocks are watched while they run: one Csound never returns from is
	// said in the strip, since nothing can take the audio thread back.
	watch.reset(new CsoundStep("playing the module", CsoundStep::NOTIFY));
	watch->setBusy(false);
	watch->attach(csoundOf(first));
}

bool AudioEngine::stuck(CsoundHang& hang) const {
	return watch && watch->hung(hang);
}

rack::engine::Module* AudioEngine::stop(rack::engine::Module** waiting) {
	rack::engine::Module* last = active;
	if (last)
		engine.removeModule(last);
	active = nullptr;
	shared.store(nullptr, std::memory_order_release);
	rack::engine::Module* queued = pending.exchange(nullptr, std::memory_order_acq_rel);
	if (waiting)
		*waiting = queued;
	return last;
}

// A polyphonic output is heard as the sum of its voices.
float AudioEngine::heard(rack::engine::Output& output) {
	return output.channels > 1 ? output.getVoltageSum() : output.getVoltage();
}

// Between two blocks, or at a hold, is the only moment the engine's module
// list may change: the interface never touches it once audio runs. The
// engine's list keeps its capacity, so the swap allocates nothing.
void AudioEngine::takeOffered() {
	if (retired.load(std::memory_order_acquire))
		return;
	rack::engine::Module* next = pending.exchange(nullptr, std::memory_order_acq_rel);
	if (!next)
		return;
	rack::engine::Module* old = active;
	if (old)
		engine.removeModule(old);
	engine.addModule(next);
	active = next;
	shared.store(next, std::memory_order_release);
	if (watch)
		watch->attach(csoundOf(next));
	peak[0].store(0.f, std::memory_order_relaxed);
	peak[1].store(0.f, std::memory_order_relaxed);
	swaps.fetch_add(1, std::memory_order_relaxed);
	if (old)
		retired.store(old, std::memory_order_release);
}

// Waiting at a hold is no hang: the watchdog looks away meanwhile.
void AudioEngine::waitForHold(long at) {
	if (watch)
		watch->setBusy(false);
	waitingAt.store(at, std::memory_order_release);
	while (hold.load(std::memory_order_acquire) <= at)
		std::this_thread::sleep_for(std::chrono::microseconds(100));
	waitingAt.store(-1, std::memory_order_release);
	if (watch)
		watch->setBusy(true);
}

void AudioEngine::render(float* out, int outChannels, const float* in, int inChannels, int numFrames) {
	if (watch)
		watch->setBusy(true);
	takeOffered();
	float high[2] = {peak[0].load(std::memory_order_relaxed), peak[1].load(std::memory_order_relaxed)};
	const long first = (long)frames.load(std::memory_order_relaxed);
	for (int f = 0; f < numFrames;) {
		const long at = first + f;
		const long room = hold.load(std::memory_order_acquire) - at;
		if (room <= 0) {
#if QUORBEL_HOST_RACK >= 2
			// What the script plays while the sound waits arrives here.
			engine.beginBlock(0);
#endif
			peak[0].store(high[0], std::memory_order_relaxed);
			peak[1].store(high[1], std::memory_order_relaxed);
			waitForHold(at);
			takeOffered();
			high[0] = peak[0].load(std::memory_order_relaxed);
			high[1] = peak[1].load(std::memory_order_relaxed);
			continue;
		}
		const int n = (int)std::min<long>(numFrames - f, room);
		renderFrames(out, outChannels, in, inChannels, at, f, n, high);
		if (recorder && at < recordEnd)
			recorder->push(out + (size_t)f * outChannels, (int)std::min<long>(n, recordEnd - at));
		f += n;
		position.store(at + n, std::memory_order_release);
	}
	peak[0].store(high[0], std::memory_order_relaxed);
	peak[1].store(high[1], std::memory_order_relaxed);
	callbacks.fetch_add(1, std::memory_order_relaxed);
	frames.fetch_add((uint64_t)numFrames, std::memory_order_relaxed);
	if (watch)
		watch->setBusy(false);
}

void AudioEngine::renderFrames(float* out, int outChannels, const float* in, int inChannels, long at, int offset,
	int numFrames, float* high) {
	rack::engine::Module* m = active;
	const int numOutputs = m ? (int)m->outputs.size() : 0;
	const int numInputs = m && in ? std::min((int)m->inputs.size(), inChannels) : 0;
#if QUORBEL_HOST_RACK >= 2
	// MIDI devices stamp what arrives from the start of this stretch.
	engine.beginBlock(numFrames);
#endif
	for (int f = 0; f < numFrames; f++) {
		// Sources give a block at a time from where the stretch starts, so
		// a key pressed at a hold sounds from that very sample.
		const int inBlock = f % kFeedBlock;
		if (inBlock == 0) {
			const long n = std::min(kFeedBlock, numFrames - f);
			for (size_t k = 0; k < feeds.size(); k++)
				feeds[k].signal->fill(at + f, &feedBlocks[k * kFeedBlock], n);
		}
		const size_t frameIndex = (size_t)(offset + f);
		for (int c = 0; c < numInputs; c++)
			m->inputs[c].setVoltage(in[frameIndex * inChannels + c] * kVoltsPerFullScale);
		for (size_t k = 0; k < feeds.size(); k++) {
			const int input = feeds[k].input;
			if (m && input < (int)m->inputs.size())
				m->inputs[input].setVoltage(feedBlocks[k * kFeedBlock + inBlock], feeds[k].channel);
		}
		engine.step();
		float left = 0.f, right = 0.f;
		if (numOutputs > 0) {
			left = heard(m->outputs[0]) / kVoltsPerFullScale;
			right = numOutputs > 1 ? heard(m->outputs[1]) / kVoltsPerFullScale : left;
		}
		// As Rack's audio module: beyond 10 V the card clips, never wraps.
		left = std::isfinite(left) ? rack::math::clamp(left, -1.f, 1.f) : 0.f;
		right = std::isfinite(right) ? rack::math::clamp(right, -1.f, 1.f) : 0.f;
		high[0] = std::max(high[0], std::fabs(left));
		high[1] = std::max(high[1], std::fabs(right));
		float* frame = out + frameIndex * outChannels;
		if (outChannels > 0)
			frame[0] = left;
		if (outChannels > 1)
			frame[1] = right;
		for (int c = 2; c < outChannels; c++)
			frame[c] = 0.f;
	}
}

void AudioEngine::countStatus(bool underrun, bool overrun) {
	if (underrun)
		underruns.fetch_add(1, std::memory_order_relaxed);
	if (overrun)
		overruns.fetch_add(1, std::memory_order_relaxed);
}

rack::engine::Module* AudioEngine::offer(rack::engine::Module* next) {
	return pending.exchange(next, std::memory_order_acq_rel);
}

rack::engine::Module* AudioEngine::takeRetired() {
	return retired.exchange(nullptr, std::memory_order_acq_rel);
}

AudioEngine::Stats AudioEngine::stats() const {
	Stats s;
	s.callbacks = callbacks.load(std::memory_order_relaxed);
	s.frames = frames.load(std::memory_order_relaxed);
	s.underruns = underruns.load(std::memory_order_relaxed);
	s.overruns = overruns.load(std::memory_order_relaxed);
	s.swaps = swaps.load(std::memory_order_relaxed);
	s.peak[0] = peak[0].load(std::memory_order_relaxed);
	s.peak[1] = peak[1].load(std::memory_order_relaxed);
	return s;
}

// ---- the driver -------------------------------------------------------------

namespace {

std::string lower(std::string s) {
	for (char& c : s)
		c = (char)std::tolower((unsigned char)c);
	return s;
}

bool parseIndex(const std::string& text, unsigned& index) {
	if (text.empty() || text.size() > 6)
		return false;
	for (char c : text) {
		if (c < '0' || c > '9')
			return false;
	}
	index = (unsigned)std::strtoul(text.c_str(), nullptr, 10);
	return true;
}

std::string rateText(double rate) {
	char buf[32];
	std::snprintf(buf, sizeof buf, "%g Hz", rate);
	return buf;
}

// RtAudio reports some failures through this callback as well as by
// throwing; the exception carries the same text, so printing here would
// only say it twice.
void quietErrors(RtAudioError::Type, const std::string&) {}

} // namespace

std::string compiledApiNames() {
	std::vector<RtAudio::Api> apis;
	RtAudio::getCompiledApi(apis);
	std::string names;
	for (RtAudio::Api api : apis) {
		if (api == RtAudio::RTAUDIO_DUMMY)
			continue;
		names += (names.empty() ? "" : ", ") + RtAudio::getApiName(api);
	}
	return names;
}

AudioDriver::AudioDriver(AudioEngine& engine) : engine(engine) {}

AudioDriver::~AudioDriver() {
	stop();
}

// What the chosen audio system offers: its devices, probed once, and the
// output device chosen among them.
struct AudioDriver::Devices {
	std::string apiName;
	std::vector<RtAudio::DeviceInfo> infos;
	unsigned device = 0;
	const RtAudio::DeviceInfo& output() const { return infos[device]; }
};

namespace {

std::vector<RtAudio::DeviceInfo> probeDevices(RtAudio& rt, unsigned count) {
	std::vector<RtAudio::DeviceInfo> infos(count);
	for (unsigned i = 0; i < infos.size(); i++) {
		try {
			infos[i] = rt.getDeviceInfo(i);
		}
		catch (const RtAudioError&) {
			infos[i].probed = false;
		}
	}
	return infos;
}

// A device by its index, or by part of its name in any case.
bool findDevice(const std::string& wanted, const std::vector<RtAudio::DeviceInfo>& infos, unsigned& device) {
	unsigned index;
	if (parseIndex(wanted, index)) {
		device = index;
		return index < infos.size();
	}
	for (unsigned i = 0; i < infos.size(); i++) {
		if (infos[i].probed && lower(infos[i].name).find(lower(wanted)) != std::string::npos) {
			device = i;
			return true;
		}
	}
	return false;
}

std::string deviceList(const std::vector<RtAudio::DeviceInfo>& infos) {
	std::string names;
	for (unsigned i = 0; i < infos.size(); i++)
		names += "\n  " + std::to_string(i) + ": " + (infos[i].probed ? infos[i].name : "(cannot be probed)");
	return names;
}

} // namespace

bool AudioDriver::open(const AudioOptions& o, double defaultRate, int moduleInputs, std::vector<std::string>& notes,
	std::string& error) {
	block_ = o.block;
	const double wanted = o.rate > 0.0 ? o.rate : defaultRate;
	rate_ = wanted;
	std::string why = "--audio none";
	Devices devices;
	Opening step = o.api == "none" ? Opening::ON_TIMER : createApi(o.api, why, error);
	if (step == Opening::GOES_ON)
		step = chooseDevice(o.device, devices, why, error);
	if (step == Opening::GOES_ON) {
		chooseRate(devices, wanted, notes);
		step = openStream(o, devices, moduleInputs, notes, why);
	}
	if (step == Opening::ON_TIMER)
		return onTimer(why, notes);
	if (step == Opening::REFUSED)
		rt.reset();
	return step == Opening::GOES_ON;
}

// RtAudio on the audio system asked for, or on the one it chooses.
AudioDriver::Opening AudioDriver::createApi(const std::string& name, std::string& why, std::string& error) {
	RtAudio::Api api = RtAudio::UNSPECIFIED;
	if (!name.empty()) {
		api = RtAudio::getCompiledApiByName(name);
		if (api == RtAudio::UNSPECIFIED || api == RtAudio::RTAUDIO_DUMMY) {
			error = "--audio " + name + ": not an audio system this build knows (it knows " + compiledApiNames() +
				", and none)";
			return Opening::REFUSED;
		}
	}
	try {
		rt.reset(new RtAudio(api));
	}
	catch (const RtAudioError& e) {
		why = "no audio: " + e.getMessage();
		return Opening::ON_TIMER;
	}
	rt->showWarnings(false);
	return Opening::GOES_ON;
}

// The device named by --device, else the system's default output; it must
// have outputs.
AudioDriver::Opening AudioDriver::chooseDevice(const std::string& wanted, Devices& d, std::string& why,
	std::string& error) {
	d.apiName = RtAudio::getApiName(rt->getCurrentApi());
	const unsigned count = rt->getDeviceCount();
	if (count == 0) {
		if (!wanted.empty()) {
			error = "--device " + wanted + ": " + d.apiName + " offers no audio devices here";
			return Opening::REFUSED;
		}
		why = d.apiName + " offers no audio devices";
		return Opening::ON_TIMER;
	}
	d.device = rt->getDefaultOutputDevice();
	d.infos = probeDevices(*rt, count);
	if (!wanted.empty() && !findDevice(wanted, d.infos, d.device)) {
		error = "--device " + wanted + ": " + d.apiName + " has no such device; it has:" + deviceList(d.infos);
		return Opening::REFUSED;
	}
	if (d.device >= d.infos.size() || !d.output().probed || d.output().outputChannels == 0) {
		why = d.apiName + ": the device " + std::to_string(d.device) + " has no outputs";
		return Opening::ON_TIMER;
	}
	return Opening::GOES_ON;
}

// The rate asked for when the card offers it, else its nearest: the engine
// takes the card's rate and Csound runs at the engine's.
void AudioDriver::chooseRate(const Devices& d, double wanted, std::vector<std::string>& notes) {
	const RtAudio::DeviceInfo& info = d.output();
	if (info.sampleRates.empty() ||
		std::find(info.sampleRates.begin(), info.sampleRates.end(), (unsigned)std::lround(wanted)) !=
			info.sampleRates.end())
		return;
	unsigned nearest = info.sampleRates.front();
	for (unsigned r : info.sampleRates) {
		if (std::fabs((double)r - wanted) < std::fabs((double)nearest - wanted))
			nearest = r;
	}
	notes.push_back(info.name + " does not offer " + rateText(wanted) + "; playing at " + rateText((double)nearest));
	rate_ = nearest;
}

// With --audio-in: the device whose inputs feed the CV inputs (the output
// device, or the default input when it has none), and as many of its
// channels as the module has CV inputs, in inChannels.
unsigned AudioDriver::chooseInputs(const AudioOptions& o, const Devices& d, int moduleInputs,
	std::vector<std::string>& notes) {
	unsigned inDevice = d.device;
	if (d.output().inputChannels == 0 && o.device.empty())
		inDevice = rt->getDefaultInputDevice();
	const unsigned available =
		inDevice < d.infos.size() && d.infos[inDevice].probed ? d.infos[inDevice].inputChannels : 0;
	inChannels = (int)std::min<unsigned>(available, (unsigned)std::max(moduleInputs, 0));
	if (inChannels == 0)
		notes.push_back("--audio-in: " +
			(moduleInputs == 0 ? std::string("the instrument has no CV inputs") : "the device has no inputs") +
			", so none are read");
	return inDevice;
}

// Opens the stream at the chosen rate and block; the card may give another
// block size, which then holds.
AudioDriver::Opening AudioDriver::openStream(const AudioOptions& o, const Devices& d, int moduleInputs,
	std::vector<std::string>& notes, std::string& why) {
	const RtAudio::DeviceInfo& info = d.output();
	RtAudio::StreamParameters outParams;
	outParams.deviceId = d.device;
	outParams.nChannels = std::min(2u, info.outputChannels);
	outChannels = (int)outParams.nChannels;
	RtAudio::StreamParameters inParams;
	inChannels = 0;
	if (o.input) {
		inParams.deviceId = chooseInputs(o, d, moduleInputs, notes);
		inParams.nChannels = (unsigned)inChannels;
	}
	RtAudio::StreamOptions options;
	options.streamName = "Quorbel Rack";
	options.flags = RTAUDIO_SCHEDULE_REALTIME;
	unsigned frames = block_;
	try {
		rt->openStream(&outParams, inChannels > 0 ? &inParams : nullptr, RTAUDIO_FLOAT32, (unsigned)rate_, &frames,
			&AudioDriver::callback, this, &options, quietErrors);
	}
	catch (const RtAudioError& e) {
		inChannels = 0;
		why = d.apiName + ": cannot open " + info.name + ": " + e.getMessage();
		return Opening::ON_TIMER;
	}
	if (frames != block_)
		notes.push_back(info.name + " gives blocks of " + std::to_string(frames) + " frames, not " +
			std::to_string(block_));
	block_ = frames;
	description = d.apiName + ": " + info.name;
	return Opening::GOES_ON;
}

// No device, or none that opens: the engine runs on the timer, and the notes
// say why.
bool AudioDriver::onTimer(const std::string& why, std::vector<std::string>& notes) {
	rt.reset();
	description = "timer";
	notes.push_back(why + "; the engine runs on a timer at " + rateText(rate_) + " in blocks of " +
		std::to_string(block_) + " frames, with no sound");
	return true;
}

bool AudioDriver::start(std::string& error) {
	if (running.load())
		return true;
	if (rt) {
		try {
			rt->startStream();
			running.store(true);
			return true;
		}
		catch (const RtAudioError& e) {
			error = description + ": cannot start: " + e.getMessage();
			return false;
		}
	}
	timerBuffer.assign((size_t)block_ * 2, 0.f);
	running.store(true);
	timer = std::thread([this]() { timerLoop(); });
	return true;
}

void AudioDriver::stop() {
	if (!running.exchange(false))
		return;
	if (rt) {
		try {
			if (rt->isStreamRunning())
				rt->stopStream();
			if (rt->isStreamOpen())
				rt->closeStream();
		}
		catch (const RtAudioError&) {
		}
	}
	if (timer.joinable())
		timer.join();
}

int AudioDriver::callback(void* out, void* in, unsigned int frames, double, unsigned int status, void* data) {
	AudioDriver* self = static_cast<AudioDriver*>(data);
	self->engine.countStatus((status & RTAUDIO_OUTPUT_UNDERFLOW) != 0, (status & RTAUDIO_INPUT_OVERFLOW) != 0);
	self->engine.render(static_cast<float*>(out), self->outChannels, static_cast<const float*>(in), self->inChannels,
		(int)frames);
	return 0;
}

bool BlockClock::rendered(clock::time_point now) {
	if (now > start + period * (long)k + lead) {
		start = now;
		k = 1;
		return true;
	}
	k++;
	return false;
}

std::chrono::steady_clock::duration AudioDriver::timerLead(double blockSeconds) {
	const double seconds = std::max((kTimerBlocksAhead + 1) * blockSeconds, kTimerLeadSeconds);
	return std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(seconds));
}

void AudioDriver::timerLoop() {
	using clock = std::chrono::steady_clock;
	const auto period = std::chrono::duration_cast<clock::duration>(std::chrono::duration<double>(block_ / rate_));
	BlockClock pace(period, timerLead(block_ / rate_), clock::now());
	while (running.load(std::memory_order_relaxed)) {
		engine.render(timerBuffer.data(), 2, nullptr, 0, (int)block_);
		if (pace.rendered(clock::now()))
			engine.countStatus(true, false);
		std::this_thread::sleep_until(pace.nextStart());
	}
}

} // namespace quorbel::live
