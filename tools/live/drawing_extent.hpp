#pragma once
// Where a piece of NanoVG drawing would land, found without drawing it: for
// as long as `draw` runs, the context's shapes go here instead of to its
// back end, and what comes back is the box of every vertex they hold
// (antialiasing fringes included), cut to each shape's scissor. Glyphs and
// images are loaded as usual, so that a later real frame finds them.
#include <rack.hpp>

#include <functional>

namespace quorbel::live {

// In the units of a frame of width x height at the pixel ratio; a zero-sized
// box when nothing would be drawn. Runs a NanoVG frame of its own, so not
// inside another.
rack::math::Rect drawingExtent(NVGcontext* vg, float width, float height, float ratio,
	const std::function<void()>& draw);

} // namespace quorbel::live
