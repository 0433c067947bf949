#pragma once
#include "../widget/OpaqueWidget.hpp"
#include "common.hpp"

namespace rack {
namespace ui {

// Covers the whole scene while a menu is open: a click beside the menu, or
// Escape, closes it, and nothing under it sees the mouse meanwhile.
struct MenuOverlay : widget::OpaqueWidget {
	void step() override;
	void onButton(const event::Button& e) override;
	void onHoverKey(const event::HoverKey& e) override;
	// Closes the menu.
	void onAction(const event::Action& e) override;
};

} // namespace ui
} // namespace rack
