/*
 * Declares a plain widget for SVG artwork passed to setSvg, with no shadow or port behaviour.
 */
#pragma once
#include "../widget/FramebufferWidget.hpp"
#include "../widget/SvgWidget.hpp"
#include "common.hpp"

namespace rack {
namespace app {

struct SvgScrew : widget::Widget {
	widget::FramebufferWidget* fb;
	widget::SvgWidget* sw;

	SvgScrew();
	void setSvg(std::shared_ptr<Svg> svg);
};

} // namespace app
} // namespace rack
