#include "QuorbelImage.hpp"

#include "QuorbelImageDocuments.hpp"

#include <cmath>
#include <cstdio>

QuorbelImage::QuorbelImage(QuorbelControl control) : svg(NULL) {
	box.size = Vec((float)control.bounds[2], (float)control.bounds[3]);
	box.pos = Vec((float)control.bounds[0], (float)control.bounds[1]);
	file = control.file;
	corners = control.corners;
	colour = control.colour;
	document = QuorbelImageDocuments::share(documentPath(file));
	svg = document.get();
	std::fwrite(file.data(), 1, file.size(), stdout);
}

QuorbelImage::~QuorbelImage() {}

std::string QuorbelImage::documentPath(const std::string& file) {
	if (file.empty())
		return asset::plugin(pluginInstance, "res/choice.svg");
	if (file[0] == '/')
		return file;
	return asset::plugin(pluginInstance, file);
}

namespace {

NVGcolor unpack(unsigned int c) {
	return nvgRGBA(c & 0xff, (c >> 8) & 0xff, (c >> 16) & 0xff, (c >> 24) & 0xff);
}

bool isGradientType(const NSVGpaint& p) {
	return p.type == NSVG_PAINT_LINEAR_GRADIENT || p.type == NSVG_PAINT_RADIAL_GRADIENT;
}

// The packed colour; a gradient paint holds a pointer in its place, so one
// without stops shows nothing rather than the pointer's bits.
NVGcolor paintColour(const NSVGpaint& p) {
	return isGradientType(p) ? nvgRGBA(0, 0, 0, 0) : unpack(p.color);
}

bool isGradient(const NSVGpaint& p) {
	return isGradientType(p) && p.gradient && p.gradient->nstops > 0;
}

// NanoVG gradients have two colours: the first stop's and the last stop's,
// placed where those stops lie. The document's gradient transform maps user
// space into gradient space (linear: along y from 0 to 1; radial: unit
// circle), so its inverse gives the points in user space.
NVGpaint gradientPaint(NVGcontext* vg, const NSVGpaint& p) {
	const NSVGgradient* g = p.gradient;
	const float* t = g->xform;
	NVGcolor first = unpack(g->stops[0].color);
	NVGcolor last = unpack(g->stops[g->nstops - 1].color);
	double det = (double)t[0] * t[3] - (double)t[2] * t[1];
	if (det > -1e-12 && det < 1e-12)
		return nvgLinearGradient(vg, 0, 0, 0, 1, last, last);
	double inv[6];
	inv[0] = t[3] / det;
	inv[2] = -t[2] / det;
	inv[4] = ((double)t[2] * t[5] - (double)t[3] * t[4]) / det;
	inv[1] = -t[1] / det;
	inv[3] = t[0] / det;
	inv[5] = ((double)t[1] * t[4] - (double)t[0] * t[5]) / det;
	float o0 = g->stops[0].offset;
	float o1 = g->stops[g->nstops - 1].offset;
	if (p.type == NSVG_PAINT_LINEAR_GRADIENT) {
		float sx = (float)(inv[2] * o0 + inv[4]);
		float sy = (float)(inv[3] * o0 + inv[5]);
		float ex = (float)(inv[2] * o1 + inv[4]);
		float ey = (float)(inv[3] * o1 + inv[5]);
		return nvgLinearGradient(vg, sx, sy, ex, ey, first, last);
	}
	float cx = (float)inv[4];
	float cy = (float)inv[5];
	float r = (float)std::sqrt(inv[2] * inv[2] + inv[3] * inv[3]);
	return nvgRadialGradient(vg, cx, cy, r * o0, r * o1, first, last);
}

} // namespace

void QuorbelImage::draw(const DrawArgs& args) {
	NVGcontext* vg = args.vg;
	if (!svg) {
		nvgBeginPath(vg);
		nvgRoundedRect(vg, 0, 0, box.size.x, box.size.y, (float)corners);
		nvgFillColor(vg, colour);
		nvgFill(vg);
		return;
	}

	nvgStrokeColor(vg, nvgRGBA(0, 0, 0, 255));
	for (NSVGshape* shape = svg->shapes; shape; shape = shape->next) {
		if (!(shape->flags & NSVG_FLAGS_VISIBLE))
			continue;
		if (isGradient(shape->fill))
			nvgFillPaint(vg, gradientPaint(vg, shape->fill));
		else
			nvgFillColor(vg, paintColour(shape->fill));
		if (isGradient(shape->stroke))
			nvgStrokePaint(vg, gradientPaint(vg, shape->stroke));
		else
			nvgStrokeColor(vg, paintColour(shape->stroke));
		nvgStrokeWidth(vg, shape->strokeWidth);
		for (NSVGpath* path = shape->paths; path; path = path->next) {
			if (path->npts < 1)
				continue;
			nvgBeginPath(vg);
			nvgMoveTo(vg, path->pts[0], path->pts[1]);
			// Only whole segments: a short array never reads past its end.
			for (int i = 0; i < path->npts - 1 && i + 3 < path->npts; i += 3) {
				const float* p = &path->pts[2 * i + 2];
				nvgBezierTo(vg, p[0], p[1], p[2], p[3], p[4], p[5]);
			}
			if (path->closed)
				nvgLineTo(vg, path->pts[0], path->pts[1]);
			if (shape->fill.type != NSVG_PAINT_NONE)
				nvgFill(vg);
			if (shape->stroke.type != NSVG_PAINT_NONE)
				nvgStroke(vg);
		}
	}
}
