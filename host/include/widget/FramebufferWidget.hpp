#pragma once
#include "Widget.hpp"

namespace rack {
namespace widget {

// Caches the drawing of its children in an offscreen image, drawn again only
// when `dirty` is set, when the zoom or the screen's pixel ratio changes, or
// (with dirtyOnSubpixelChange) when the widget moves by a fraction of a
// pixel.
// The image is drawn in the step after a frame asks for it, outside the
// frame; the frame that finds it missing or out of date draws the children
// straight instead. Without OpenGL (see FramebufferFunctions) that is every
// frame.
struct FramebufferWidget : Widget {
	bool dirty = true;
	bool bypass = false;
	// Image pixels per screen pixel.
	float oversample = 1.f;
	bool dirtyOnSubpixelChange = true;

	NVGLUframebuffer* fb = NULL;
	// Where the image lies, in the frame's units, from the whole-unit part
	// of the widget's position on screen.
	math::Rect fbBox;
	// The zoom and the sub-unit part of the position it was drawn at.
	math::Vec fbScale;
	math::Vec fbOffset;

	~FramebufferWidget() override;
	void step() override;
	void draw(const DrawArgs& args) override;
	// Draws the children into the bound framebuffer, in a NanoVG frame
	// already set up at the widget's zoom and offset.
	virtual void drawFramebuffer();
	// The image's NanoVG handle, or -1 without one.
	int getImageHandle();

private:
	bool render();
	void release();

	// The zoom and position of the last frame that drew the widget.
	bool drawn = false;
	math::Vec scale;
	math::Vec offset;
	// The image's size in pixels, and how to free it after its window has
	// gone.
	int fbWidth = 0;
	int fbHeight = 0;
	float fbPixelRatio = 0.f;
	void (*fbDestroy)(NVGLUframebuffer* fb) = NULL;
};

} // namespace widget
} // namespace rack
