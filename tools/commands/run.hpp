#pragma once
#include "common/script.hpp"

#include <string>
#include <vector>

namespace CLI {
class App;
}

namespace quorbel {

// One headless session: load, optionally play for a while with inputs and
// parameter changes, and write sound, lights and a panel picture.
struct RunOptions {
	// A run may name a control by its channel wherever it takes an id or a
	// position.
	RunOptions() { script.channelNames = true; }
	std::string command = "run";  // names the command in messages
	std::string target;
	std::string slug;
	std::string module;  // the module of a plug-in folder of several
	double seconds = 2.0;
	std::string samples;  // whole numbers as written, checked by the plan
	double rate = 44100.0;
	std::vector<std::string> inputs;
	// Standard MIDI Files and NOTE:VEL@START:END notes for the MIDI input.
	std::vector<std::string> midiFiles, midiNotes;
	std::string out;
	bool volts = false;
	std::string lights;
	std::string panel;
	// --param and the mouse and context actions, as parseScript reads them.
	ScriptOptions script;
	std::string seed;
	std::string patch, savePatch;
	bool overwrite = false;  // --save-patch may be the --patch file, saved whole
	std::string preset, savePreset;  // module presets (.vcvm), read and written by the panel
	double zoom = 1.0;
	bool preview = false;
	bool quiet = false;
	bool noCheck = false;  // the instrument check's errors and warnings stay unsaid
	std::string log;
};

int runSession(const RunOptions& opt);

// The instrument and --slug, as run and panel take them.
void addSessionOptions(CLI::App* sub, RunOptions& opt);

} // namespace quorbel
