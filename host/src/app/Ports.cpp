#include <app/PortWidget.hpp>
#include <app/SvgPort.hpp>
#include <app/SvgScrew.hpp>

namespace rack {
namespace app {

void PortWidget::draw(const DrawArgs& args) {
	widget::OpaqueWidget::draw(args);
}

SvgPort::SvgPort() {
	fb = new widget::FramebufferWidget;
	addChild(fb);
	// Under the artwork, and without a size until there is artwork.
	shadow = new CircularShadow;
	fb->addChild(shadow);
	shadow->box.size = math::Vec();
	sw = new widget::SvgWidget;
	fb->addChild(sw);
	box.size = math::Vec();
}

void SvgPort::setSvg(std::shared_ptr<Svg> svg) {
	sw->setSvg(svg);
	fb->box.size = sw->box.size;
	box.size = sw->box.size;
	// As if lit from above: the shadow falls a little below the port.
	shadow->box.size = sw->box.size;
	shadow->box.pos = math::Vec(0, sw->box.size.y * 0.1f);
	fb->dirty = true;
}

SvgScrew::SvgScrew() {
	fb = new widget::FramebufferWidget;
	addChild(fb);
	sw = new widget::SvgWidget;
	fb->addChild(sw);
	box.size = math::Vec();
}

void SvgScrew::setSvg(std::shared_ptr<Svg> svg) {
	sw->setSvg(svg);
	fb->box.size = sw->box.size;
	box.size = sw->box.size;
	fb->dirty = true;
}

} // namespace app
} // namespace rack
