#pragma once
#include "Widget.hpp"

namespace rack {
namespace widget {

// Never takes the mouse, and neither do its children.
struct TransparentWidget : Widget {
	void onHover(const event::Hover& e) override {}
	void onButton(const event::Button& e) override {}
	void onHoverKey(const event::HoverKey& e) override {}
	void onHoverText(const event::HoverText& e) override {}
	void onHoverScroll(const event::HoverScroll& e) override {}
	void onDragHover(const event::DragHover& e) override {}
};

} // namespace widget
} // namespace rack
