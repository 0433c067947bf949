#include "gfx/offscreen.hpp"

#include <cmath>
#include <cstring>
#include <new>

#include <GL/osmesa.h>

#include "gfx/framebuffers.hpp"
#include "gfx/nanovg_gl2.hpp"
#include "gfx/png_image.hpp"

namespace quorbel {
namespace gfx {
namespace {

void setError(std::string* error, std::string message) {
	if (error)
		*error = std::move(message);
}

std::string sizeText(int width, int height) {
	return std::to_string(width) + "x" + std::to_string(height);
}

bool checkSize(int width, int height, std::string* error) {
	if (width < 1 || height < 1 || width > OffscreenCanvas::kMaxDimension || height > OffscreenCanvas::kMaxDimension) {
		setError(error,
			"offscreen canvas: size " + sizeText(width, height) + " is outside 1.." +
				std::to_string(OffscreenCanvas::kMaxDimension));
		return false;
	}
	return true;
}

// Allocation of up to 1 GiB can fail on a small machine; that is bad input,
// not a reason to abort.
bool allocate(std::vector<uint8_t>& buffer, int width, int height, std::string* error) {
	try {
		buffer.assign(static_cast<size_t>(width) * static_cast<size_t>(height) * 4, 0);
	}
	catch (const std::bad_alloc&) {
		setError(error, "offscreen canvas: out of memory for a " + sizeText(width, height) + " buffer");
		return false;
	}
	return true;
}

} // namespace

std::unique_ptr<OffscreenCanvas> OffscreenCanvas::create(int width, int height, std::string* error) {
	if (!checkSize(width, height, error))
		return nullptr;

	std::unique_ptr<OffscreenCanvas> canvas(new OffscreenCanvas());
	if (!allocate(canvas->buffer_, width, height, error))
		return nullptr;

	// NanoVG's GL2 back end needs a stencil buffer for fills; depth is not
	// used by NanoVG but is cheap to have.
	canvas->osmesa_ = OSMesaCreateContextExt(OSMESA_RGBA, 24, 8, 0, nullptr);
	if (!canvas->osmesa_) {
		setError(error,
			"offscreen canvas: OSMesaCreateContextExt failed (is Mesa's "
			"software renderer available?)");
		return nullptr;
	}
	if (!canvas->bindBuffer(canvas->buffer_, width, height)) {
		GLint maxWidth = 0, maxHeight = 0;
		OSMesaGetIntegerv(OSMESA_MAX_WIDTH, &maxWidth);
		OSMesaGetIntegerv(OSMESA_MAX_HEIGHT, &maxHeight);
		setError(error,
			"offscreen canvas: OSMesaMakeCurrent failed for " + sizeText(width, height) + " (OSMesa limit " +
				sizeText(maxWidth, maxHeight) + ")");
		return nullptr;
	}
	canvas->width_ = width;
	canvas->height_ = height;

	// As Rack creates its context: with stencil strokes, a line stroked
	// without a fill would show a one-pixel gap along its middle.
	canvas->vg_ = nvgCreateGL2(NVG_ANTIALIAS);
	if (!canvas->vg_) {
		setError(error,
			"offscreen canvas: nvgCreateGL2 failed (OpenGL 2 shaders "
			"could not be built on this OSMesa)");
		return nullptr;
	}
	return canvas;
}

OffscreenCanvas::~OffscreenCanvas() {
	if (!osmesa_)
		return;
	// The NanoVG context owns GL objects of this context, so it has to be
	// current while they are deleted, whichever canvas was used last.
	if (vg_ && makeCurrent()) {
		releaseFramebuffers(vg_);
		nvgDeleteGL2(vg_);
	}
	if (OSMesaGetCurrentContext() == osmesa_)
		OSMesaMakeCurrent(nullptr, nullptr, 0, 0, 0);
	OSMesaDestroyContext(osmesa_);
}

bool OffscreenCanvas::bindBuffer(std::vector<uint8_t>& buffer, int width, int height) {
	return OSMesaMakeCurrent(osmesa_, buffer.data(), GL_UNSIGNED_BYTE, width, height) == GL_TRUE;
}

bool OffscreenCanvas::makeCurrent(std::string* error) {
	if (!bindBuffer(buffer_, width_, height_)) {
		setError(error, "offscreen canvas: OSMesaMakeCurrent failed");
		return false;
	}
	return true;
}

bool OffscreenCanvas::beginFrame(float pixelRatio, std::string* error) {
	if (inFrame_) {
		setError(error, "offscreen canvas: beginFrame called twice without endFrame");
		return false;
	}
	if (!std::isfinite(pixelRatio) || pixelRatio <= 0.0f) {
		setError(error, "offscreen canvas: pixel ratio must be a positive number, got " + std::to_string(pixelRatio));
		return false;
	}
	if (!makeCurrent(error))
		return false;
	glViewport(0, 0, width_, height_);
	glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
	glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
	nvgBeginFrame(vg_, static_cast<float>(width_) / pixelRatio, static_cast<float>(height_) / pixelRatio, pixelRatio);
	inFrame_ = true;
	return true;
}

bool OffscreenCanvas::endFrame(std::string* error) {
	if (!inFrame_) {
		setError(error, "offscreen canvas: endFrame called without beginFrame");
		return false;
	}
	inFrame_ = false;
	if (!makeCurrent(error)) {
		nvgCancelFrame(vg_);
		return false;
	}
	nvgEndFrame(vg_);
	return true;
}

bool OffscreenCanvas::resize(int width, int height, std::string* error) {
	if (inFrame_) {
		setError(error, "offscreen canvas: cannot resize inside a frame");
		return false;
	}
	if (!checkSize(width, height, error))
		return false;
	if (width == width_ && height == height_)
		return true;

	std::vector<uint8_t> next;
	if (!allocate(next, width, height, error))
		return false;
	if (!bindBuffer(next, width, height)) {
		makeCurrent();
		setError(error, "offscreen canvas: OSMesaMakeCurrent failed for " + sizeText(width, height));
		return false;
	}
	buffer_.swap(next);
	width_ = width;
	height_ = height;
	return true;
}

std::vector<uint8_t> OffscreenCanvas::readPixels(std::string* error) {
	if (inFrame_) {
		setError(error, "offscreen canvas: readPixels called inside a frame");
		return {};
	}
	if (!makeCurrent(error))
		return {};
	// Mesa renders into its own surface and copies into our buffer only when
	// the context is flushed, so without glFinish the buffer may be stale.
	glFinish();

	// OSMesa's buffer has the bottom row first (GL's convention).
	const size_t rowBytes = static_cast<size_t>(width_) * 4;
	std::vector<uint8_t> pixels(buffer_.size());
	for (int y = 0; y < height_; ++y) {
		std::memcpy(pixels.data() + static_cast<size_t>(y) * rowBytes,
			buffer_.data() + static_cast<size_t>(height_ - 1 - y) * rowBytes, rowBytes);
	}
	return pixels;
}

bool OffscreenCanvas::savePng(const std::string& path, std::string* error) {
	std::vector<uint8_t> pixels = readPixels(error);
	if (pixels.empty())
		return false;
	unpremultiply(pixels);
	return writePng(path, width_, height_, pixels, error);
}

} // namespace gfx
} // namespace quorbel
