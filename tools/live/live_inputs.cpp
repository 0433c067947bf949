#include "live_inputs.hpp"

#include "common/jack_voices.hpp"
#include "common/signals.hpp"

#include <keyboard.hpp>

#include <algorithm>

namespace quorbel::live {

namespace {

// "voct,gate" or "0,1,2": jacks separated by commas.
std::vector<std::string> commaSeparated(const std::string& text) {
	std::vector<std::string> pieces;
	size_t start = 0;
	for (;;) {
		const size_t comma = text.find(',', start);
		pieces.push_back(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
		if (comma == std::string::npos)
			return pieces;
		start = comma + 1;
	}
}

} // namespace

bool LiveInputs::want(const ControlNames& names, const std::string& reference, const std::string& option,
	Wanted w, std::string& error) {
	if (!names.resolve(ControlKind::input, reference, w.input, error)) {
		error = option + ": " + error;
		return false;
	}
	for (const Wanted& other : wanted) {
		if (other.input == w.input && other.channel == w.channel) {
			error = option + ": " + (w.channel > 0 ? "voice " + std::to_string(w.channel + 1) + " of " : "") +
				"CV input " + std::to_string(w.input) + " is already played by " + other.option;
			return false;
		}
	}
	w.option = option;
	wanted.push_back(w);
	return true;
}

// Where the keys and the port play: the module's own MIDI input when its
// orchestra uses MIDI, else the jacks --keys names.
bool LiveInputs::route(const InputOptions& o, bool instrumentUsesMidi, std::string& error) {
	moduleInput = instrumentUsesMidi;
	keysToModule = moduleInput && o.keysGiven;
	if (moduleInput && !o.keys.empty()) {
		error = "--keys " + o.keys + ": the instrument has a MIDI input of its own (its orchestra uses MIDI), " +
			"which the keys play: give --keys without jacks";
		return false;
	}
	if (!moduleInput && o.keysGiven && o.keys.empty()) {
		error = "--keys: the instrument has no MIDI input (its orchestra uses no MIDI), so the keys play jacks: " +
			std::string("give them as --keys VOCT,GATE[,VELOCITY]");
		return false;
	}
	return true;
}

bool LiveInputs::resolve(const InputOptions& o, const ControlNames& names, std::string& error) {
	wanted.clear();
	controllers.clear();
	if (!resolveSignals(o, names, error) || !resolveKeys(o, names, error))
		return false;
	if (!o.midi && (!o.bend.empty() || !o.mod.empty() || !o.controllers.empty())) {
		error = "--bend, --mod and --cc play what a MIDI port sends: add --midi";
		return false;
	}
	Wanted bend, mod;
	bend.output = MidiCv::BEND;
	mod.output = MidiCv::MOD;
	if (!o.bend.empty() && !want(names, o.bend, "--bend " + o.bend, bend, error))
		return false;
	if (!o.mod.empty() && !want(names, o.mod, "--mod " + o.mod, mod, error))
		return false;
	for (const std::string& spec : o.controllers) {
		int number;
		std::string target, rest, why;
		if (!splitAssignment(spec, target, rest, why) || !parseId(target, number) || number > 127 ||
			rest.compare(0, 6, "param:") != 0) {
			error = "--cc " + spec + ": expected NUMBER=param:ID, a controller from 0 to 127 and a parameter by "
									 "channel or number";
			return false;
		}
		Controller c;
		c.number = number;
		if (!names.resolve(ControlKind::parameter, rest.substr(6), c.paramId, why)) {
			error = "--cc " + spec + ": " + why;
			return false;
		}
		controllers.push_back(c);
	}
	wantMidi = o.midi;
	midiPort = o.midiPort;
	return true;
}

// Each --in to the first CV input with the channel, or the number, and
// ".c" for voice c of its cable.
bool LiveInputs::resolveSignals(const InputOptions& o, const ControlNames& names, std::string& error) {
	const auto isJack = [&](const std::string& text) {
		std::vector<int> ids;
		std::string unused;
		return names.resolveAll(ControlKind::input, text, ids, unused);
	};
	for (const std::string& spec : o.signals) {
		std::string target, rest, why;
		if (!splitAssignment(spec, target, rest, why)) {
			error = "--in " + why;
			return false;
		}
		Wanted w;
		w.spec = rest;
		// A file's rate is known once the sound card is open; the rest of
		// a source reads now.
		if (signalFile(rest).empty() && !parseSignal(rest, 48000.0, false, why)) {
			error = "--in " + why;
			return false;
		}
		VoiceReference voice;
		if (!resolveVoice(target, isJack, voice, why)) {
			// Not a jack's voice either: the jack's own message.
			if (why.empty())
				return want(names, target, "--in " + spec, w, error);
			error = "--in " + spec + ": " + why;
			return false;
		}
		w.channel = voice.voice - 1;
		if (!want(names, voice.jack, "--in " + spec, w, error))
			return false;
	}
	return true;
}

// The computer keyboard's jacks, as MIDI-CV plays them: with N polyphony
// channels, each jack's cable carries N channels, one a voice.
bool LiveInputs::resolveKeys(const InputOptions& o, const ControlNames& names, std::string& error) {
	if (!MidiCv::modeByName(o.polyMode, polyMode)) {
		error = "--poly-mode " + o.polyMode + ": expected rotate, reuse or reset, as MIDI-CV names its modes";
		return false;
	}
	if (o.voices < 1 || o.voices > MidiCv::kMaxChannels) {
		error = "--voices " + std::to_string(o.voices) + ": MIDI-CV plays 1 to 16 polyphony channels";
		return false;
	}
	voices = o.voices;
	keysWanted = !o.keys.empty();
	if (!keysWanted) {
		if (o.voices != 1 || o.polyMode != "rotate") {
			// Without jacks the keys play the module's MIDI input, where
			// Csound gives each held note its own instance: nothing to set.
			error = o.keysGiven ? "--voices and --poly-mode set how MIDI-CV plays the --keys jacks; --keys without "
			                      "jacks plays the module's MIDI input, where Csound gives each note its own "
			                      "instance: leave them out"
			                    : "--voices and --poly-mode set how MIDI-CV plays the --keys jacks: add --keys";
			return false;
		}
		return true;
	}
	const std::vector<std::string> jacks = commaSeparated(o.keys);
	if (jacks.size() < 2 || jacks.size() > 3) {
		error = "--keys " + o.keys + ": expected VOCT,GATE[,VELOCITY], CV inputs by channel or number";
		return false;
	}
	const MidiCv::Output outs[3] = {MidiCv::VOCT, MidiCv::GATE, MidiCv::VELOCITY};
	for (size_t i = 0; i < jacks.size(); i++) {
		for (int c = 0; c < o.voices; c++) {
			Wanted w;
			w.output = outs[i];
			w.channel = c;
			if (!want(names, jacks[i], "--keys " + o.keys, w, error))
				return false;
		}
	}
	return true;
}

bool LiveInputs::plan(double rate, std::string& error) {
	feeds_.clear();
	signals.clear();
	cv_.setPolyphony(voices, polyMode);
	for (const Wanted& w : wanted) {
		std::unique_ptr<Signal> s;
		if (w.spec.empty())
			s.reset(new MidiCvSignal(cv_, w.output, rate, w.channel));
		else if (!(s = parseSignal(w.spec, rate, false, error))) {
			error = w.option + ": " + error;
			return false;
		}
		InputFeed feed;
		feed.input = w.input;
		feed.channel = w.channel;
		feed.signal = s.get();
		feeds_.push_back(feed);
		signals.push_back(std::move(s));
	}
	if (keysWanted)
		keyboard.reset(new ComputerKeyboard(cv_));
	return true;
}

void LiveInputs::openMidi(std::vector<std::string>& notes) {
	if (!wantMidi)
		return;
	portSinks.first = &cv_;
	midi.reset(new MidiInput(portSinks));
	std::string error;
	if (!midi->open(midiPort, error)) {
		notes.push_back(error + "; playing on without MIDI");
		midi.reset();
		return;
	}
	notes.push_back("MIDI from " + midi->describe());
	if (moduleInput) {
		portDevice = registerPortDriver(midi->apiId(), midi->apiName(), midi->portName());
		portDriverId = midi->apiId();
		portSinks.second = portDevice;
		// One input hears one device: with the port chosen, the keys play
		// into the port's device as well.
		if (keysToModule && portDevice)
			keyboard.reset(new ComputerKeyboard(*portDevice));
		notes.push_back("--midi: the port plays the module's MIDI input (" + midi->apiName() + ", " +
			midi->portName() + ")");
		return;
	}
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

void LiveInputs::connect(QuorbelRackModule& module) const {
	if (!module.usesMidi)
		return;
	if (portDevice) {
		module.midiInput.setDriverId(portDriverId);
		module.midiInput.setDeviceId(0);
	}
	else if (keysToModule) {
		module.midiInput.setDriverId(rack::keyboard::DRIVER_ID);
		module.midiInput.setDeviceId(0);
	}
}

void LiveInputs::key(int key, int action, int mods) {
	// As in Rack, a key held with a modifier is a shortcut nobody took, not
	// a note; its release still ends a note it started. Every key nobody
	// took reaches Rack's computer keyboard too, whose devices play the
	// MIDI inputs on them.
	if (action == rack::event::ACTION_PRESS && (mods & rack::event::MOD_MASK) == 0) {
		rack::keyboard::press(key);
		if (keyboard ? keyboard->press(key) : keysToModule && ComputerKeyboard::isKey(key))
			pressed++;
	}
	else if (action == rack::event::ACTION_RELEASE) {
		rack::keyboard::release(key);
		if (keyboard)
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
	if (keysToModule)
		s = "keys: the module's MIDI input" + (keyboard ? ", octave " + std::to_string(keyboard->octave()) : "");
	if (midi)
		s += std::string(s.empty() ? "" : "  -  ") + "MIDI " + midi->describe() + ", " +
			std::to_string(cv_.messages()) + " message" + (cv_.messages() == 1 ? "" : "s");
	return s;
}

} // namespace quorbel::live
