#pragma once
// A MIDI driver of one device, "Loopback", as a MIDI cable: what a
// midi::Output on it sends, every midi::Input on it receives. A program that
// plays MIDI into the rack (a file, a script, a test) plays into its device
// as the far end of that cable.
#include "midi.hpp"

namespace rack {
namespace loopback {

const int DRIVER_ID = -12;

void init();
// The device's receiving side: its onMessage reaches every input on it.
// Null before init.
midi::InputDevice* getInputDevice();

} // namespace loopback
} // namespace rack
