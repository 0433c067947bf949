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

// Largest width or height of a picture, as the offscreen canvas allows.
constexpr int kMaxPictureSide = 16384;

// The size in pixels of a panel's picture at `zoom`, or false with the
// reason: a panel without width or height, a zoom that leaves nothing to
// draw, or a picture too large. Needs no drawing context, so a run checks it
// before it starts.
bool pictureSize(rack::math::Vec panelSize, double zoom, int& width, int& height, std::string& error);

} // namespace quorbel
