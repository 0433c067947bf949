#pragma once
#include "../widget/OpaqueWidget.hpp"
#include "common.hpp"

namespace rack {
namespace ui {

// One row of a menu; the menu sets its position and gives every row the
// widest row's width.
struct MenuEntry : widget::OpaqueWidget {
	MenuEntry() {
		box.size = math::Vec(0, BND_WIDGET_HEIGHT);
	}
};

} // namespace ui
} // namespace rack
