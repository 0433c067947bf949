#pragma once
#include "Menu.hpp"
#include "MenuEntry.hpp"

namespace rack {
namespace ui {

// A clickable row: `text` at the left, `rightText` (a shortcut, an arrow to
// a submenu, a check mark) at the right.
struct MenuItem : MenuEntry {
	std::string text;
	std::string rightText;
	bool disabled = false;

	void draw(const DrawArgs& args) override;
	void step() override;
	// Opens the item's submenu, if it has one, and closes any other.
	void onEnter(const event::Enter& e) override;
	// A press and release on the item is a click.
	void onDragDrop(const event::DragDrop& e) override;
	// Runs onAction and closes the whole menu, unless the action un-consumed
	// its event or the item's own submenu is open (a click on "Preset" keeps
	// the submenu it opened).
	void doAction();
	virtual Menu* createChildMenu() {
		return NULL;
	}
};

} // namespace ui
} // namespace rack
