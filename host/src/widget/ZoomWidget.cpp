/*
 * Shows its children scaled by zoom while its own box stays in its parent's units. Clip boxes and
 * event positions are divided by zoom on their way down to the children, and positions coming up
 * from them are multiplied.
 */
#include <widget/ZoomWidget.hpp>

namespace rack {
namespace widget {

math::Vec ZoomWidget::getRelativeOffset(math::Vec v, Widget* relative) {
	return Widget::getRelativeOffset(v.mult(zoom), relative);
}

// r comes in the children's units, is clipped in the parent's and goes back. At zoom 2, a width of
// 50 is clipped as 100, and 80 left visible returns as 40.
math::Rect ZoomWidget::getViewport(math::Rect r) {
	r.pos = r.pos.mult(zoom);
	r.size = r.size.mult(zoom);
	r = Widget::getViewport(r);
	r.pos = r.pos.div(zoom);
	r.size = r.size.div(zoom);
	return r;
}

void ZoomWidget::setZoom(float z) {
	zoom = z;
}

void ZoomWidget::draw(const DrawArgs& args) {
	DrawArgs zoomed = args;
	zoomed.clipBox.pos = args.clipBox.pos.div(zoom);
	zoomed.clipBox.size = args.clipBox.size.div(zoom);
	// The parent saved the state around this child.
	nvgScale(args.vg, zoom, zoom);
	Widget::draw(zoomed);
}

// Each positional event reaches the children in their own units.
template <class TEvent>
static TEvent unzoomed(const TEvent& e, float zoom) {
	// The copy keeps the same context pointer, so when a child consumes it the sender sees that.
	TEvent e2 = e;
	e2.pos = e.pos.div(zoom);
	return e2;
}

void ZoomWidget::onHover(const event::Hover& e) {
	Widget::onHover(unzoomed(e, zoom));
}

void ZoomWidget::onButton(const event::Button& e) {
	Widget::onButton(unzoomed(e, zoom));
}

void ZoomWidget::onHoverKey(const event::HoverKey& e) {
	Widget::onHoverKey(unzoomed(e, zoom));
}

void ZoomWidget::onHoverText(const event::HoverText& e) {
	Widget::onHoverText(unzoomed(e, zoom));
}

void ZoomWidget::onHoverScroll(const event::HoverScroll& e) {
	Widget::onHoverScroll(unzoomed(e, zoom));
}

void ZoomWidget::onDragHover(const event::DragHover& e) {
	Widget::onDragHover(unzoomed(e, zoom));
}

} // namespace widget
} // namespace rack
