#pragma once
#include <nanovg.h>

#include "../common.hpp"
#include "../math.hpp"

// Rack lays its menus and fields out in Blendish's units; plug-ins that size
// their own menu entries use these.
#ifndef BND_WIDGET_HEIGHT
#define BND_WIDGET_HEIGHT 21
#endif
#ifndef BND_LABEL_FONT_SIZE
#define BND_LABEL_FONT_SIZE 13
#endif

// A menu item's right text for a submenu, and for a setting that is on.
#define RIGHT_ARROW "\xe2\x96\xb8"
#define CHECKMARK_STRING "\xe2\x9c\x94"

namespace rack {
namespace ui {

// Rack v1's dark theme (a 0x33 grey background, 0xf0 text) drawn with
// NanoVG: menus, their labels and items, and text fields, all in the window's
// interface font.
namespace theme {

// How an entry is drawn: at rest, under the mouse, or with its submenu open.
enum WidgetState {
	STATE_DEFAULT,
	STATE_HOVER,
	STATE_ACTIVE,
};

// Width of `text` in the interface font with an entry's padding either side;
// an estimate from its length when there is no font to measure with.
float labelWidth(const std::string& text);
void menuBackground(NVGcontext* vg, math::Vec size);
void menuSeparator(NVGcontext* vg, math::Vec size);
// The text of a menu label, dimmer than an item's.
void menuLabel(NVGcontext* vg, math::Vec size, const std::string& text);
void menuItem(NVGcontext* vg, math::Vec size, WidgetState state, bool disabled, const std::string& text,
	const std::string& rightText);
// A field with its text, the selection between `begin` and `end` and, when
// `focused`, the caret at `caret` (all byte offsets into the text).
void textField(NVGcontext* vg, math::Vec size, WidgetState state, bool focused, const std::string& text,
	const std::string& placeholder, int caret, int begin, int end);
// The byte offset in `text` nearest to x pixels into a field.
int textPosition(const std::string& text, float x);

} // namespace theme
} // namespace ui
} // namespace rack
