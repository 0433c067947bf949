#pragma once
#include "common.hpp"

namespace rack {
// The user settings that change how widgets behave, at Rack's defaults.
namespace settings {

// Knobs hide and hold the cursor while they are dragged.
extern bool allowCursorLock;
#if QUORBEL_HOST_RACK >= 2
// Hovering a parameter, jack or light shows its tooltip.
extern bool tooltips;
// How bright a light's halo is; 0 draws none.
extern float haloBrightness;
// Share of a knob's range per pixel of a linear drag.
extern float knobLinearSensitivity;
#endif

} // namespace settings
} // namespace rack
