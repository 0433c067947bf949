#pragma once
#include "Widget.hpp"

namespace rack {
namespace widget {

// Shows its children `zoom` times their size: they draw and take the mouse
// in their own units, the parent sees them scaled.
struct ZoomWidget : Widget {
	float zoom = 1.f;

	math::Vec getRelativeOffset(math::Vec v, Widget* relative) override;
	math::Rect getViewport(math::Rect r) override;
	float getZoom() {
		return zoom;
	}
	void setZoom(float zoom);
	void draw(const DrawArgs& args) override;

	void onHover(const event::Hover& e) override;
	void onButton(const event::Button& e) override;
	void onHoverKey(const event::HoverKey& e) override;
	void onHoverText(const event::HoverText& e) override;
	void onHoverScroll(const event::HoverScroll& e) override;
	void onDragHover(const event::DragHover& e) override;
};

} // namespace widget
} // namespace rack
