#pragma once
#include "Widget.hpp"

namespace rack {
namespace widget {

// In Rack this caches its children's drawing in an image until `dirty` is
// set. A headless host draws the children directly every time, which gives
// the same picture.
struct FramebufferWidget : Widget {
	bool dirty = true;
	bool bypass = false;
	float oversample = 1.f;
	bool dirtyOnSubpixelChange = true;

	void step() override;
	void draw(const DrawArgs& args) override;
	virtual void drawFramebuffer();
};

} // namespace widget
} // namespace rack
