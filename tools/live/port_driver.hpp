#pragma once
// The MIDI port the session opened with --midi, as Rack shows a sound
// system's MIDI ports to a module: a driver registered with the host under
// RtMidi's id for its API ("ALSA" is 2, as in Rack's patches), the port its
// one device. A module's MIDI input subscribes to it as to any other device,
// and what the port receives reaches every input subscribed.
#include "midi_sink.hpp"

#include <midi.hpp>

#include <string>

namespace quorbel::live {

class PortDevice : public rack::midi::InputDevice, public MidiSink {
public:
	// Any thread: a complete message from the port.
	void message(const uint8_t* bytes, size_t size) override;
};

// Registers the driver of the port named `deviceName` under `driverId` and
// gives its device; later calls give the same device, or null for another
// id (a session opens one port).
PortDevice* registerPortDriver(int driverId, const std::string& driverName, const std::string& deviceName);

} // namespace quorbel::live
