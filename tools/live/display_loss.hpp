#pragma once
// When the X server goes away (it was stopped, the user logged out), Xlib
// ends the process from inside whichever call noticed, without returning to
// the frame loop: the recording would be left without its length in its
// header. This has Xlib run the session's last words first, on that thread
// (the interface thread, the one that talks to X), and end the process as
// a signal would, every temporary removed.
#include <functional>

namespace quorbel::live {

// `last` runs before the process ends on a lost display; an empty one
// clears it.
void onDisplayLost(std::function<void()> last);

} // namespace quorbel::live
