#include "gfx/png_image.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include <sys/stat.h>

#include <png.h>

// libpng reports errors by longjmp. Its simplified API (png_image_*) catches
// them inside libpng's own frames and returns an error flag with a message,
// so no longjmp ever crosses our C++ frames; that is why only that API is
// used here.

namespace quorbel {
namespace gfx {
namespace {

bool fail(std::string* error, const std::string& what, const std::string& path, const std::string& reason) {
	if (error)
		*error = "cannot " + what + " PNG '" + path + "': " + reason;
	return false;
}

struct FileCloser {
	void operator()(FILE* f) const {
		if (f)
			std::fclose(f);
	}
};

bool validDimension(int v) {
	return v >= 1 && v <= kMaxPngDimension;
}

// Only a regular file we were writing is removed; a path naming a device or
// anything else is not ours to delete.
void removePartial(const std::string& path) {
	struct stat st {};
	if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode))
		std::remove(path.c_str());
}

} // namespace

bool writePng(const std::string& path, int width, int height, const std::vector<uint8_t>& rgbaTopDown,
	std::string* error) {
	if (!validDimension(width) || !validDimension(height)) {
		return fail(error, "write", path,
			"size " + std::to_string(width) + "x" + std::to_string(height) + " is outside 1.." +
				std::to_string(kMaxPngDimension));
	}
	const size_t expected = static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
	if (rgbaTopDown.size() != expected) {
		return fail(error, "write", path,
			"pixel buffer has " + std::to_string(rgbaTopDown.size()) + " bytes, expected " + std::to_string(expected) +
				" for " + std::to_string(width) + "x" + std::to_string(height) + " RGBA");
	}

	std::FILE* raw = std::fopen(path.c_str(), "wb");
	if (!raw)
		return fail(error, "write", path, std::strerror(errno));
	std::unique_ptr<std::FILE, FileCloser> file(raw);

	png_image image;
	std::memset(&image, 0, sizeof image);
	image.version = PNG_IMAGE_VERSION;
	image.width = static_cast<png_uint_32>(width);
	image.height = static_cast<png_uint_32>(height);
	image.format = PNG_FORMAT_RGBA;

	std::string reason;
	if (!png_image_write_to_stdio(&image, file.get(), 0, rgbaTopDown.data(), 0, nullptr)) {
		reason = image.message[0] ? image.message : "libpng failed";
	}
	else if (std::fflush(file.get()) != 0 || std::ferror(file.get())) {
		reason = std::strerror(errno);
	}
	// fclose can be where a full disk shows up.
	if (std::fclose(file.release()) != 0 && reason.empty())
		reason = std::strerror(errno);
	if (!reason.empty()) {
		removePartial(path);
		return fail(error, "write", path, reason);
	}
	return true;
}

bool readPng(const std::string& path, RgbaImage* out, std::string* error) {
	if (!out)
		return fail(error, "read", path, "no output image given");

	std::FILE* raw = std::fopen(path.c_str(), "rb");
	if (!raw)
		return fail(error, "read", path, std::strerror(errno));
	std::unique_ptr<std::FILE, FileCloser> file(raw);

	png_image image;
	std::memset(&image, 0, sizeof image);
	image.version = PNG_IMAGE_VERSION;
	if (!png_image_begin_read_from_stdio(&image, file.get())) {
		return fail(error, "read", path, image.message[0] ? image.message : "not a PNG");
	}
	const auto width = image.width;
	const auto height = image.height;
	if (width < 1 || height < 1 || width > static_cast<png_uint_32>(kMaxPngDimension) ||
		height > static_cast<png_uint_32>(kMaxPngDimension)) {
		png_image_free(&image);
		return fail(error, "read", path,
			"size " + std::to_string(width) + "x" + std::to_string(height) + " is outside 1.." +
				std::to_string(kMaxPngDimension));
	}

	image.format = PNG_FORMAT_RGBA;
	std::vector<uint8_t> pixels;
	try {
		pixels.resize(PNG_IMAGE_SIZE(image));
	}
	catch (const std::bad_alloc&) {
		png_image_free(&image);
		return fail(error, "read", path, "out of memory");
	}
	if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
		png_image_free(&image);
		return fail(error, "read", path, image.message[0] ? image.message : "libpng failed");
	}
	out->width = static_cast<int>(width);
	out->height = static_cast<int>(height);
	out->pixels = std::move(pixels);
	return true;
}

bool unpremultiply(std::vector<uint8_t>& rgba) {
	if (rgba.size() % 4 != 0)
		return false;
	for (size_t i = 0; i < rgba.size(); i += 4) {
		const unsigned a = rgba[i + 3];
		if (a == 255)
			continue;
		for (size_t c = 0; c < 3; ++c) {
			if (a == 0) {
				rgba[i + c] = 0;
				continue;
			}
			// Rounded, and clamped because blending can leave a channel
			// slightly above alpha.
			const unsigned v = (rgba[i + c] * 255u + a / 2) / a;
			rgba[i + c] = static_cast<uint8_t>(v > 255 ? 255 : v);
		}
	}
	return true;
}

} // namespace gfx
} // namespace quorbel
