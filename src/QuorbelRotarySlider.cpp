#include "QuorbelRotarySlider.hpp"

#include "QuorbelParser.hpp"

#include <cmath>
#include <cstdio>

QuorbelRotarySlider::QuorbelRotarySlider(QuorbelControl control, engine::Module* module, int paramId)
	: rangeMax(0.f), fontSize(12) {
	const Vec size((float)control.bounds[2], (float)control.bounds[3]);
	app::Knob::box.pos = Vec((float)control.bounds[0], (float)control.bounds[1]);
	app::Knob::box.size = size;
	widget::FramebufferWidget::box.size = size;

	rangeMax = control.range[1];
	if (control.range[4] >= 1.0f)
		snap = true;
	// After snap: Rack 2 reads it when the knob is bound.
	quorbelBindParam(this, module, paramId);

	font = quorbelKeptFont();

	outlineColour = control.outlineColour;
	colour = control.colour;
	trackerColour = control.trackerColour;
	textColour = control.textColour;

	text = control.textItems.empty() ? std::string() : control.textItems[0];

	const char* plusLine = "++++++++++++++++++++++++++++++\n";
	std::fputs(plusLine, stdout);
	std::fwrite(text.data(), 1, text.size(), stdout);
	std::fputs(plusLine, stdout);
}

QuorbelRotarySlider::~QuorbelRotarySlider() {}

void QuorbelRotarySlider::draw(const DrawArgs& args) {
	const float w = widget::FramebufferWidget::box.size.x;
	const float h = widget::FramebufferWidget::box.size.y;

	const int r = QuorbelParser::saturatingInt(w) / 2;
	const float cxf = w * 0.13333334f + w * 0.37735847f;
	const int cx = QuorbelParser::saturatingInt(cxf);
	const int cy = QuorbelParser::saturatingInt(h * 0.37735847f);

	float f = dirtyValue / std::fabs(rangeMax);
	// With a maximum of 0, or before the first step has read a value, the
	// knob shows its start.
	if (rangeMax == 0.f || !std::isfinite(f))
		f = 0.f;
	const double theta = 2.094395160675049 + f * 5.246459877490997;

	const double d = (r - 0.15 * r) * 0.5;
	const float dotX = (float)(cx + std::cos(theta) * d);
	const float dotY = (float)(cy + std::sin(theta) * d);
	const float dotRadius = (float)(0.15 * r);

	NVGcontext* vg = args.vg;
	const float start = 2.0943952f;
	const float end = 7.3408551f;

	nvgBeginPath(vg);
	nvgMoveTo(vg, cx, cy);
	nvgArc(vg, cx, cy, r, start, end, NVG_CW);
	nvgLineTo(vg, cx, cy);
	nvgFillColor(vg, nvgRGBA(0, 0, 0, 255));
	nvgFill(vg);

	nvgBeginPath(vg);
	nvgMoveTo(vg, cx, cy);
	nvgArc(vg, cx, cy, r, start, (float)theta, NVG_CW);
	nvgLineTo(vg, cx, cy);
	nvgFillColor(vg, trackerColour);
	nvgFill(vg);

	nvgBeginPath(vg);
	nvgMoveTo(vg, cx, cy);
	nvgArc(vg, cx, cy, r, start, end, NVG_CW);
	nvgLineTo(vg, cx, cy);
	nvgStrokeWidth(vg, 1.0f);
	nvgStrokeColor(vg, outlineColour);
	nvgStroke(vg);

	nvgBeginPath(vg);
	nvgCircle(vg, cx, cy, 0.6f * r);
	nvgFillColor(vg, outlineColour);
	nvgFill(vg);

	nvgBeginPath(vg);
	nvgCircle(vg, cx, cy, 0.6f * r - 1.f);
	nvgFillColor(vg, colour);
	nvgFill(vg);

	nvgBeginPath(vg);
	nvgFontSize(vg, fontSize);
	nvgFontFaceId(vg, quorbelFontHandle(font));
	nvgTextLetterSpacing(vg, -2);
	nvgFillColor(vg, textColour);
	nvgTextAlign(vg, NVG_ALIGN_CENTER | NVG_ALIGN_TOP);
	nvgTextBox(vg, 0, h - 20, w, text.c_str(), NULL);

	nvgBeginPath(vg);
	nvgCircle(vg, dotX, dotY, dotRadius);
	nvgRotate(vg, (float)theta);
	nvgFillColor(vg, nvgRGBA(80, 80, 80, 255));
	nvgFill(vg);
}
