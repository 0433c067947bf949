/*
 * Draws menus and text fields with NanoVG and measures their text. Text goes through beginText,
 * which sets the interface font; without one no text is drawn, and measuring falls back to 7 units
 * a byte. Layout code has no drawing context at hand, so labelWidth and textPosition measure with
 * the window's own. textField and textPosition use the same left inset, so a click maps to the
 * place where the caret is drawn.
 */
#include <app.hpp>
#include <ui/common.hpp>
#include <window.hpp>

#include <algorithm>

namespace rack {
namespace ui {
namespace theme {

namespace {

const float PAD_LEFT = 8.f;
const float PAD_RIGHT = 8.f;
// From the entry's bottom edge to the text's baseline.
const float TEXT_PAD_DOWN = 7.f;
const float MENU_RADIUS = 3.f;
const float FIELD_RADIUS = 4.f;

NVGcolor grey(int level, int alpha = 255) {
	return nvgRGBA(level, level, level, alpha);
}

// Rack's theme: background 0x33, foreground 0xf0, and these from them.
const int MENU_BACKGROUND = 0x23;
const int MENU_TEXT = 0xf0;
const int MENU_LABEL_TEXT = 0xa0;
const int ITEM_SELECTED = 0x63;
const int FIELD_INNER = 0x83;
const int FIELD_HOVER = 0x93;
const int FIELD_TEXT = 0x13;

// The interface font, when the host window has one.
int uiFont(NVGcontext* vg) {
	if (!vg || !APP || !APP->window || !APP->window->uiFont)
		return -1;
	return APP->window->uiFont->handle;
}

NVGcontext* windowVg() {
	return APP && APP->window ? APP->window->vg : NULL;
}

// Sets font, size and alignment together, since NanoVG keeps them as state that other drawing may
// have changed. On false nothing was set and the caller must not draw text.
bool beginText(NVGcontext* vg) {
	int font = uiFont(vg);
	if (font < 0)
		return false;
	nvgFontFaceId(vg, font);
	nvgFontSize(vg, BND_LABEL_FONT_SIZE);
	nvgTextAlign(vg, NVG_ALIGN_LEFT | NVG_ALIGN_BASELINE);
	return true;
}

// end is one past the last byte, so equal pointers measure an empty range. The result is the
// advance width, which is where the next character would start.
float measure(NVGcontext* vg, const char* begin, const char* end) {
	if (!beginText(vg))
		return 7.f * (float)(end - begin);
	return nvgTextBounds(vg, 0.f, 0.f, begin, end, NULL);
}

} // namespace

float labelWidth(const std::string& text) {
	const char* s = text.c_str();
	// Both pads are part of the result, even for empty text. Without a font, "Save" comes to 8 + 8
	// + 28 = 44.
	return PAD_LEFT + PAD_RIGHT + (text.empty() ? 0.f : measure(windowVg(), s, s + text.size()));
}

void menuBackground(NVGcontext* vg, math::Vec size) {
	// A soft shadow below and to the right, then the box and its outline.
	NVGpaint shadow = nvgBoxGradient(vg, 0.f, 2.f, size.x, size.y, MENU_RADIUS * 2.f, 8.f, grey(0, 90), grey(0, 0));
	nvgBeginPath(vg);
	nvgRect(vg, -8.f, -6.f, size.x + 16.f, size.y + 16.f);
	nvgRoundedRect(vg, 0.f, 0.f, size.x, size.y, MENU_RADIUS);
	// The winding applies to the sub-path just added, so the box is cut out of the larger
	// rectangle and the shadow fills only the margin around it.
	nvgPathWinding(vg, NVG_HOLE);
	nvgFillPaint(vg, shadow);
	nvgFill(vg);

	nvgBeginPath(vg);
	nvgRoundedRect(vg, 0.f, 0.f, size.x, size.y, MENU_RADIUS);
	nvgFillColor(vg, grey(MENU_BACKGROUND));
	nvgFill(vg);
	nvgBeginPath(vg);
	// A stroke is centred on its path, so the half-unit inset keeps the one-unit outline inside
	// the box and on whole pixels at zoom 1.
	nvgRoundedRect(vg, 0.5f, 0.5f, size.x - 1.f, size.y - 1.f, MENU_RADIUS);
	nvgStrokeColor(vg, grey(0x33));
	nvgStrokeWidth(vg, 1.f);
	nvgStroke(vg);
}

void menuSeparator(NVGcontext* vg, math::Vec size) {
	nvgBeginPath(vg);
	nvgMoveTo(vg, 0.f, size.y / 2.f);
	nvgLineTo(vg, size.x, size.y / 2.f);
	nvgStrokeColor(vg, grey(0x40));
	nvgStrokeWidth(vg, 1.f);
	nvgStroke(vg);
}

static void text(NVGcontext* vg, float x, math::Vec size, NVGcolor color, const std::string& s) {
	if (s.empty() || !beginText(vg))
		return;
	nvgFillColor(vg, color);
	// The baseline is counted up from the bottom edge: an entry 20 high has it at 13.
	nvgText(vg, x, size.y - TEXT_PAD_DOWN, s.c_str(), NULL);
}

void menuLabel(NVGcontext* vg, math::Vec size, const std::string& s) {
	text(vg, PAD_LEFT, size, grey(MENU_LABEL_TEXT), s);
}

void menuItem(NVGcontext* vg, math::Vec size, WidgetState state, bool disabled, const std::string& s,
	const std::string& rightText) {
	// A disabled entry gets no highlight, even under the pointer.
	if (!disabled && state != STATE_DEFAULT) {
		nvgBeginPath(vg);
		nvgRect(vg, 0.f, 0.f, size.x, size.y);
		nvgFillColor(vg, grey(ITEM_SELECTED));
		nvgFill(vg);
	}
	const NVGcolor color = grey(disabled ? MENU_LABEL_TEXT : MENU_TEXT);
	text(vg, PAD_LEFT, size, color, s);
	if (!rightText.empty()) {
		// labelWidth holds both pads, so one is added back to leave just the right one. In an
		// entry 200 wide, text measuring 30 has a label width of 46, starts at 162 and ends at
		// 192, 8 short of the edge.
		const float x = size.x - labelWidth(rightText) + PAD_LEFT;
		text(vg, x, size, color, rightText);
	}
}

// begin and end may come in either order, and equal values mean no selection. All three positions
// are byte offsets into s.
void textField(NVGcontext* vg, math::Vec size, WidgetState state, bool focused, const std::string& s,
	const std::string& placeholder, int caret, int begin, int end) {
	nvgBeginPath(vg);
	nvgRoundedRect(vg, 0.5f, 0.5f, size.x - 1.f, size.y - 1.f, FIELD_RADIUS);
	nvgFillColor(vg, grey(state == STATE_DEFAULT && !focused ? FIELD_INNER : FIELD_HOVER));
	nvgFill(vg);
	nvgStrokeColor(vg, grey(0x1a));
	nvgStrokeWidth(vg, 1.f);
	nvgStroke(vg);
	if (!beginText(vg))
		return;
	// The save comes after the early return, so it is matched by the restore at the end, which
	// also lifts the scissor that keeps long text inside the field.
	nvgSave(vg);
	nvgIntersectScissor(vg, 2.f, 0.f, size.x - 4.f, size.y);
	const float baseline = size.y - TEXT_PAD_DOWN;
	const char* t = s.c_str();
	const int n = (int)s.size();
	// Turns a byte offset into an x position, clamped to the string so that measuring does not run
	// past its end.
	auto at = [&](int i) { return PAD_LEFT / 2.f + measure(vg, t, t + std::max(0, std::min(i, n))); };
	if (focused && begin != end) {
		const float x0 = at(std::min(begin, end)), x1 = at(std::max(begin, end));
		nvgBeginPath(vg);
		nvgRect(vg, x0, 3.f, x1 - x0, size.y - 6.f);
		nvgFillColor(vg, nvgRGB(0x4e, 0x8c, 0xd8));
		nvgFill(vg);
	}
	beginText(vg);
	if (s.empty() && !placeholder.empty()) {
		nvgFillColor(vg, grey(FIELD_TEXT, 110));
		nvgText(vg, PAD_LEFT / 2.f, baseline, placeholder.c_str(), NULL);
	}
	else {
		nvgFillColor(vg, grey(FIELD_TEXT));
		nvgText(vg, PAD_LEFT / 2.f, baseline, t, NULL);
	}
	if (focused) {
		const float x = at(caret);
		nvgBeginPath(vg);
		nvgRect(vg, x - 0.5f, 3.f, 1.f, size.y - 6.f);
		nvgFillColor(vg, grey(0x10));
		nvgFill(vg);
	}
	nvgRestore(vg);
}

// Measures the text up to each character boundary, the end included, and keeps the one nearest to
// x. Without a font, "abc" has boundaries at 4, 11, 18 and 25, so x = 16 gives offset 2. On a tie
// the earlier one stays, and empty text gives 0.
int textPosition(const std::string& s, float x) {
	NVGcontext* vg = windowVg();
	const char* t = s.c_str();
	int best = 0;
	float bestDistance = INFINITY;
	for (int i = 0; i <= (int)s.size(); i++) {
		// Never inside a UTF-8 sequence.
		if (i < (int)s.size() && ((unsigned char)t[i] & 0xc0) == 0x80)
			continue;
		const float d = std::fabs(PAD_LEFT / 2.f + measure(vg, t, t + i) - x);
		if (d < bestDistance) {
			bestDistance = d;
			best = i;
		}
	}
	return best;
}

} // namespace theme
} // namespace ui
} // namespace rack
