#pragma once
#include "../midi.hpp"
#include "../ui/Menu.hpp"

namespace rack {
namespace app {

#if QUORBEL_HOST_RACK >= 2
// The menu Rack gives a MIDI port: "MIDI driver" and the drivers, "MIDI
// device" with "(No device)" and the driver's devices, then "MIDI channel"
// as a submenu, the current choice of each checked.
void appendMidiMenu(ui::Menu* menu, midi::Port* port);
#endif

} // namespace app
} // namespace rack
