/*
 * Fills its parent's area and asks for its own deletion when a press or Escape reaches it without
 * another widget having consumed it.
 */
#include <ui/MenuOverlay.hpp>

namespace rack {
namespace ui {

void MenuOverlay::step() {
	if (parent)
		box = parent->box.zeroPos();
	Widget::step();
}

void MenuOverlay::onButton(const event::Button& e) {
	widget::OpaqueWidget::onButton(e);
	// A press consumed by another widget, such as a child, must not close the overlay.
	if (e.getTarget() != this && e.isConsumed())
		return;
	if (e.action == event::ACTION_PRESS) {
		event::Action eAction;
		onAction(eAction);
		e.consume(this);
	}
}

void MenuOverlay::onHoverKey(const event::HoverKey& e) {
	widget::OpaqueWidget::onHoverKey(e);
	if (e.isConsumed())
		return;
	if (e.action == event::ACTION_PRESS && e.key == event::KEY_ESCAPE) {
		event::Action eAction;
		onAction(eAction);
		e.consume(this);
	}
}

void MenuOverlay::onAction(const event::Action& e) {
	requestDelete();
}

} // namespace ui
} // namespace rack
