#pragma once
#include "../widget/TransparentWidget.hpp"
#include "common.hpp"

namespace rack {
namespace app {

// The soft dark disc under a port, fading out to its box's half width.
struct CircularShadow : widget::TransparentWidget {
	float blurRadius;
	float opacity;

	CircularShadow();
	void draw(const DrawArgs& args) override;
};

} // namespace app
} // namespace rack
