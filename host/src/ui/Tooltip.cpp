/*
 * Sizes a box from its text on each step, then draws the box and, when the interface font is
 * loaded, the text inside it.
 */
#include <app.hpp>
#include <ui/Tooltip.hpp>
#include <window.hpp>

#include <algorithm>

namespace rack {
namespace ui {

Tooltip::Tooltip() {
	box.size = math::Vec(0, 0);
}

Tooltip::~Tooltip() {
	// owner is the address of a pointer to this tooltip, cleared here so that it does not dangle.
	if (owner)
		*owner = NULL;
}

void Tooltip::step() {
	size_t lines = 1, longest = 0, length = 0;
	for (char c : text) {
		if (c == '\n') {
			lines++;
			length = 0;
			continue;
		}
		longest = std::max(longest, ++length);
	}
	// The width is estimated at 7 units a byte rather than measured: "Gain\n5 dB" has two lines,
	// the longest 4, so the box is 38 by 38.
	box.size = math::Vec(7.f * longest + 10.f, 16.f * lines + 6.f);
	Widget::step();
}

void Tooltip::draw(const DrawArgs& args) {
	// A dark box with the text, in the interface font when the host has one.
	nvgBeginPath(args.vg);
	nvgRoundedRect(args.vg, 0, 0, box.size.x, box.size.y, 3);
	nvgFillColor(args.vg, nvgRGBA(40, 40, 40, 230));
	nvgFill(args.vg);
	if (APP && APP->window && APP->window->uiFont && APP->window->uiFont->handle >= 0) {
		nvgFontFaceId(args.vg, APP->window->uiFont->handle);
		nvgFontSize(args.vg, 13);
		nvgFillColor(args.vg, nvgRGB(240, 240, 240));
		nvgTextAlign(args.vg, NVG_ALIGN_LEFT | NVG_ALIGN_TOP);
		nvgTextBox(args.vg, 5, 3, box.size.x - 10, text.c_str(), NULL);
	}
	Widget::draw(args);
}

} // namespace ui
} // namespace rack
