#pragma once
#include "../widget/OpaqueWidget.hpp"
#include "MenuEntry.hpp"
#include "common.hpp"

namespace rack {
namespace ui {

// A column of entries, sized to the widest, kept inside its parent (the
// menu overlay). An entry with a submenu opens it beside itself as a sibling
// menu in the same overlay.
struct Menu : widget::OpaqueWidget {
	Menu* parentMenu = NULL;
	Menu* childMenu = NULL;
	// The entry whose submenu is open.
	MenuEntry* activeEntry = NULL;

	Menu();
	~Menu() override;
	// Replaces the open submenu (deleting it) with `menu`, or closes it.
	void setChildMenu(Menu* menu);
	void step() override;
	void draw(const DrawArgs& args) override;
	void onHoverScroll(const event::HoverScroll& e) override;
};

} // namespace ui
} // namespace rack
