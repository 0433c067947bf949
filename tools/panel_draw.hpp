#pragma once
// Drawing a module's panel into a NanoVG frame, shared by every surface the
// tool draws on (the offscreen picture and the live window).
#include <rack.hpp>

#include <string>

namespace quorbel {

// Draws the panel with its top-left corner at the frame's origin, in the
// frame's current units (panel pixels), clipped to the panel's box as the
// rack clips a module: widgets reaching past the box leave no marks beside it.
void drawPanel(NVGcontext* vg, rack::app::ModuleWidget* panel);

// A zoom that gives a usable picture, or false with the reason.
bool checkZoom(double zoom, std::string& error);

} // namespace quorbel
