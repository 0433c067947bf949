#include "live_inputs.hpp"

#include "common/jack_voices.hpp"
#include "common/signals.hpp"

#include <algorithm>

namespace quorbel::live {

namespace {

// "0,1" or "0,1,2": jack ids separated by commas.
bool parseIds(const std::string& text, std::vector<int>& ids) {
	ids.clear();
	size_t start = 0;
	for (;;) {
		const size_t comma = text.find(',', start);
		const std::string piece = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
		double v;
		if (!parseNumber(piece, v) || v < 0 || v != (double)(int)v)
			return false;
		ids.push_back((int)v);
		if (comma == std::string::npos)
			return true;
		start = comma + 1;
	}
}

int parameterCount(const QuorbelRackModule& module) {
	int n = 0;
	for (const QuorbelHostIds& ids : module.hostIds)
		n = std::max(n, ids.paramId + 1);
	return n;
}

} // namespace

bool LiveInputs::addFeed(int input, int channel, std::unique_ptr<Signal> signal, const std::string& option,
	int numInputs, std::string& error) {
	if (input >= numInputs) {
		error = option + ": the instrument has " + std::to_string(numInputs) + " CV input(s)" +
			(numInputs > 0 ? ", numbered from 0 (quorbel inspect lists them)" : "");
		return false;
	}
	for (const InputFeed& f : feeds_) {
		if (f.input == input && f.channel == channel) {
			error = option + ": " + (channel > 0 ? "voice " + std::to_string(channel + 1) + " of " : "") + "CV input " +
				std::to_string(input) + " is already played by another option";
			return false;
		}
	}
	InputFeed feed;
	feed.input = input;
	feed.channel = channel;
	feed.signal = signal.get();
	feeds_.push_back(feed);
	signals.push_back(std::move(signal));
	return true;
}

bool LiveInputs::plan(const InputOptions& o, const QuorbelRackModule& module, double rate, std::string& error) {
	const int numInputs = (int)module.inputs.size();
	if (!planSignals(o, module, rate, error) || !planKeys(o, numInputs, rate, error))
		return false;
	if (!o.midi && (o.bend >= 0 || o.mod >= 0 || !o.controllers.empty())) {
		error = "--bend, --mod and --cc play what a MIDI port sends: add --midi";
		return false;
	}
	if (o.bend >= 0 &&
		!addFeed(o.bend, 0, std::unique_ptr<Signal>(new MidiCvSignal(cv_, MidiCv::BEND, rate)), "--bend", numInputs,
			error))
		return false;
	if (o.mod >= 0 &&
		!addFeed(o.mod, 0, std::unique_ptr<Signal>(new MidiCvSignal(cv_, MidiCv::MOD, rate)), "--mod", numInputs, error))
		return false;
	if (!planControllers(o, module, error))
		return false;
	wantMidi = o.midi;
	midiPort = o.midiPort;
	return true;
}

// Each --in to the first CV input with the channel, or the id, and ".c" for
// voice c of its cable.
bool LiveInputs::planSignals(const InputOptions& o, const QuorbelRackModule& module, double rate, std::string& error) {
	const int numInputs = (int)module.inputs.size();
	const auto isJack = [&](const std::string& text) {
		int id;
		return parseId(text, id) || !inputsNamed(module, text).empty();
	};
	for (const std::string& spec : o.signals) {
		std::string target, rest, why;
		std::unique_ptr<Signal> s;
		if (!splitAssignment(spec, target, rest, why) || !(s = parseSignal(rest, rate, false, why))) {
			error = "--in " + why;
			return false;
		}
		VoiceReference voice;
		if (!resolveVoice(target, isJack, voice, why)) {
			error = "--in " + spec + ": " +
				(why.empty() ? "no CV input has the channel \"" + target + "\" (quorbel inspect lists them)" : why);
			return false;
		}
		int id;
		if (!parseId(voice.jack, id))
			id = inputsNamed(module, voice.jack).front();
		if (!addFeed(id, voice.voice - 1, std::move(s), "--in " + spec, numInputs, error))
			return false;
	}
	return true;
}

// The computer keyboard's jacks, as MIDI-CV plays them: with N polyphony
// channels, each jack's cable carries N channels, one a voice.
bool LiveInputs::planKeys(const InputOptions& o, int numInputs, double rate, std::string& error) {
	MidiCv::Mode mode;
	if (!MidiCv::modeByName(o.polyMode, mode)) {
		error = "--poly-mode " + o.polyMode + ": expected rotate, reuse or reset, as MIDI-CV names its modes";
		return false;
	}
	if (o.voices < 1 || o.voices > MidiCv::kMaxChannels) {
		error = "--voices " + std::to_string(o.voices) + ": MIDI-CV plays 1 to 16 polyphony channels";
		return false;
	}
	if (o.keys.empty()) {
		if (o.voices != 1 || o.polyMode != "rotate") {
			error = "--voices and --poly-mode set how MIDI-CV plays the --keys jacks: add --keys";
			return false;
		}
		return true;
	}
	std::vector<int> ids;
	if (!parseIds(o.keys, ids) || ids.size() < 2 || ids.size() > 3) {
		error = "--keys " + o.keys + ": expected VOCT_ID,GATE_ID[,VELOCITY_ID], CV input numbers from 0";
		return false;
	}
	for (const InputFeed& f : feeds_) {
		if (std::find(ids.begin(), ids.end(), f.input) != ids.end()) {
			error = "--keys " + o.keys + ": CV input " + std::to_string(f.input) + " is already played by another option";
			return false;
		}
	}
	cv_.setPolyphony(o.voices, mode);
	const MidiCv::Output outs[3] = {MidiCv::VOCT, MidiCv::GATE, MidiCv::VELOCITY};
	for (size_t i = 0; i < ids.size(); i++) {
		for (int c = 0; c < o.voices; c++) {
			if (!addFeed(ids[i], c, std::unique_ptr<Signal>(new MidiCvSignal(cv_, outs[i], rate, c)),
					"--keys " + o.keys, numInputs, error))
				return false;
		}
	}
	keyboard.reset(new ComputerKeyboard(cv_));
	return true;
}

bool LiveInputs::planControllers(const InputOptions& o, const QuorbelRackModule& module, std::string& error) {
	const int numParams = parameterCount(module);
	for (const std::string& spec : o.controllers) {
		int number;
		std::string target, rest, why;
		double id;
		if (!splitAssignment(spec, target, rest, why) || !parseId(target, number) || number > 127 || rest.compare(0, 6, "param:") != 0 ||
			!parseNumber(rest.substr(6), id) || id < 0 || id != (double)(int)id) {
			error = "--cc " + spec + ": expected NUMBER=param:ID, a controller from 0 to 127 and a parameter id";
			return false;
		}
		if ((int)id >= numParams) {
			error = "--cc " + spec + ": the instrument has " + std::to_string(numParams) + " parameter(s)" +
				(numParams > 0 ? " (quorbel inspect shows their ids)" : "");
			return false;
		}
		controllers.push_back({number, (int)id});
	}
	return true;
}

void LiveInputs::openMidi(std::vector<std::string>& notes) {
	if (!wantMidi)
		return;
	midi.reset(new MidiInput(cv_));
	std::string error;
	if (!midi->open(midiPort, error)) {
		notes.push_back(error + "; playing on without MIDI");
		midi.reset();
		return;
	}
	notes.push_back("MIDI from " + midi->describe());
	if (!keyboard)
		notes.push_back("--midi: no --keys jacks, so notes play nothing (wheels and controllers still do)");
}

std::vector<PatchedInput> LiveInputs::patchedInputs() const {
	std::vector<PatchedInput> patched;
	for (const InputFeed& f : feeds_) {
		auto it = std::find_if(patched.begin(), patched.end(), [&](const PatchedInput& p) { return p.input == f.input; });
		if (it == patched.end()) {
			patched.push_back({f.input, f.channel + 1});
			continue;
		}
		it->channels = std::max(it->channels, f.channel + 1);
	}
	return patched;
}

void LiveInputs::key(int key, int action, int mods) {
	if (!keyboard)
		return;
	// As in Rack, a key held with a modifier is a shortcut nobody took, not
	// a note; its release still ends a note it started.
	if (action == rack::event::ACTION_PRESS && (mods & rack::event::MOD_MASK) == 0) {
		if (keyboard->press(key))
			pressed++;
	}
	else if (action == rack::event::ACTION_RELEASE) {
		keyboard->release(key);
	}
}

void LiveInputs::applyControllers(rack::engine::Module* module) {
	for (const Controller& c : controllers) {
		int value;
		if (!cv_.takeController(c.number, value) || !module)
			continue;
		if (c.paramId < (int)module->paramQuantities.size() && module->paramQuantities[c.paramId])
			module->paramQuantities[c.paramId]->setScaledValue((float)value / 127.f);
	}
}

std::string LiveInputs::describe() const {
	std::string s;
	std::string note = cv_.note() >= 0 ? noteName(cv_.note()) + " held" : "no note held";
	if (cv_.channels() > 1) {
		// A voice a channel: its note while its gate is on, else "-".
		note = "voices";
		for (int c = 0; c < cv_.channels(); c++)
			note += " " + (cv_.note(c) >= 0 ? noteName(cv_.note(c)) : std::string("-"));
		note += std::string(" (") + MidiCv::modeName(cv_.mode()) + ")";
	}
	if (keyboard)
		s = "keys: octave " + std::to_string(keyboard->octave()) + ", " + note;
	if (midi)
		s += std::string(s.empty() ? "" : "  -  ") + "MIDI " + midi->describe() + ", " +
			std::to_string(cv_.messages()) + " message" + (cv_.messages() == 1 ? "" : "s");
	return s;
}

} // namespace quorbel::live
