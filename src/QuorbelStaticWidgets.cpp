#include "QuorbelStaticWidgets.hpp"

QuorbelForm::~QuorbelForm() {}

void QuorbelForm::draw(const DrawArgs& args) {
	nvgBeginPath(args.vg);
	nvgRect(args.vg, 0, 0, box.size.x, box.size.y);
	nvgFillColor(args.vg, colour);
	nvgFill(args.vg);
}

namespace {

void placeFromBounds(widget::Widget* w, const QuorbelControl& control) {
	w->box.size = Vec((float)control.bounds[2], (float)control.bounds[3]);
	w->box.pos = Vec((float)control.bounds[0], (float)control.bounds[1]);
}

std::string firstItem(const QuorbelControl& control) {
	return control.textItems.empty() ? std::string() : control.textItems[0];
}

} // namespace

QuorbelLabel::QuorbelLabel(QuorbelControl control) : fontSize(14) {
	placeFromBounds(this, control);
	text = firstItem(control);
	font = quorbelKeptFont();
	fontColour = control.fontColour;
	colour = control.colour;
}

QuorbelLabel::~QuorbelLabel() {}

void QuorbelLabel::draw(const DrawArgs& args) {
	NVGcontext* vg = args.vg;
	nvgBeginPath(vg);
	nvgRoundedRect(vg, 0, 0, box.size.x, box.size.y, 3);
	nvgFillColor(vg, colour);
	nvgFill(vg);
	nvgClosePath(vg);
	nvgFontSize(vg, (float)(fontSize * 0.9));
	nvgFontFaceId(vg, quorbelFontHandle(font));
	nvgTextLetterSpacing(vg, -2);
	nvgTextAlign(vg, NVG_ALIGN_CENTER | NVG_ALIGN_TOP);
	nvgFillColor(vg, fontColour);
	nvgTextBox(vg, 0, 3, box.size.x, text.c_str(), NULL);
}

QuorbelGroupbox::QuorbelGroupbox(QuorbelControl control) {
	placeFromBounds(this, control);
	text = firstItem(control);
	font = quorbelKeptFont();
	colour = control.colour;
	fontColour = control.fontColour;
	outlineColour = control.outlineColour;
}

QuorbelGroupbox::~QuorbelGroupbox() {}

void QuorbelGroupbox::draw(const DrawArgs& args) {
	NVGcontext* vg = args.vg;
	const float w = box.size.x;
	const float h = box.size.y;

	nvgBeginPath(vg);
	nvgRoundedRect(vg, 0, 0, w, h, 4);
	nvgStrokeWidth(vg, 1);
	nvgStrokeColor(vg, outlineColour);
	nvgStroke(vg);
	nvgFillColor(vg, colour);
	nvgFill(vg);
	nvgClosePath(vg);

	// The rule takes the outline's colour: in the fill's colour it would
	// vanish into the fill it lies on.
	nvgBeginPath(vg);
	nvgMoveTo(vg, 10, 20);
	nvgStrokeWidth(vg, 1);
	nvgStrokeColor(vg, outlineColour);
	nvgLineTo(vg, w - 10, 20);
	nvgStroke(vg);
	nvgClosePath(vg);

	nvgBeginPath(vg);
	nvgFontSize(vg, 12);
	nvgFontFaceId(vg, quorbelFontHandle(font));
	nvgTextAlign(vg, NVG_ALIGN_CENTER | NVG_ALIGN_TOP);
	nvgFillColor(vg, fontColour);
	nvgTextBox(vg, 0, 5, w, text.c_str(), NULL);
	nvgClosePath(vg);
}
