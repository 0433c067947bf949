#pragma once
#include "MenuEntry.hpp"

namespace rack {
namespace ui {

struct MenuSeparator : MenuEntry {
	MenuSeparator();
	void draw(const DrawArgs& args) override;
};

} // namespace ui
} // namespace rack
