#include <ui/MenuLabel.hpp>

namespace rack {
namespace ui {

void MenuLabel::draw(const DrawArgs& args) {
	theme::menuLabel(args.vg, box.size, text);
}

void MenuLabel::step() {
	// Ten pixels to spare: a dense screen's glyphs can measure a little
	// narrow.
	box.size.x = theme::labelWidth(text) + 10.f;
	Widget::step();
}

} // namespace ui
} // namespace rack
