#pragma once
// A MIDI input port through RtMidi (ALSA's sequencer or JACK) playing a
// MidiSink. The window starts whether or not there is one.
#include "midi_sink.hpp"

#include <memory>
#include <string>
#include <vector>

class RtMidiIn;

namespace quorbel::live {

class MidiInput {
public:
	explicit MidiInput(MidiSink& sink);
	~MidiInput();
	MidiInput(const MidiInput&) = delete;
	MidiInput& operator=(const MidiInput&) = delete;

	// Opens the port `port` names (its number or part of its name), or with
	// none the first port, or when there is none a port of its own that
	// other programs can connect to. False, with the reason, when MIDI
	// cannot start here or no port matches.
	bool open(const std::string& port, std::string& error);
	// "ALSA: Keystation 49 MIDI 1", for the strip.
	const std::string& describe() const { return description; }
	// Once open: RtMidi's id of the API ("ALSA" is 2), its name, and the
	// port's own name, as Rack lists a driver and its devices.
	int apiId() const { return api; }
	const std::string& apiName() const { return apiDisplayName; }
	const std::string& portName() const { return port; }

	// RtMidi's callback, public so that tests can call it as a port would.
	static void callback(double stamp, std::vector<unsigned char>* message, void* data);

private:
	MidiSink& sink;
	std::unique_ptr<RtMidiIn> in;
	std::string description;
	int api = 0;
	std::string apiDisplayName, port;
};

} // namespace quorbel::live
