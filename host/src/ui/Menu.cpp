#include <ui/Menu.hpp>

#include <algorithm>

namespace rack {
namespace ui {

Menu::Menu() {
	box.size = math::Vec(0, 0);
}

Menu::~Menu() {
	if (parentMenu && parentMenu->childMenu == this)
		parentMenu->childMenu = NULL;
	// A submenu still in the overlay goes with this menu; one that is not
	// any more is being deleted with the overlay itself.
	if (childMenu && childMenu->parent) {
		const std::list<Widget*>& siblings = childMenu->parent->children;
		if (std::find(siblings.begin(), siblings.end(), childMenu) != siblings.end()) {
			setChildMenu(NULL);
			return;
		}
	}
	if (childMenu)
		childMenu->parentMenu = NULL;
}

void Menu::setChildMenu(Menu* menu) {
	if (childMenu) {
		Menu* old = childMenu;
		childMenu = NULL;
		old->parentMenu = NULL;
		if (old->parent)
			old->parent->removeChild(old);
		delete old;
	}
	if (menu) {
		childMenu = menu;
		menu->parentMenu = this;
		assert(parent);
		parent->addChild(menu);
	}
}

void Menu::step() {
	Widget::step();
	box.size = math::Vec(0, 0);
	for (Widget* child : children) {
		if (!child->visible)
			continue;
		child->box.pos = math::Vec(0, box.size.y);
		box.size.y += child->box.size.y;
		box.size.x = std::max(box.size.x, child->box.size.x);
	}
	for (Widget* child : children)
		child->box.size.x = box.size.x;
	if (parent)
		box = box.nudge(parent->box.zeroPos());
}

void Menu::draw(const DrawArgs& args) {
	theme::menuBackground(args.vg, box.size);
	Widget::draw(args);
}

void Menu::onHoverScroll(const event::HoverScroll& e) {
	// A menu taller than the window scrolls through it.
	if (parent && !parent->box.zeroPos().isContaining(box.pos.plus(box.size)))
		box.pos.y += e.scrollDelta.y;
	e.stopPropagating();
}

} // namespace ui
} // namespace rack
