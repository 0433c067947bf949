#pragma once
// The window's picture, kept from frame to frame in a framebuffer of its own,
// so that a frame draws only what changed and copies the rest to the screen.
// A repaint draws the whole scene again, confined by OpenGL's scissor test to
// each changed rectangle: inside it every pixel comes out exactly as a full
// drawing gives it, whatever overlaps what and in whatever order, and outside
// it nothing is touched. On a software renderer (llvmpipe) a frame's cost is
// the pixels its shapes cover, so a still panel costs one copy.
#include <nanovg.h>

#include <functional>
#include <vector>

struct NVGLUframebuffer;

namespace quorbel::live {

// Framebuffer pixels, rows counted from the top.
struct PixelRect {
	int x = 0, y = 0, w = 0, h = 0;
};

// What a frame drew again of the kept picture.
struct RepaintCounts {
	int whole = 0;   // 1 when all of it
	int rects = 0;   // rectangles drawn again
	long pixels = 0; // in all
};

// The rectangles that cover `rects` in a w x h picture: clipped to it, and
// those that touch merged, so that no pixel is drawn twice. Empty ones go.
std::vector<PixelRect> coverRects(std::vector<PixelRect> rects, int w, int h);

// Two pictures of the window's size: the scene as last shown, and the scene
// standing still (without what moves), from which a part can be put back
// before what moves is drawn over it again.
class RetainedFrame {
public:
	enum Layer { SHOWN, STILL };

	RetainedFrame() = default;
	RetainedFrame(const RetainedFrame&) = delete;
	RetainedFrame& operator=(const RetainedFrame&) = delete;

	// Whether this OpenGL context can keep pictures: framebuffer objects and
	// blits. Asked with the context current.
	static bool supported();

	// Makes both pictures w x h. False when no framebuffer could be made
	// (the caller then draws straight); `fresh` tells that they were made
	// now and hold nothing yet.
	bool prepare(NVGcontext* vg, int w, int h, bool& fresh);
	// Runs `draw` into one picture, which nothing outside `within` changes
	// (all of it when null), then binds the window's framebuffer again.
	void paint(Layer layer, const PixelRect* within, const std::function<void()>& draw);
	// The still picture's pixels of `r` into the shown one.
	void putStill(const PixelRect& r);
	// Copies the shown picture into the window's own framebuffer, which stays
	// bound.
	void show();
	// Frees both. Needs the context current.
	void release();

private:
	void bind(Layer layer);
	NVGLUframebuffer* fbs[2] = {nullptr, nullptr};
	int width = 0, height = 0;
};

} // namespace quorbel::live
