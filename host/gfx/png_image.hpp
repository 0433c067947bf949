#pragma once

// PNG files of 8-bit RGBA pixels, rows top first.

#include <cstdint>
#include <string>
#include <vector>

namespace quorbel {
namespace gfx {

// Same bound as the canvas; also keeps a corrupt or hostile PNG header from
// asking for gigabytes when read.
constexpr int kMaxPngDimension = 16384;

struct RgbaImage {
	int width = 0;
	int height = 0;
	std::vector<uint8_t> pixels; // width * height * 4 bytes, straight alpha
};

// Writes 8-bit RGBA, non-interlaced. The pixels are stored as given, so they
// must already be straight (not premultiplied) alpha. On any failure returns
// false with a message naming the file, and leaves no partial file behind.
bool writePng(const std::string& path, int width, int height, const std::vector<uint8_t>& rgbaTopDown,
	std::string* error);

// Reads any PNG libpng understands, converted to 8-bit RGBA.
bool readPng(const std::string& path, RgbaImage* image, std::string* error);

// Converts premultiplied RGBA (what NanoVG's GL back end leaves in the
// framebuffer) to the straight alpha a PNG stores. Fully transparent pixels
// become 0,0,0,0. Returns false, leaving the data untouched, if the size is
// not a whole number of pixels.
bool unpremultiply(std::vector<uint8_t>& rgba);

} // namespace gfx
} // namespace quorbel
