/*
 * Declares a port widget drawn from SVG artwork, keeping pointers to the framebuffer, shadow and
 * artwork widgets it works with.
 */
#pragma once
#include "../widget/FramebufferWidget.hpp"
#include "../widget/SvgWidget.hpp"
#include "CircularShadow.hpp"
#include "PortWidget.hpp"

namespace rack {
namespace app {

struct SvgPort : PortWidget {
	widget::FramebufferWidget* fb;
	CircularShadow* shadow;
	widget::SvgWidget* sw;

	SvgPort();
	void setSvg(std::shared_ptr<Svg> svg);
};

} // namespace app
} // namespace rack
