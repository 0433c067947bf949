#include "QuorbelSwitches.hpp"

#include "QuorbelBevelledBox.hpp"
#include "QuorbelParamNames.hpp"

namespace {

// Both switches keep their two boxes the same size; the host places and
// clicks the switch's, the drawing reads the framebuffer's.
template <class T>
void placeFromBounds(T* widget, const QuorbelControl& control) {
	const Vec size((float)control.bounds[2], (float)control.bounds[3]);
	widget->QuorbelSwitch::box.pos = Vec((float)control.bounds[0], (float)control.bounds[1]);
	widget->QuorbelSwitch::box.size = size;
	widget->widget::FramebufferWidget::box.size = size;
}

} // namespace

QuorbelButton::QuorbelButton(QuorbelControl control, engine::Module* module, int paramId) : textCount(0) {
	quorbelBindParam(this, module, paramId);
	placeFromBounds(this, control);
	colour1 = control.colour1;
	colour0 = control.colour0;
	fontColour = control.fontColour;
	font = quorbelKeptFont();
	textCount = quorbelButtonTextCount(control);
	for (int i = 0; i < textCount; i++)
		text[i] = control.textItems[i];
}

QuorbelButton::~QuorbelButton() {}

void QuorbelButton::draw(const DrawArgs& args) {
	NVGcontext* vg = args.vg;
	const float w = widget::FramebufferWidget::box.size.x;
	const float h = widget::FramebufferWidget::box.size.y;
	const bool on = dirtyValue != 0.0f;

	QuorbelBevelledBox::raised(w, h, 2).draw(vg, on ? colour1 : colour0);

	nvgBeginPath(vg);
	nvgFontSize(vg, 11);
	nvgFontFaceId(vg, quorbelFontHandle(font));
	nvgTextLetterSpacing(vg, -2);
	nvgFillColor(vg, fontColour);
	nvgTextAlign(vg, NVG_ALIGN_CENTER | NVG_ALIGN_TOP);

	const int i = quorbelButtonTextIndex(textCount, dirtyValue);
	if (i >= 0)
		nvgTextBox(vg, 0, h * 0.5f - 7.5f, w - i, text[i].c_str(), NULL);
}

QuorbelCheckbox::QuorbelCheckbox(QuorbelControl control, engine::Module* module, int paramId) {
	quorbelBindParam(this, module, paramId);
	placeFromBounds(this, control);
	colour1 = control.colour1;
	colour0 = control.colour0;
	fontColour = control.fontColour;
	font = quorbelKeptFont();
	text = control.textItems.empty() ? std::string() : control.textItems[0];
}

QuorbelCheckbox::~QuorbelCheckbox() {}

void QuorbelCheckbox::draw(const DrawArgs& args) {
	NVGcontext* vg = args.vg;
	const float h = widget::FramebufferWidget::box.size.y;
	const bool on = dirtyValue != 0.0f;

	QuorbelBevelledBox::square(h).draw(vg, on ? colour1 : colour0);

	nvgBeginPath(vg);
	nvgFontSize(vg, h * 0.8f);
	nvgFontFaceId(vg, quorbelFontHandle(font));
	nvgTextLetterSpacing(vg, -2);
	nvgFillColor(vg, fontColour);
	nvgText(vg, h + 4, h - 2, text.c_str(), NULL);
}
