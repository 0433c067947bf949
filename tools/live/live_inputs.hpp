#pragma once
// What plays the module's CV inputs and parameters in a live session: the
// command line's signals, the computer keyboard and a MIDI port through
// MIDI-CV, and MIDI controllers mapped onto parameters.
#include "live_audio.hpp"
#include "midi_cv.hpp"
#include "midi_input.hpp"

#include <QuorbelRackModule.hpp>

#include <memory>
#include <string>
#include <vector>

namespace quorbel::live {

struct InputOptions {
	std::vector<std::string> signals;  // ID=SPEC or ID.c=SPEC, as run --in
	std::string keys;                  // VOCT_ID,GATE_ID[,VELOCITY_ID]
	// MIDI-CV's polyphony channels for the --keys jacks (1: monophonic) and
	// its mode.
	int voices = 1;
	std::string polyMode = "rotate";
	bool midi = false;
	std::string midiPort;              // empty: the first port
	int bend = -1, mod = -1;           // CV input ids
	std::vector<std::string> controllers;  // NUMBER=param:ID
};

class LiveInputs {
public:
	// Checks every option against the module's jacks and parameters and
	// builds the sources, at the engine's `rate`. False, with a message
	// naming the option, for anything the module cannot take.
	bool plan(const InputOptions& options, const QuorbelRackModule& module, double rate, std::string& error);
	// Opens the MIDI port; a port that cannot be had is a note, not an end.
	void openMidi(std::vector<std::string>& notes);

	// The audio thread's sources and the jacks they patch, each with its
	// cable's channels.
	const std::vector<InputFeed>& feeds() const { return feeds_; }
	std::vector<PatchedInput> patchedInputs() const;

	// A key nobody in the window took, for the computer keyboard.
	void key(int key, int action, int mods);
	// Interface thread, once a frame: controllers that moved set their
	// parameters on the module now shown.
	void applyControllers(rack::engine::Module* module);
	// The strip's line: octave, the note or the voices held, MIDI port and
	// notes received.
	std::string describe() const;
	// Figures for the session's report.
	const MidiCv& cv() const { return cv_; }
	int octave() const { return keyboard ? keyboard->octave() : -1; }
	uint64_t keysPressed() const { return pressed; }

private:
	struct Controller {
		int number = 0;
		int paramId = 0;
	};
	bool addFeed(int input, int channel, std::unique_ptr<Signal> signal, const std::string& option, int numInputs,
		std::string& error);
	bool planSignals(const InputOptions& options, const QuorbelRackModule& module, double rate, std::string& error);
	bool planKeys(const InputOptions& options, int numInputs, double rate, std::string& error);
	bool planControllers(const InputOptions& options, const QuorbelRackModule& module, std::string& error);
	MidiCv cv_;
	std::unique_ptr<ComputerKeyboard> keyboard;
	std::unique_ptr<MidiInput> midi;
	std::string midiPort;
	bool wantMidi = false;
	std::vector<std::unique_ptr<Signal>> signals;
	std::vector<InputFeed> feeds_;
	std::vector<Controller> controllers;
	uint64_t pressed = 0;
};

} // namespace quorbel::live
