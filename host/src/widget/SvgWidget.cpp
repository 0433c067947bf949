/*
 * Draws an SVG at the widget's origin and takes the widget's size from it; without a parsed image
 * the size is zero and nothing is drawn.
 */
#include <widget/SvgWidget.hpp>

namespace rack {
namespace widget {

SvgWidget::SvgWidget() {
	box.size = math::Vec();
}

void SvgWidget::wrap() {
	if (svg && svg->handle)
		box.size = math::Vec(svg->handle->width, svg->handle->height);
	else
		box.size = math::Vec();
}

void SvgWidget::setSvg(std::shared_ptr<Svg> svg) {
	this->svg = svg;
	wrap();
}

void SvgWidget::draw(const DrawArgs& args) {
	if (svg && svg->handle)
		svgDraw(args.vg, svg->handle);
}

} // namespace widget
} // namespace rack
