#pragma once
#include "QuorbelControl.hpp"
#include "plugin.hpp"

// An SVG document drawn at its own size, or a rounded rectangle in the
// control's colour when none could be parsed.
struct QuorbelImage : widget::FramebufferWidget {
	NVGcolor colour;
	// The document drawn, or null; `document` holds it, shared with every
	// image that shows the same file.
	NSVGimage* svg;
	int corners;
	std::string file;
	std::shared_ptr<NSVGimage> document;

	QuorbelImage(QuorbelControl control);
	~QuorbelImage() override;
	void draw(const DrawArgs& args) override;

	// The document an image control shows: its file, relative to the plug-in
	// folder unless absolute, or the plug-in's own picture without one.
	static std::string documentPath(const std::string& file);
};
