#pragma once
#include "MenuEntry.hpp"

namespace rack {
namespace ui {

// A row of text that does nothing when clicked.
struct MenuLabel : MenuEntry {
	std::string text;

	void draw(const DrawArgs& args) override;
	void step() override;
};

} // namespace ui
} // namespace rack
