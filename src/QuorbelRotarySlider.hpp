#pragma once
#include "QuorbelCompat.hpp"
#include "QuorbelControl.hpp"
#include "plugin.hpp"

// The knob of an rslider control: the host knob turns the parameter, this
// draws travel, value sector, cap, pointer and caption.
struct QuorbelRotarySlider : virtual QuorbelKnob, widget::FramebufferWidget {
	NVGcolor outlineColour;
	NVGcolor colour;
	NVGcolor trackerColour;
	NVGcolor textColour;
	std::shared_ptr<Font> font;
	float rangeMax;
	std::string text;
	int fontSize;

	QuorbelRotarySlider(QuorbelControl control, engine::Module* module, int paramId);
	~QuorbelRotarySlider() override;

	void draw(const DrawArgs& args) override;
};
