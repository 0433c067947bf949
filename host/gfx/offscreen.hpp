#pragma once

// Offscreen NanoVG rendering through OSMesa, for drawing panels without a
// window or a GPU.
//
// Drawing and reading back:
//
//     std::string error;
//     auto canvas = OffscreenCanvas::create(w, h, &error);   // nullptr on failure
//     canvas->beginFrame(1.0f, &error);   // clears to transparent black
//     NVGcontext* vg = canvas->vg();
//     nvgBeginPath(vg); nvgRect(vg, 0, 0, 10, 10);
//     nvgFillColor(vg, nvgRGBA(255, 0, 0, 128)); nvgFill(vg);
//     canvas->endFrame(&error);           // NanoVG renders here
//     std::vector<uint8_t> px = canvas->readPixels(&error);
//
// px holds width() * height() pixels of 4 bytes R, G, B, A, row 0 at the top
// (y grows downwards, as in NanoVG's coordinates), alpha premultiplied: the
// half-transparent red above reads back as about (128, 0, 0, 128). Call
// unpremultiply() (png_image.hpp) for straight alpha, (255, 0, 0, 128);
// savePng() does that before writing. Pixels are only valid after endFrame.
//
// Fonts and images loaded into vg() belong to the canvas and survive frames
// and resize(). Some nvg calls go to OpenGL at once rather than at endFrame:
// the image calls (nvgCreateImage*, nvgUpdateImage, nvgDeleteImage) and
// nvgText, which uploads new glyphs as it goes. They reach whichever OSMesa
// context is current, so a frame must be drawn without touching another
// canvas between its beginFrame and endFrame, and images made outside a
// frame need makeCurrent() first if another canvas was used since.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "nanovg.h"

struct osmesa_context;

namespace quorbel {
namespace gfx {

// One OSMesa context with its own RGBA buffer and a NanoVG GL2 context on it.
//
// OSMesa binds a context to the calling thread, so a canvas must be used from
// the thread that created it. Several canvases may coexist; each member
// function below that touches GL makes its own context current first, so only
// the direct nvg calls described above depend on which one is.
class OffscreenCanvas {
public:
	// Largest width or height accepted; OSMesa's own limit may be lower, in
	// which case creation fails with a message saying so.
	static constexpr int kMaxDimension = 16384;

	// Returns nullptr and a message in *error (when error is non-null) if the
	// size is out of range or OSMesa or NanoVG cannot be set up.
	static std::unique_ptr<OffscreenCanvas> create(int width, int height, std::string* error);

	~OffscreenCanvas();
	OffscreenCanvas(const OffscreenCanvas&) = delete;
	OffscreenCanvas& operator=(const OffscreenCanvas&) = delete;

	NVGcontext* vg() const {
		return vg_;
	}
	int width() const {
		return width_;
	}
	int height() const {
		return height_;
	}
	bool inFrame() const {
		return inFrame_;
	}

	// Binds this canvas's context to the calling thread, for nvg image calls
	// made outside a frame.
	bool makeCurrent(std::string* error = nullptr);

	// Clears the whole buffer to transparent black and starts a NanoVG frame
	// whose coordinate space is width/pixelRatio by height/pixelRatio.
	bool beginFrame(float pixelRatio = 1.0f, std::string* error = nullptr);
	bool endFrame(std::string* error = nullptr);

	// Gives the canvas a new buffer size; the NanoVG context (fonts, images)
	// survives. On failure the canvas keeps its previous size.
	bool resize(int width, int height, std::string* error = nullptr);

	// Rows top first, 4 bytes per pixel, alpha premultiplied as NanoVG left
	// it. Empty (with a message) when called inside a frame.
	std::vector<uint8_t> readPixels(std::string* error = nullptr);

	// readPixels, un-premultiplied, written as a PNG.
	bool savePng(const std::string& path, std::string* error = nullptr);

private:
	OffscreenCanvas() = default;
	bool bindBuffer(std::vector<uint8_t>& buffer, int width, int height);

	osmesa_context* osmesa_ = nullptr;
	NVGcontext* vg_ = nullptr;
	std::vector<uint8_t> buffer_;
	int width_ = 0;
	int height_ = 0;
	bool inFrame_ = false;
};

} // namespace gfx
} // namespace quorbel
