#include <widget/FramebufferWidget.hpp>

namespace rack {
namespace widget {

void FramebufferWidget::step() {
	Widget::step();
}

void FramebufferWidget::draw(const DrawArgs& args) {
	// Drawing the children straight into the frame gives what Rack's cached
	// image shows, without the cache.
	Widget::draw(args);
	dirty = false;
}

void FramebufferWidget::drawFramebuffer() {}

} // namespace widget
} // namespace rack
