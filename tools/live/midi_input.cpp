/*
 * Opens a port for incoming MIDI and hands each message RtMidi delivers to the sink. open() checks
 * for the sequencer device, creates the RtMidi client, picks a port and only then sets the message
 * filter and the callback. RtMidi's exceptions become a false return with a text, and a failure
 * after the client exists also drops it. The sink must outlive the open port.
 */
#include "midi_input.hpp"

#include <RtMidi.h>

#include <unistd.h>

#include <cctype>

namespace quorbel::live {

namespace {

std::string lower(std::string s) {
	for (char& c : s)
		c = (char)std::tolower((unsigned char)c);
	return s;
}

// At most four digits, so std::stoul() cannot overflow; a longer number is looked for in the port
// names instead.
bool isIndex(const std::string& s) {
	if (s.empty() || s.size() > 4)
		return false;
	for (char c : s) {
		if (c < '0' || c > '9')
			return false;
	}
	return true;
}

// RtMidi also reports through this callback what it throws; the exception
// says it once.
void quietErrors(RtMidiError::Type, const std::string&, void*) {}

} // namespace

MidiInput::MidiInput(MidiSink& sink) : sink(sink) {}

MidiInput::~MidiInput() {
	if (in) {
		// An exception leaving a destructor would end the program.
		try {
			in->closePort();
		}
		catch (const RtMidiError&) {
		}
	}
}

void MidiInput::callback(double, std::vector<unsigned char>* message, void* data) {
	if (!message || message->empty())
		return;
	// `data` is the `this` given to setCallback(), which is why the object must stay where it is
	// while the port is open.
	static_cast<MidiInput*>(data)->sink.message(message->data(), message->size());
}

bool MidiInput::open(const std::string& port, std::string& error) {
	// Without the sequencer RtMidi prints its own complaint before it
	// throws; one message is enough.
	if (access("/dev/snd/seq", R_OK | W_OK) != 0) {
		error = "--midi: no ALSA sequencer here (/dev/snd/seq; `sudo modprobe snd-seq` makes one)";
		return false;
	}
	try {
		in.reset(new RtMidiIn(RtMidi::UNSPECIFIED, "Quorbel Rack"));
	}
	catch (const RtMidiError& e) {
		error = "no MIDI here: " + e.getMessage();
		return false;
	}
	in->setErrorCallback(quietErrors, nullptr);
	const std::string api = RtMidi::getApiDisplayName(in->getCurrentApi());
	try {
		const unsigned count = in->getPortCount();
		std::vector<std::string> names;
		for (unsigned i = 0; i < count; i++)
			names.push_back(in->getPortName(i));
		if (port.empty() && count == 0) {
			in->openVirtualPort("Quorbel Rack in");
			this->port = "Quorbel Rack in";
			description = api + ": its own port \"Quorbel Rack in\" (no other port was there)";
		}
		else {
			// `count` stands for no match yet, and a number beyond the ports fails the same test
			// below. By name, the first port containing the text wins, whatever its case.
			unsigned chosen = count;
			if (port.empty())
				chosen = 0;
			else if (isIndex(port))
				chosen = (unsigned)std::stoul(port);
			else {
				for (unsigned i = 0; i < count && chosen == count; i++) {
					if (lower(names[i]).find(lower(port)) != std::string::npos)
						chosen = i;
				}
			}
			if (chosen >= count) {
				std::string list;
				for (unsigned i = 0; i < count; i++)
					list += (list.empty() ? "" : ", ") + std::to_string(i) + ": " + names[i];
				error = "--midi " + port + ": " + api + " has no such port (" +
					(count == 0 ? std::string("it has none") : "it has " + list) + ")";
				in.reset();
				return false;
			}
			in->openPort(chosen, "Quorbel Rack in");
			this->port = names[chosen];
			description = api + ": " + names[chosen];
		}
		// Notes, wheels and controllers only: no clock, sensing or SysEx.
		in->ignoreTypes(true, true, true);
		in->setCallback(&MidiInput::callback, this);
		this->api = (int)in->getCurrentApi();
		apiDisplayName = api;
	}
	catch (const RtMidiError& e) {
		error = "--midi: " + api + ": " + e.getMessage();
		in.reset();
		return false;
	}
	return true;
}

} // namespace quorbel::live
