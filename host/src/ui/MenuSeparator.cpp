/*
 * A menu entry half the standard widget height, drawn as one line.
 */
#include <ui/MenuSeparator.hpp>

namespace rack {
namespace ui {

MenuSeparator::MenuSeparator() {
	box.size.y = BND_WIDGET_HEIGHT / 2;
}

void MenuSeparator::draw(const DrawArgs& args) {
	theme::menuSeparator(args.vg, box.size);
}

} // namespace ui
} // namespace rack
