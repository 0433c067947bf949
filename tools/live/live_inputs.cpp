#include "live_inputs.hpp"

#include "common/signals.hpp"

#include <keyboard.hpp>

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

// The first CV input with the channel, as the module numbers its jacks.
bool inputByChannel(const QuorbelRackModule& module, const std::string& channel, int& id) {
	for (size_t i = 0; i < module.controls.size() && i < module.hostIds.size(); i++) {
		if (module.controls[i].channel == channel && module.hostIds[i].inputId >= 0) {
			id = module.hostIds[i].inputId;
			return true;
		}
	}
	return false;
}

} // namespace

bool LiveInputs::addFeed(int input, std::unique_ptr<Signal> signal, const std::string& option, int numInputs,
	std::string& error) {
	if (input >= numInputs) {
		error = option + ": the instrument has " + std::to_string(numInputs) + " CV input(s)" +
			(numInputs > 0 ? ", numbered from 0 (quorbel inspect lists them)" : "");
		return false;
	}
	for (const InputFeed& f : feeds_) {
		if (f.input == input) {
			error = option + ": CV input " + std::to_string(input) + " is already played by another option";
			return false;
		}
	}
	InputFeed feed;
	feed.input = input;
	feed.signal = signal.get();
	feeds_.push_back(feed);
	signals.push_back(std::move(signal));
	return true;
}

// Where the keys and the port play: the module's own MIDI input when its
// orchestra uses MIDI, else the jacks --keys names.
bool LiveInputs::planRoute(const InputOptions& o, const QuorbelRackModule& module, std::string& error) {
	moduleInput = module.usesMidi;
	keysToModule = moduleInput && o.keysGiven;
	if (moduleInput && !o.keys.empty()) {
		error = "--keys " + o.keys + ": the instrument has a MIDI input of its own (its orchestra uses MIDI), " +
			"which the keys play: give --keys without jacks";
		return false;
	}
	if (!moduleInput && o.keysGiven && o.keys.empty()) {
		error = "--keys: the instrument has no MIDI input (its orchestra uses no MIDI), so the keys play jacks: " +
			std::string("give them as --keys VOCT_ID,GATE_ID[,VELOCITY_ID]");
		return false;
	}
	return true;
}

bool LiveInputs::plan(const InputOptions& o, const QuorbelRackModule& module, double rate, std::string& error) {
	const int numInputs = (int)module.inputs.size();
	if (!planRoute(o, module, error))
		return false;
	for (const std::string& spec : o.signals) {
		std::string target, rest, why;
		std::unique_ptr<Signal> s;
		if (!splitAssignment(spec, target, rest, why) || !(s = parseSignal(rest, rate, false, why))) {
			error = "--in " + why;
			return false;
		}
		int id;
		if (!parseId(target, id) && !inputByChannel(module, target, id)) {
			error = "--in " + spec + ": no CV input has the channel \"" + target + "\" (quorbel inspect lists them)";
			return false;
		}
		if (!addFeed(id, std::move(s), "--in " + spec, numInputs, error))
			return false;
	}
	if (!o.keys.empty()) {
		std::vector<int> ids;
		if (!parseIds(o.keys, ids) || ids.size() < 2 || ids.size() > 3) {
			error = "--keys " + o.keys + ": expected VOCT_ID,GATE_ID[,VELOCITY_ID], CV input numbers from 0";
			return false;
		}
		const MidiCv::Output outs[3] = {MidiCv::VOCT, MidiCv::GATE, MidiCv::VELOCITY};
		for (size_t i = 0; i < ids.size(); i++) {
			if (!addFeed(ids[i], std::unique_ptr<Signal>(new MidiCvSignal(cv_, outs[i], rate)), "--keys " + o.keys,
					numInputs, error))
				return false;
		}
		keyboard.reset(new ComputerKeyboard(cv_));
	}
	if (!o.midi && (o.bend >= 0 || o.mod >= 0 || !o.controllers.empty())) {
		error = "--bend, --mod and --cc play what a MIDI port sends: add --midi";
		return false;
	}
	if (o.bend >= 0 &&
		!addFeed(o.bend, std::unique_ptr<Signal>(new MidiCvSignal(cv_, MidiCv::BEND, rate)), "--bend", numInputs, error))
		return false;
	if (o.mod >= 0 &&
		!addFeed(o.mod, std::unique_ptr<Signal>(new MidiCvSignal(cv_, MidiCv::MOD, rate)), "--mod", numInputs, error))
		return false;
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
	wantMidi = o.midi;
	midiPort = o.midiPort;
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

std::vector<int> LiveInputs::patchedInputs() const {
	std::vector<int> ids;
	for (const InputFeed& f : feeds_)
		ids.push_back(f.input);
	return ids;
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
	const std::string note = cv_.note() >= 0 ? noteName(cv_.note()) + " held" : "no note held";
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
