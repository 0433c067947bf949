/*
 * Paints a control's box by filling three rounded rectangles over one another, with the sizes and
 * greys of its two shapes fixed here.
 */
#include "QuorbelBevelledBox.hpp"

namespace {

math::Rect layer(float x, float y, float w, float h) {
	return math::Rect(Vec(x, y), Vec(w, h));
}

} // namespace

void QuorbelBevelledBox::draw(NVGcontext* vg, NVGcolor faceColour) const {
	const NVGcolor colours[3] = {rimColour, bevelColour, faceColour};
	// The order matters: each fill covers the middle of the one before and leaves only its edge
	// showing.
	for (int i = 0; i < 3; i++) {
		const math::Rect& r = layers[i];
		nvgBeginPath(vg);
		nvgRoundedRect(vg, r.pos.x, r.pos.y, r.size.x, r.size.y, radius);
		nvgFillColor(vg, colours[i]);
		nvgFill(vg);
	}
}

QuorbelBevelledBox QuorbelBevelledBox::raised(float w, float h, float margin) {
	QuorbelBevelledBox box;
	box.layers[0] = layer(0, 0, w - margin, h - margin);
	// With w = 100 and no margin, bevel and face both end at x = 99, so the right edge shows only
	// rim.
	box.layers[1] = layer(1, 1, w - (margin + 2), h - (margin + 1));
	box.layers[2] = layer(2, 2, w - (margin + 3), h - (margin + 2));
	box.rimColour = nvgRGBA(80, 80, 80, 255);
	box.bevelColour = nvgRGBA(170, 170, 170, 255);
	box.radius = 4;
	return box;
}

QuorbelBevelledBox QuorbelBevelledBox::square(float s) {
	QuorbelBevelledBox box;
	box.layers[0] = layer(0, 0, s, s);
	box.layers[1] = layer(1, 1, s - 1, s - 1);
	// For s = 20 the face spans 2 to 18 inside a bevel from 1 to 20, which leaves a wider bevel at
	// the right and bottom.
	box.layers[2] = layer(2, 2, s - 4, s - 4);
	box.rimColour = nvgRGBA(20, 20, 20, 255);
	box.bevelColour = nvgRGBA(80, 80, 80, 255);
	box.radius = 2;
	return box;
}
