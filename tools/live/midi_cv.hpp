#pragma once
// Playing the module's CV inputs as Rack's MIDI-CV module does in its
// monophonic, last-note mode, from MIDI messages of any source: the computer
// keyboard as Rack's computer-keyboard MIDI device sends them, or a MIDI
// input port.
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
	MidiCv();

	// Any thread: one complete MIDI message. Others than note on and off,
	// pitch wheel and controllers are ignored.
	void message(const uint8_t* bytes, size_t size) override;

	enum Output { VOCT, GATE, VELOCITY, BEND, MOD, NUM_OUTPUTS };
	// The output's voltage now (any thread).
	float voltage(Output output) const { return outputs[output].load(std::memory_order_relaxed); }
	// The note sounding, -1 while none is held.
	int note() const { return playing.load(std::memory_order_relaxed); }
	uint64_t messages() const { return received.load(std::memory_order_relaxed); }
	uint64_t notesOn() const { return noteOns.load(std::memory_order_relaxed); }

	// A controller's latest value (0..127) when it changed since the last
	// call for it, for mapping it onto a parameter on the interface thread.
	bool takeController(int controller, int& value);

private:
	void noteOn(int note, int velocity);
	void noteOff(int note);
	std::mutex mutex;  // the held notes: keyboard and MIDI threads both play
	std::vector<int> held;
	std::atomic<float> outputs[NUM_OUTPUTS];
	std::atomic<int> playing{-1};
	std::atomic<uint64_t> received{0}, noteOns{0};
	std::atomic<int> controllers[128];
	std::atomic<bool> controllerChanged[128];
};

// One of MidiCv's outputs as a CV source on the audio thread. The pitch and
// mod wheels are smoothed, as MIDI-CV smooths them, so a 7-bit step does not
// click.
class MidiCvSignal : public Signal {
public:
	MidiCvSignal(const MidiCv& cv, MidiCv::Output output, double rate) : cv(cv), output(output), rate(rate) {}
	void fill(long frame, float* out, long n) override;

private:
	const MidiCv& cv;
	MidiCv::Output output;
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
