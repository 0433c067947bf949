#pragma once
// What plays the module's CV inputs and parameters in a live session: the
// command line's signals, the computer keyboard and a MIDI port through
// MIDI-CV, and MIDI controllers mapped onto parameters. An instrument with a
// MIDI input of its own hears the keyboard and the port there instead, as a
// module in Rack does: its input subscribes to the computer keyboard's
// device or to the port's.
#include "common/control_refs.hpp"
#include "live_audio.hpp"
#include "midi_cv.hpp"
#include "midi_input.hpp"
#include "port_driver.hpp"

#include <QuorbelRackModule.hpp>

#include <memory>
#include <string>
#include <vector>

namespace quorbel::live {

struct InputOptions {
	// Jacks and parameters by number or channel, as every command names them.
	std::vector<std::string> signals;  // ID=SPEC or ID.c=SPEC, as run --in
	std::string keys;                  // VOCT,GATE[,VELOCITY]
	// MIDI-CV's polyphony channels for the --keys jacks (1: monophonic) and
	// its mode.
	int voices = 1;
	std::string polyMode = "rotate";
	bool keysGiven = false;            // --keys, with or without jacks
	bool midi = false;
	std::string midiPort;              // empty: the first port
	std::string bend, mod;             // CV inputs; empty: none
	std::vector<std::string> controllers;  // NUMBER=param:ID
};

class LiveInputs {
public:
	// Checks every option against the instrument's jacks and parameters,
	// before it compiles. False, with a message naming the option, for
	// anything the module cannot take.
	bool resolve(const InputOptions& options, const ControlNames& names, std::string& error);
	// Before resolve: where the keys and the port play, given whether the
	// instrument uses MIDI (as the module decides when it compiles). False,
	// with a message, for --keys that cannot go there.
	bool route(const InputOptions& options, bool instrumentUsesMidi, std::string& error);
	// Builds the sources of what resolve found, at the engine's `rate`.
	bool plan(double rate, std::string& error);
	// Opens the MIDI port; a port that cannot be had is a note, not an end.
	void openMidi(std::vector<std::string>& notes);
	// A module just made: one with a MIDI input listens to the port, or
	// else to the computer keyboard, when the session plays them.
	void connect(QuorbelRackModule& module) const;
	// Whether the keys and the port play the module's MIDI input.
	bool toModule() const { return moduleInput; }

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
	// One channel of a CV input's cable and what plays it, as resolve found
	// them.
	struct Wanted {
		int input = 0;
		int channel = 0;     // voice - 1
		std::string option;  // as the user wrote it, for messages
		std::string spec;    // a --in signal; empty for MIDI-CV
		MidiCv::Output output = MidiCv::VOCT;
	};
	bool want(const ControlNames& names, const std::string& reference, const std::string& option, Wanted wanted,
		std::string& error);
	bool resolveSignals(const InputOptions& options, const ControlNames& names, std::string& error);
	bool resolveKeys(const InputOptions& options, const ControlNames& names, std::string& error);
	// A port's messages to the module's input and to MIDI-CV, whose
	// controllers --cc maps and whose wheels --bend and --mod play.
	struct BothSinks : MidiSink {
		MidiSink* first = nullptr;
		MidiSink* second = nullptr;
		void message(const uint8_t* bytes, size_t size) override {
			if (first)
				first->message(bytes, size);
			if (second)
				second->message(bytes, size);
		}
	};
	std::vector<Wanted> wanted;
	bool keysWanted = false;
	int voices = 1;
	MidiCv::Mode polyMode = MidiCv::ROTATE;
	MidiCv cv_;
	bool moduleInput = false;
	bool keysToModule = false;
	BothSinks portSinks;
	PortDevice* portDevice = nullptr;
	int portDriverId = 0;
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
