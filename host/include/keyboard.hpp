#pragma once
// Rack's computer-keyboard MIDI driver: keys the rack did not take play
// notes into every MIDI input subscribed to one of its devices.
#include "common.hpp"

namespace rack {
namespace keyboard {

const int DRIVER_ID = -11;

// Registers the driver with the MIDI drivers.
void init();
// A key by GLFW's code, pressed or released where no widget took it.
void press(int key);
void release(int key);

} // namespace keyboard
} // namespace rack
