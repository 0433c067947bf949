#pragma once
#include "../window.hpp"
#include "Widget.hpp"

namespace rack {
namespace widget {

struct SvgWidget : Widget {
	std::shared_ptr<Svg> svg;

	SvgWidget();
	// Sizes the box to the document, or to 0 x 0 without one.
	void wrap();
	void setSvg(std::shared_ptr<Svg> svg);
	void draw(const DrawArgs& args) override;
};

} // namespace widget
} // namespace rack
