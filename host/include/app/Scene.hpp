#pragma once
#include "../widget/OpaqueWidget.hpp"
#include "common.hpp"

namespace rack {
namespace app {

// The root of the window: the rack's view and, above it, any open menus.
// Menus open where the mouse last was in it.
struct Scene : widget::OpaqueWidget {
	// In the scene's units (window pixels).
	math::Vec mousePos;

	void onHover(const event::Hover& e) override;
	void onDragHover(const event::DragHover& e) override;
};

} // namespace app
} // namespace rack
