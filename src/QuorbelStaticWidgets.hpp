#pragma once
#include "QuorbelCompat.hpp"
#include "QuorbelControl.hpp"
#include "plugin.hpp"

// The panel background in the form control's colour.
struct QuorbelForm : widget::Widget {
	NVGcolor colour;

	~QuorbelForm() override;
	void draw(const DrawArgs& args) override;
};

struct QuorbelLabel : widget::FramebufferWidget {
	std::shared_ptr<Font> font;
	NVGcolor fontColour;
	NVGcolor colour;
	std::string text;
	int fontSize;

	QuorbelLabel(QuorbelControl control);
	~QuorbelLabel() override;
	void draw(const DrawArgs& args) override;
};

struct QuorbelGroupbox : widget::FramebufferWidget {
	NVGcolor colour;
	NVGcolor fontColour;
	NVGcolor outlineColour;
	std::shared_ptr<Font> font;
	std::string text;

	QuorbelGroupbox(QuorbelControl control);
	~QuorbelGroupbox() override;
	void draw(const DrawArgs& args) override;
};
