#include <app.hpp>
#include <string.hpp>
#include <window.hpp>

#include <system.hpp>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <vector>

namespace rack {
#if QUORBEL_HOST_RACK >= 2
namespace window {
#endif

#if QUORBEL_HOST_RACK >= 2

void Font::loadFile(const std::string& filename, NVGcontext* vg) {
	this->vg = vg;
	std::ifstream in(filename, std::ios::binary | std::ios::ate);
	if (!in)
		return;
	const std::streamoff size = in.tellg();
	in.seekg(0);
	data.resize(size > 0 ? (size_t)size : 0);
	if (data.empty() || !in.read((char*)data.data(), (std::streamsize)data.size())) {
		data.clear();
		return;
	}
	if (!vg)
		return;
	const std::string name = string::filenameBase(string::filename(filename));
	handle = nvgCreateFontMem(vg, name.c_str(), data.data(), (int)data.size(), 0);
}

#else

// Fonts and images are read here, from regular files only, and handed to
// NanoVG from memory: NanoVG would open any path it is given, and a FIFO
// there would hold the host forever.
void Font::loadFile(const std::string& filename, NVGcontext* vg) {
	this->vg = vg;
	handle = -1;
	std::string data;
	if (!vg || !system::readRegularFile(filename, data) || data.empty())
		return;
	// NanoVG keeps the font's bytes and frees them with free().
	unsigned char* bytes = (unsigned char*)std::malloc(data.size());
	if (!bytes)
		return;
	std::memcpy(bytes, data.data(), data.size());
	handle = nvgCreateFontMem(vg, filename.c_str(), bytes, (int)data.size(), 1);
}

#endif

Font::~Font() {
	// NanoVG frees fonts with its context; there is no call to drop one.
}

void Image::loadFile(const std::string& filename, NVGcontext* vg) {
	this->vg = vg;
	handle = -1;
	std::string data;
	if (!vg || !system::readRegularFile(filename, data) || data.empty())
		return;
	handle = nvgCreateImageMem(vg, NVG_IMAGE_REPEATX | NVG_IMAGE_REPEATY, (unsigned char*)&data[0], (int)data.size());
}

Image::~Image() {
	if (vg && handle > 0)
		nvgDeleteImage(vg, handle);
}

void Svg::loadFile(const std::string& filename) {
	handle = nsvgParseFromFile(filename.c_str(), "px", SVG_DPI);
}

Svg::~Svg() {
	if (handle)
		nsvgDelete(handle);
}

Window::Window() {}

Window::~Window() {}

#if QUORBEL_HOST_RACK >= 2

std::shared_ptr<Svg> Svg::load(const std::string& filename) {
	if (APP && APP->window)
		return APP->window->loadSvg(filename);
	std::shared_ptr<Svg> svg = std::make_shared<Svg>();
	svg->loadFile(filename);
	return svg->handle ? svg : NULL;
}

namespace {

// Rack 2 warns in its log and hands out null; a headless host warns on
// standard error.
template <class T>
std::shared_ptr<T> failed(const char* what, const std::string& filename) {
	std::fprintf(stderr, "[warning] Failed to load %s %s\n", what, filename.c_str());
	return NULL;
}

} // namespace

std::shared_ptr<Font> Window::loadFont(const std::string& filename) {
	auto it = fontCache.find(filename);
	if (it != fontCache.end())
		return it->second;
	std::shared_ptr<Font> font = std::make_shared<Font>();
	// Without a drawing context the font is read but gets no NanoVG id.
	font->loadFile(filename, vg);
	if (font->data.empty())
		font = failed<Font>("font", filename);
	return fontCache[filename] = font;
}

std::shared_ptr<Image> Window::loadImage(const std::string& filename) {
	auto it = imageCache.find(filename);
	if (it != imageCache.end())
		return it->second;
	std::shared_ptr<Image> image = std::make_shared<Image>();
	image->loadFile(filename, vg);
	if (vg && image->handle <= 0)
		image = failed<Image>("image", filename);
	return imageCache[filename] = image;
}

std::shared_ptr<Svg> Window::loadSvg(const std::string& filename) {
	auto it = svgCache.find(filename);
	if (it != svgCache.end())
		return it->second;
	std::shared_ptr<Svg> svg = std::make_shared<Svg>();
	svg->loadFile(filename);
	if (!svg->handle)
		svg = failed<Svg>("SVG", filename);
	return svgCache[filename] = svg;
}

#else

template <class T>
static std::shared_ptr<T> cached(std::map<std::string, std::weak_ptr<T>>& cache, const std::string& filename) {
	auto it = cache.find(filename);
	if (it != cache.end()) {
		std::shared_ptr<T> p = it->second.lock();
		if (p)
			return p;
	}
	return NULL;
}

std::shared_ptr<Font> Window::loadFont(const std::string& filename) {
	std::shared_ptr<Font> font = cached(fontCache, filename);
	if (font)
		return font;
	font = std::make_shared<Font>();
	font->loadFile(filename, vg);
	fontCache[filename] = font;
	return font;
}

std::shared_ptr<Image> Window::loadImage(const std::string& filename) {
	std::shared_ptr<Image> image = cached(imageCache, filename);
	if (image)
		return image;
	image = std::make_shared<Image>();
	image->loadFile(filename, vg);
	imageCache[filename] = image;
	return image;
}

std::shared_ptr<Svg> Window::loadSvg(const std::string& filename) {
	std::shared_ptr<Svg> svg = cached(svgCache, filename);
	if (svg)
		return svg;
	svg = std::make_shared<Svg>();
	svg->loadFile(filename);
	svgCache[filename] = svg;
	return svg;
}

#endif

void Window::clearCaches() {
	fontCache.clear();
	imageCache.clear();
	svgCache.clear();
}

void Window::cursorLock() {
	cursorLocked = true;
	if (cursorLockHook)
		cursorLockHook(true, cursorLockHookData);
}

void Window::cursorUnlock() {
	cursorLocked = false;
	if (cursorLockHook)
		cursorLockHook(false, cursorLockHookData);
}

namespace {

NVGcolor unpackColor(unsigned int c) {
	return nvgRGBA(c & 0xff, (c >> 8) & 0xff, (c >> 16) & 0xff, (c >> 24) & 0xff);
}

// The parser gives gradients as the map from user space into gradient space;
// NanoVG wants the gradient's points in user space, so run the inverse.
bool invertTransform(const float* t, float* inv) {
	double det = (double)t[0] * t[3] - (double)t[2] * t[1];
	if (det > -1e-12 && det < 1e-12)
		return false;
	double invdet = 1.0 / det;
	inv[0] = (float)(t[3] * invdet);
	inv[2] = (float)(-t[2] * invdet);
	inv[4] = (float)(((double)t[2] * t[5] - (double)t[3] * t[4]) * invdet);
	inv[1] = (float)(-t[1] * invdet);
	inv[3] = (float)(t[0] * invdet);
	inv[5] = (float)(((double)t[1] * t[4] - (double)t[0] * t[5]) * invdet);
	return true;
}

void applyTransform(const float* t, float x, float y, float* ox, float* oy) {
	*ox = t[0] * x + t[2] * y + t[4];
	*oy = t[1] * x + t[3] * y + t[5];
}

// A paint from the shape's fill or stroke; false for a paint NanoVG cannot
// show, which then draws nothing.
bool makePaint(NVGcontext* vg, const NSVGpaint& p, float opacity, NVGcolor* color, NVGpaint* paint, bool* isPaint) {
	*isPaint = false;
	if (p.type == NSVG_PAINT_COLOR) {
		*color = unpackColor(p.color);
		color->a *= opacity;
		return true;
	}
	if (p.type != NSVG_PAINT_LINEAR_GRADIENT && p.type != NSVG_PAINT_RADIAL_GRADIENT)
		return false;
	const NSVGgradient* g = p.gradient;
	if (!g || g->nstops < 1)
		return false;
	NVGcolor first = unpackColor(g->stops[0].color);
	NVGcolor last = unpackColor(g->stops[g->nstops - 1].color);
	first.a *= opacity;
	last.a *= opacity;
	float off0 = g->stops[0].offset;
	float off1 = g->stops[g->nstops - 1].offset;
	float inv[6];
	if (!invertTransform(g->xform, inv)) {
		*color = last;
		return true;
	}
	float x0, y0, x1, y1;
	if (p.type == NSVG_PAINT_LINEAR_GRADIENT) {
		// Gradient space runs along y from the start (0) to the end (1);
		// NanoVG's two colours sit at the first and the last stop.
		applyTransform(inv, 0.f, off0, &x0, &y0);
		applyTransform(inv, 0.f, off1, &x1, &y1);
		*paint = nvgLinearGradient(vg, x0, y0, x1, y1, first, last);
	}
	else {
		applyTransform(inv, 0.f, 0.f, &x0, &y0);
		applyTransform(inv, 0.f, 1.f, &x1, &y1);
		float r = std::hypot(x1 - x0, y1 - y0);
		*paint = nvgRadialGradient(vg, x0, y0, r * off0, r * off1, first, last);
	}
	*isPaint = true;
	return true;
}

// Whether (x, y) lies inside the path's control polygon, by the even-odd
// crossing count; enough to tell holes from solids.
bool pointInPath(const NSVGpath* path, float x, float y) {
	bool inside = false;
	for (int i = 0, j = path->npts - 1; i < path->npts; j = i++) {
		float xi = path->pts[i * 2], yi = path->pts[i * 2 + 1];
		float xj = path->pts[j * 2], yj = path->pts[j * 2 + 1];
		if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi)
			inside = !inside;
	}
	return inside;
}

} // namespace

void svgDraw(NVGcontext* vg, NSVGimage* svg) {
	if (!vg || !svg)
		return;
	for (NSVGshape* shape = svg->shapes; shape; shape = shape->next) {
		if (!(shape->flags & NSVG_FLAGS_VISIBLE))
			continue;

		nvgSave(vg);
		nvgBeginPath(vg);
		for (NSVGpath* path = shape->paths; path; path = path->next) {
			if (path->npts < 1)
				continue;
			nvgMoveTo(vg, path->pts[0], path->pts[1]);
			for (int i = 1; i + 2 < path->npts; i += 3) {
				const float* p = &path->pts[i * 2];
				nvgBezierTo(vg, p[0], p[1], p[2], p[3], p[4], p[5]);
			}
			if (path->closed)
				nvgClosePath(vg);

			// NanoVG orients every sub-path as a solid unless told otherwise;
			// a sub-path inside an odd number of the others is a hole.
			int crossings = 0;
			for (NSVGpath* other = shape->paths; other; other = other->next) {
				if (other != path && other->npts >= 3 && pointInPath(other, path->pts[0], path->pts[1]))
					crossings++;
			}
			nvgPathWinding(vg, (crossings % 2) ? NVG_HOLE : NVG_SOLID);
		}

		NVGcolor color;
		NVGpaint paint;
		bool isPaint = false;
		if (shape->fill.type != NSVG_PAINT_NONE &&
			makePaint(vg, shape->fill, shape->opacity, &color, &paint, &isPaint)) {
			if (isPaint)
				nvgFillPaint(vg, paint);
			else
				nvgFillColor(vg, color);
			nvgFill(vg);
		}
		if (shape->stroke.type != NSVG_PAINT_NONE &&
			makePaint(vg, shape->stroke, shape->opacity, &color, &paint, &isPaint)) {
			nvgStrokeWidth(vg, shape->strokeWidth);
			nvgLineCap(vg,
				shape->strokeLineCap == NSVG_CAP_ROUND        ? NVG_ROUND
					: shape->strokeLineCap == NSVG_CAP_SQUARE ? NVG_SQUARE
															  : NVG_BUTT);
			nvgLineJoin(vg,
				shape->strokeLineJoin == NSVG_JOIN_ROUND       ? NVG_ROUND
					: shape->strokeLineJoin == NSVG_JOIN_BEVEL ? NVG_BEVEL
															   : NVG_MITER);
			nvgMiterLimit(vg, shape->miterLimit);
			if (isPaint)
				nvgStrokePaint(vg, paint);
			else
				nvgStrokeColor(vg, color);
			nvgStroke(vg);
		}
		nvgRestore(vg);
	}
}

#if QUORBEL_HOST_RACK >= 2
} // namespace window
#endif
} // namespace rack
