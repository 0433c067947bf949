#pragma once
#include <map>

#include <nanovg.h>

#include "common.hpp"
#include "math.hpp"
#include "nanosvg.h"

struct NVGLUframebuffer;

namespace rack {

static const float SVG_DPI = 75.f;
static const float MM_PER_IN = 25.4f;

inline float in2px(float in) {
	return in * SVG_DPI;
}
inline float mm2px(float mm) {
	return mm * (SVG_DPI / MM_PER_IN);
}

#if QUORBEL_HOST_RACK >= 2
// Rack 2 keeps its window, fonts, images and artwork in rack::window; plug-ins
// still name them unqualified after `using namespace rack`.
namespace window {
#endif

struct Font {
	NVGcontext* vg = NULL;
	// NanoVG's font id, or -1 when the font could not be loaded.
	int handle = -1;
#if QUORBEL_HOST_RACK >= 2
	// The file's bytes, which NanoVG reads from for the font's lifetime.
	std::vector<uint8_t> data;
#endif

	void loadFile(const std::string& filename, NVGcontext* vg);
	~Font();
};

struct Image {
	NVGcontext* vg = NULL;
	int handle = -1;

	void loadFile(const std::string& filename, NVGcontext* vg);
	~Image();
};

struct Svg {
	// Null when the document could not be parsed.
	NSVGimage* handle = NULL;

	void loadFile(const std::string& filename);
	~Svg();
#if QUORBEL_HOST_RACK >= 2
	// The document, parsed once per path for good; null, with a warning,
	// when it cannot be read.
	static std::shared_ptr<Svg> load(const std::string& filename);
#endif
};

// Draws a parsed document into the current NanoVG frame.
void svgDraw(NVGcontext* vg, NSVGimage* svg);

// What a FramebufferWidget needs of OpenGL to cache its drawing: NanoVG's
// framebuffer helpers, and a way to set up and put back the viewport around
// drawing into one. Whatever made the OpenGL context gives them; a host
// without one leaves them null, and framebuffer widgets then draw their
// children straight into each frame.
struct FramebufferFunctions {
	NVGLUframebuffer* (*create)(NVGcontext* vg, int w, int h, int imageFlags) = NULL;
	// NULL binds the window's own framebuffer again.
	void (*bind)(NVGLUframebuffer* fb) = NULL;
	void (*destroy)(NVGLUframebuffer* fb) = NULL;
	int (*image)(NVGLUframebuffer* fb) = NULL;
	// Saves the viewport, makes it w x h and clears colour and stencil to 0.
	void (*begin)(int w, int h) = NULL;
	// Puts the saved viewport back.
	void (*end)() = NULL;

	bool available() const {
		return create && bind && destroy && image && begin && end;
	}
};

struct Window {
	NVGcontext* vg = NULL;
	NVGcontext* fbVg = NULL;
	float pixelRatio = 1.f;
	std::shared_ptr<Font> uiFont;
	FramebufferFunctions framebuffers;

	Window();
	~Window();

#if QUORBEL_HOST_RACK >= 2
	// Each loader keeps one handle per path for good. A font or document
	// that cannot be read gives null, and a warning on standard error.
#else
	// Each loader shares one handle per path while anybody holds it.
#endif
	std::shared_ptr<Font> loadFont(const std::string& filename);
	std::shared_ptr<Image> loadImage(const std::string& filename);
	std::shared_ptr<Svg> loadSvg(const std::string& filename);

	// Drops every cached handle, for a host that changes NanoVG contexts.
	void clearCaches();

	// Rack hides and pins the cursor while a knob is dragged. A windowed host
	// installs the hook that does it; headless hosts only track the state.
	void cursorLock();
	void cursorUnlock();
	bool isCursorLocked() const {
		return cursorLocked;
	}
	void (*cursorLockHook)(bool locked, void* data) = NULL;
	void* cursorLockHookData = NULL;
	// Modifier keys (event::MOD_*) currently held.
	int getMods() const {
		return mods;
	}
	int mods = 0;

private:
	bool cursorLocked = false;
#if QUORBEL_HOST_RACK >= 2
	std::map<std::string, std::shared_ptr<Font>> fontCache;
	std::map<std::string, std::shared_ptr<Image>> imageCache;
	std::map<std::string, std::shared_ptr<Svg>> svgCache;
#else
	std::map<std::string, std::weak_ptr<Font>> fontCache;
	std::map<std::string, std::weak_ptr<Image>> imageCache;
	std::map<std::string, std::weak_ptr<Svg>> svgCache;
#endif
};

#if QUORBEL_HOST_RACK >= 2
} // namespace window
using namespace window;
#endif

} // namespace rack
