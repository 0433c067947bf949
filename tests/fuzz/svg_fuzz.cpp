// The SVG parser over arbitrary bytes: parse, walk every shape, path, point
// and gradient stop the image holds, then delete it.
#include "nanosvg.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

void require(bool condition, const char* what) {
	if (!condition) {
		std::fprintf(stderr, "SVG parser: %s\n", what);
		std::abort();
	}
}

// Reading every field makes the address sanitizer check the whole image.
volatile float sink;

void walkPaint(const NSVGpaint& paint) {
	if (paint.type != NSVG_PAINT_LINEAR_GRADIENT && paint.type != NSVG_PAINT_RADIAL_GRADIENT) {
		sink = float(paint.color);
		return;
	}
	const NSVGgradient* g = paint.gradient;
	require(g != nullptr, "a gradient paint has its gradient");
	require(g->nstops >= 1, "a gradient paint has stops");
	float sum = g->fx + g->fy + float(g->spread);
	for (float x : g->xform)
		sum += x;
	float previous = 0.f;
	for (int i = 0; i < g->nstops; i++) {
		const float offset = g->stops[i].offset;
		require(offset >= 0.f && offset <= 1.f, "stop offsets lie in 0..1");
		require(offset >= previous, "stop offsets never decrease");
		previous = offset;
		sum += float(g->stops[i].color);
	}
	sink = sum;
}

void walk(const NSVGimage* image) {
	float sum = image->width + image->height;
	for (const NSVGshape* shape = image->shapes; shape; shape = shape->next) {
		require(std::memchr(shape->id, '\0', sizeof shape->id) != nullptr, "a shape's id is terminated");
		walkPaint(shape->fill);
		walkPaint(shape->stroke);
		sum += shape->opacity + shape->strokeWidth + shape->strokeDashOffset + shape->miterLimit;
		require(shape->strokeDashCount >= 0 && shape->strokeDashCount <= 8, "at most eight dashes");
		for (int i = 0; i < shape->strokeDashCount; i++)
			sum += shape->strokeDashArray[i];
		sum += float(shape->strokeLineJoin + shape->strokeLineCap + shape->fillRule + shape->flags);
		for (float b : shape->bounds)
			sum += b;
		for (const NSVGpath* path = shape->paths; path; path = path->next) {
			require(path->npts >= 4 && (path->npts - 1) % 3 == 0, "a path is a start point and whole cubics");
			for (int i = 0; i < 2 * path->npts; i++)
				sum += path->pts[i];
			if (path->closed) {
				const float* last = path->pts + 2 * (path->npts - 1);
				require(std::memcmp(last, path->pts, 2 * sizeof(float)) == 0, "a closed path ends on its start");
			}
			for (float b : path->bounds)
				sum += b;
		}
	}
	sink = sum;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	// NanoSVG's callers hand it a writable, terminated copy.
	std::vector<char> text(data, data + size);
	text.push_back('\0');
	// Pixels at Rack's resolution, as the panel loads its artwork, then a
	// physical unit, whose conversion every coordinate passes through.
	static const struct {
		const char* units;
		float dpi;
	} readings[] = {{"px", 75.f}, {"mm", 96.f}};
	for (const auto& reading : readings) {
		std::vector<char> copy = text;
		NSVGimage* image = nsvgParse(copy.data(), reading.units, reading.dpi);
		if (image)
			walk(image);
		nsvgDelete(image);
	}
	return 0;
}
