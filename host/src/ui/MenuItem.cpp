/*
 * Draws a menu entry, opens its submenu when the pointer enters it and runs its action on a click.
 * The parent menu's activeEntry marks the entry whose submenu is open.
 */
#include <app.hpp>
#include <ui/MenuItem.hpp>
#include <ui/MenuOverlay.hpp>
#include <widget/event.hpp>

namespace rack {
namespace ui {

void MenuItem::draw(const DrawArgs& args) {
	theme::WidgetState state = theme::STATE_DEFAULT;
	if (APP && APP->event && APP->event->hoveredWidget == this)
		state = theme::STATE_HOVER;
	Menu* parentMenu = dynamic_cast<Menu*>(parent);
	if (parentMenu && parentMenu->activeEntry == this)
		state = theme::STATE_ACTIVE;
	theme::menuItem(args.vg, box.size, state, disabled, text, rightText);
}

void MenuItem::step() {
	box.size.x = theme::labelWidth(text) + theme::labelWidth(rightText) + 10.f;
	Widget::step();
}

void MenuItem::onEnter(const event::Enter& e) {
	Menu* parentMenu = dynamic_cast<Menu*>(parent);
	if (!parentMenu)
		return;
	parentMenu->activeEntry = NULL;
	Menu* childMenu = createChildMenu();
	if (childMenu) {
		parentMenu->activeEntry = this;
		// The submenu's top left corner meets this item's top right corner.
		childMenu->box.pos = parent->box.pos.plus(box.pos).plus(math::Vec(box.size.x, 0));
	}
	// Also called with null, which closes the submenu a sibling had opened.
	parentMenu->setChildMenu(childMenu);
}

void MenuItem::onDragDrop(const event::DragDrop& e) {
	// Only a press that began on this same item counts as a click.
	if (e.origin != this)
		return;
	doAction();
}

void MenuItem::doAction() {
	if (disabled)
		return;
	Menu* parentMenu = dynamic_cast<Menu*>(parent);
	// An entry with its submenu open has no action of its own to run.
	if (parentMenu && parentMenu->activeEntry == this)
		return;
	event::Context cAction;
	event::Action eAction;
	eAction.context = &cAction;
	// Consumed unless the action says otherwise, which keeps the menu open.
	eAction.consume(this);
	onAction(eAction);
	// An action that clears the target leaves the overlay, and so the menu, open.
	if (!cAction.target)
		return;
	MenuOverlay* overlay = getAncestorOfType<MenuOverlay>();
	if (overlay)
		overlay->requestDelete();
}

} // namespace ui
} // namespace rack
