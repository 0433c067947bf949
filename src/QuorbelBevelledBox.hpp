#pragma once
#include "plugin.hpp"

// The box a button, a checkbox and a combo box stand in: three rounded
// rectangles, each drawn over the last and a pixel further in at the top
// left, a dark rim, a lighter bevel and the face in the control's colour.
struct QuorbelBevelledBox {
	// From the rim in.
	math::Rect layers[3];
	NVGcolor rimColour;
	NVGcolor bevelColour;
	float radius;

	void draw(NVGcontext* vg, NVGcolor faceColour) const;

	// The raised box of a button or a combo box of size w by h, leaving
	// `margin` pixels of it free at the right and bottom.
	static QuorbelBevelledBox raised(float w, float h, float margin);
	// The sunken square of a checkbox of side s.
	static QuorbelBevelledBox square(float s);
};
