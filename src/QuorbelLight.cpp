/*
 * Places a lamp from a control's bounds and colour and paints it in two parts, the disc in
 * drawLight and the glow in drawHalo, both sized by the box's width alone.
 */
#include "QuorbelLight.hpp"

QuorbelLight::QuorbelLight(QuorbelControl control, engine::Module* module, int lightId) {
	box.size = Vec((float)control.bounds[2], (float)control.bounds[3]);
	box.pos = Vec((float)control.bounds[0], (float)control.bounds[1]);
	addBaseColor(control.colour);
	color = nvgRGBA(0, 255, 0, 100);
	this->module = module;
	firstLightId = lightId;
}

QuorbelLight::~QuorbelLight() {}

void QuorbelLight::drawLight(const DrawArgs& args) {
	NVGcontext* vg = args.vg;
	const float r = 0.5f * box.size.x;

	nvgBeginPath(vg);
	nvgCircle(vg, r, r, r);
	nvgFillColor(vg, nvgRGB(0, 0, 0));
	nvgFill(vg);
	if (bgColor.a > 0.f) {
		nvgFillColor(vg, bgColor);
		// Fills the same circle again, over the black.
		nvgFill(vg);
	}
	if (color.a > 0.f) {
		nvgFillColor(vg, color);
		nvgFill(vg);
	}
	nvgStrokeWidth(vg, 1.0f);
	nvgStrokeColor(vg, nvgRGBA(0, 0, 0, 255));
	nvgStroke(vg);
}

void QuorbelLight::drawHalo(const DrawArgs& args) {
	NVGcontext* vg = args.vg;
	const float s = box.size.x;
	const float r = 0.5f * s;
	const float R = 2.f * s;

	nvgBeginPath(vg);
	// For a box 10 wide, the square starts at -15 and spans 40, just enclosing the gradient's
	// radius of 20.
	nvgRect(vg, r - R, r - R, 4.f * s, 4.f * s);
	NVGcolor inner = color::mult(color, 0.07f);
	NVGcolor outer = nvgRGB(0, 0, 0);
	NVGpaint paint = nvgRadialGradient(vg, r, r, r, R, inner, outer);
	nvgFillPaint(vg, paint);
	// Colours are added, so the gradient's black end changes nothing and the glow shows no edge.
	nvgGlobalCompositeOperation(vg, NVG_LIGHTER);
	nvgFill(vg);
}
