#pragma once
// Playing the module's CV inputs as Rack's MIDI-CV module does, from MIDI
// messages of any source (the computer keyboard as Rack's computer-keyboard
// MIDI device sends them, or a MIDI input port): monophonic with last-note
// priority on one channel, or polyphonic on up to 16, each note given a
// channel by MIDI-CV's rotate, reuse or reset mode.
#include "common/signals.hpp"
#include "midi_sink.hpp"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace quorbel::live {

class MidiCv : public MidiSink {
public:
	static constexpr int kMaxChannels = 16;
	// MIDI-CV's polyphony modes: the next free channel after the last one
	// used (a held one is taken over when none is free); the channel that
	// last played the same note, else as rotate; the lowest free channel,
	// else the last.
	enum Mode { ROTATE, REUSE, RESET };

	MidiCv();

	// Before any message: the polyphony channels (1 to 16; 1 is MIDI-CV's
	// monophonic mode) and the mode.
	void setPolyphony(int channels, Mode mode);
	int channels() const { return channelCount; }
	Mode mode() const { return polyMode; }
	// "rotate", "reuse" or "reset", and back; false for another name.
	static const char* modeName(Mode mode);
	static bool modeByName(const std::string& name, Mode& mode);

	// Any thread: one complete MIDI message. Others than note on and off,
	// pitch wheel and controllers are ignored.
	void message(const uint8_t* bytes, size_t size) override;

	enum Output { VOCT, GATE, VELOCITY, BEND, MOD, NUM_OUTPUTS };
	// An output's voltage now on one channel (any thread); the wheels have
	// one channel.
	float voltage(Output output, int channel = 0) const {
		return output >= BEND ? wheels[output - BEND].load(std::memory_order_relaxed)
							  : outputs[output][channel].load(std::memory_order_relaxed);
	}
	// The note a channel holds, -1 while its gate is off.
	int note(int channel = 0) const { return playing[channel].load(std::memory_order_relaxed); }
	uint64_t messages() const { return received.load(std::memory_order_relaxed); }
	uint64_t notesOn() const { return noteOns.load(std::memory_order_relaxed); }

	// A controller's latest value (0..127) when it changed since the last
	// call for it, for mapping it onto a parameter on the interface thread.
	bool takeController(int controller, int& value);

private:
	void noteOn(int note, int velocity);
	void noteOff(int note);
	void pedal(bool down);
	int assignChannel(int note) const;
	void setNote(int channel, int note, int velocity);
	void setGate(int channel, bool on);

	// The held notes and the channels' notes: keyboard and MIDI threads
	// both play.
	std::mutex mutex;
	std::vector<int> held;
	int notes[kMaxChannels];  // the latest note of each channel
	bool gates[kMaxChannels];
	int rotateIndex = -1;
	bool sustain = false;
	int channelCount = 1;
	Mode polyMode = ROTATE;

	std::atomic<float> outputs[VELOCITY + 1][kMaxChannels];
	std::atomic<float> wheels[2];
	std::atomic<int> playing[kMaxChannels];
	std::atomic<uint64_t> received{0}, noteOns{0};
	std::atomic<int> controllers[128];
	std::atomic<bool> controllerChanged[128];
};

// One channel of one of MidiCv's outputs as a CV source on the audio
// thread. The pitch and mod wheels are smoothed, as MIDI-CV smooths them, so
// a 7-bit step does not click.
class MidiCvSignal : public Signal {
public:
	MidiCvSignal(const MidiCv& cv, MidiCv::Output output, double rate, int channel = 0)
		: cv(cv), output(output), channel(channel), rate(rate) {}
	void fill(long frame, float* out, long n) override;

private:
	const MidiCv& cv;
	MidiCv::Output output;
	int channel;
	double rate;
	float smoothed = 0.f;
	bool started = false;
};

// Rack's computer-keyboard MIDI device: two rows of keys play notes, ` and 1
// move the octave (5 at first, 0 to 9). Sends note on (velocity 127) and off
// into a MidiSink.
class ComputerKeyboard {
public:
	explicit ComputerKeyboard(MidiSink& sink);
	// A key by GLFW's code; true when it is one of the device's keys.
	bool press(int key);
	bool release(int key);
	int octave() const { return octave_; }

	// The note a key plays at this octave, -1 for none (not a note key, or
	// above 127).
	static int noteOf(int key, int octave);
	// Whether the key plays a note or moves the octave.
	static bool isKey(int key);

private:
	MidiSink& sink;
	int octave_ = 5;
	// The note each held key started, so an octave change while it is held
	// still ends that note.
	int pressed[512];
};

// "C4" for 60, as Rack names notes.
std::string noteName(int note);

} // namespace quorbel::live
