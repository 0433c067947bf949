/*
 * Draws a round shadow as a radial gradient from black at the set opacity to transparent, or
 * nothing at zero opacity.
 */
#include <app/CircularShadow.hpp>

namespace rack {
namespace app {

CircularShadow::CircularShadow() {
	blurRadius = 0;
	opacity = 0.15;
}

void CircularShadow::draw(const DrawArgs& args) {
	if (opacity <= 0.0)
		return;

	nvgBeginPath(args.vg);
	nvgRect(args.vg, -blurRadius, -blurRadius, box.size.x + 2 * blurRadius, box.size.y + 2 * blurRadius);
	math::Vec center = box.size.div(2.0);
	NVGcolor inner = nvgRGBAf(0, 0, 0, opacity);
	NVGcolor outer = nvgRGBAf(0, 0, 0, 0);
	// A box 40 wide with blurRadius 5 stays dark to radius 15 and fades out at 20.
	NVGpaint paint = nvgRadialGradient(args.vg, center.x, center.y, center.x - blurRadius, center.x, inner, outer);
	nvgFillPaint(args.vg, paint);
	nvgFill(args.vg);
}

} // namespace app
} // namespace rack
