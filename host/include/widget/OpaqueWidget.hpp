#pragma once
#include "Widget.hpp"

namespace rack {
namespace widget {

// Takes the mouse: events under it go no further down, and a left press on it
// makes it the hovered-and-dragged widget.
struct OpaqueWidget : Widget {
	void onHover(const event::Hover& e) override {
		Widget::onHover(e);
		e.stopPropagating();
		if (!e.isConsumed())
			e.consume(this);
	}
	void onButton(const event::Button& e) override {
		Widget::onButton(e);
		e.stopPropagating();
		if (e.button == event::MOUSE_BUTTON_LEFT && !e.isConsumed())
			e.consume(this);
	}
	void onHoverKey(const event::HoverKey& e) override {
		Widget::onHoverKey(e);
		e.stopPropagating();
	}
	void onHoverText(const event::HoverText& e) override {
		Widget::onHoverText(e);
		e.stopPropagating();
	}
	void onHoverScroll(const event::HoverScroll& e) override {
		Widget::onHoverScroll(e);
		e.stopPropagating();
	}
	void onDragHover(const event::DragHover& e) override {
		Widget::onDragHover(e);
		e.stopPropagating();
		if (!e.isConsumed())
			e.consume(this);
	}
};

} // namespace widget
} // namespace rack
