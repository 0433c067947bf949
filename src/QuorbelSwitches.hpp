#pragma once
#include "QuorbelCompat.hpp"
#include "QuorbelControl.hpp"
#include "plugin.hpp"

// Latching two-state switches: a bevelled box whose text follows the state,
// and a square with a fixed text beside it.
struct QuorbelButton : virtual QuorbelSwitch, widget::FramebufferWidget {
	std::shared_ptr<Font> font;
	NVGcolor colour1;
	NVGcolor colour0;
	NVGcolor fontColour;
	std::string text[2];
	// How many of the two texts the description gave; a state without one
	// shows no text.
	int textCount;

	QuorbelButton(QuorbelControl control, engine::Module* module, int paramId);
	~QuorbelButton() override;

	void draw(const DrawArgs& args) override;
};

struct QuorbelCheckbox : virtual QuorbelSwitch, widget::FramebufferWidget {
	std::shared_ptr<Font> font;
	NVGcolor colour1;
	NVGcolor colour0;
	NVGcolor fontColour;
	std::string text;

	QuorbelCheckbox(QuorbelControl control, engine::Module* module, int paramId);
	~QuorbelCheckbox() override;

	void draw(const DrawArgs& args) override;
};
