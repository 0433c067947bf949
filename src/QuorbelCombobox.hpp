#pragma once
#include "QuorbelCompat.hpp"
#include "QuorbelControl.hpp"
#include "plugin.hpp"

// A box showing one of its items; each press steps the parameter to the next
// whole value, from the maximum back to the minimum.
struct QuorbelCombobox : virtual QuorbelSwitch {
	std::shared_ptr<Font> font;
	NVGcolor colour;
	NVGcolor fontColour;
	std::vector<std::string> items;

	QuorbelCombobox(QuorbelControl control, engine::Module* module, int paramId);
	void draw(const DrawArgs& args) override;
	~QuorbelCombobox() override;

	// The item shown for a value, as quorbelComboboxItemIndex gives it.
	int itemIndex(float value) const;
};
