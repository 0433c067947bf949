/*
 * Measures a drawing by swapping three of the context's render callbacks for ones that only look
 * at vertices, running one frame, then putting the callbacks back. Each callback cuts the boxes of
 * its shapes to the scissor and merges them into the Extent that `current` points at. That pointer
 * is set only while drawingExtent runs, so the callbacks must not be reached at any other time,
 * and two measurements must not overlap.
 */
#include "drawing_extent.hpp"

#include <algorithm>
#include <cmath>

namespace quorbel::live {

namespace {

// One measurement at a time: the interface thread's.
struct Extent {
	// Inside out when empty: the first box added replaces all four infinities, and x0 <= x1 stays
	// false until then.
	float x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;

	void add(const NVGvertex* v, int n, float sx0, float sy0, float sx1, float sy1) {
		float a0 = INFINITY, b0 = INFINITY, a1 = -INFINITY, b1 = -INFINITY;
		for (int i = 0; i < n; i++) {
			a0 = std::min(a0, v[i].x);
			b0 = std::min(b0, v[i].y);
			a1 = std::max(a1, v[i].x);
			b1 = std::max(b1, v[i].y);
		}
		a0 = std::max(a0, sx0);
		b0 = std::max(b0, sy0);
		a1 = std::min(a1, sx1);
		b1 = std::min(b1, sy1);
		// Nothing is left when n is 0 or the scissor misses the shape: x from 10 to 30 under a
		// scissor from 50 to 80 gives a0 = 50, a1 = 30.
		if (!(a0 <= a1 && b0 <= b1))
			return;
		x0 = std::min(x0, a0);
		y0 = std::min(y0, b0);
		x1 = std::max(x1, a1);
		y1 = std::max(y1, b1);
	}
};
Extent* current = nullptr;

// The box the scissor lets through, in frame units; everything when there
// is none (NanoVG marks that with a negative extent).
void scissorBox(const NVGscissor* s, float& x0, float& y0, float& x1, float& y1) {
	x0 = y0 = -INFINITY;
	x1 = y1 = INFINITY;
	if (!s || s->extent[0] < -0.5f || s->extent[1] < -0.5f)
		return;
	const float* t = s->xform;
	// These are half sizes. Turned a quarter, 40 by 10 gives hx = 10 and hy = 40; at other angles
	// the upright box is larger than the scissor itself.
	const float ex = s->extent[0], ey = s->extent[1];
	// The corners of the rectangle, centred on the transform's origin.
	const float hx = std::fabs(t[0] * ex) + std::fabs(t[2] * ey);
	const float hy = std::fabs(t[1] * ex) + std::fabs(t[3] * ey);
	x0 = t[4] - hx;
	x1 = t[4] + hx;
	y0 = t[5] - hy;
	y1 = t[5] + hy;
}

void addPaths(NVGscissor* scissor, const NVGpath* paths, int npaths) {
	float sx0, sy0, sx1, sy1;
	scissorBox(scissor, sx0, sy0, sx1, sy1);
	for (int i = 0; i < npaths; i++) {
		current->add(paths[i].fill, paths[i].nfill, sx0, sy0, sx1, sy1);
		current->add(paths[i].stroke, paths[i].nstroke, sx0, sy0, sx1, sy1);
	}
}

void fill(void*, NVGpaint*, NVGcompositeOperationState, NVGscissor* scissor, float, const float* bounds,
	const NVGpath* paths, int npaths) {
	addPaths(scissor, paths, npaths);
	// A fill that is not convex is covered by its bounds, fringe aside.
	if (bounds) {
		float sx0, sy0, sx1, sy1;
		scissorBox(scissor, sx0, sy0, sx1, sy1);
		// Two opposite corners are enough, since add() keeps only minima and maxima.
		const NVGvertex corners[2] = {{bounds[0], bounds[1], 0, 0}, {bounds[2], bounds[3], 0, 0}};
		current->add(corners, 2, sx0, sy0, sx1, sy1);
	}
}

void stroke(void*, NVGpaint*, NVGcompositeOperationState, NVGscissor* scissor, float, float, const NVGpath* paths,
	int npaths) {
	addPaths(scissor, paths, npaths);
}

void triangles(void*, NVGpaint*, NVGcompositeOperationState, NVGscissor* scissor, const NVGvertex* verts, int nverts,
	float) {
	float sx0, sy0, sx1, sy1;
	scissorBox(scissor, sx0, sy0, sx1, sy1);
	current->add(verts, nverts, sx0, sy0, sx1, sy1);
}

} // namespace

rack::math::Rect drawingExtent(NVGcontext* vg, float width, float height, float ratio,
	const std::function<void()>& draw) {
	NVGparams* params = nvgInternalParams(vg);
	const NVGparams saved = *params;
	Extent extent;
	current = &extent;
	params->renderFill = fill;
	params->renderStroke = stroke;
	params->renderTriangles = triangles;
	nvgBeginFrame(vg, width, height, ratio);
	draw();
	nvgCancelFrame(vg);
	params->renderFill = saved.renderFill;
	params->renderStroke = saved.renderStroke;
	params->renderTriangles = saved.renderTriangles;
	current = nullptr;
	// Testing x is enough, as add() changes all four sides or none.
	if (!(extent.x0 <= extent.x1))
		return rack::math::Rect();
	return rack::math::Rect(rack::math::Vec(extent.x0, extent.y0),
		rack::math::Vec(extent.x1 - extent.x0, extent.y1 - extent.y0));
}

} // namespace quorbel::live
