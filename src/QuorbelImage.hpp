#pragma once
#include "QuorbelControl.hpp"
#include "plugin.hpp"

// An SVG document drawn at its own size, or a rounded rectangle in the
// control's colour when none could be parsed.
struct QuorbelImage : widget::FramebufferWidget {
	NVGcolor colour;
	NSVGimage* svg;
	int corners;
	std::string file;

	QuorbelImage(QuorbelControl control);
	~QuorbelImage() override;
	void draw(const DrawArgs& args) override;

	// The document an image control shows: its file, relative to the plug-in
	// folder unless absolute, or the plug-in's own picture without one.
	static std::string documentPath(const std::string& file);
};
