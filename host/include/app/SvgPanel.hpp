#pragma once
#include "../widget/FramebufferWidget.hpp"
#include "../widget/SvgWidget.hpp"
#include "../widget/TransparentWidget.hpp"
#include "common.hpp"

namespace rack {
namespace app {

struct PanelBorder : widget::TransparentWidget {
	void draw(const DrawArgs& args) override;
};

struct SvgPanel : widget::FramebufferWidget {
	void step() override;
	// Shows the artwork at a size rounded to the rack grid.
	void setBackground(std::shared_ptr<Svg> svg);
};

} // namespace app
} // namespace rack
