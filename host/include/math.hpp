/*
 * Provides the scalar helpers and the 2D geometry that positions and sizes are expressed in. A
 * Rect is a top-left corner plus a size, with y growing downwards, and its right and bottom edges
 * are computed from these. The operations on Vec and Rect return new values and leave their
 * operands alone, so calls can be chained.
 */
#pragma once
#include "common.hpp"

#include <algorithm>
#include <limits>

namespace rack {
namespace math {

inline int clamp(int x, int a, int b) {
	// The lower bound is applied last, so with a above b the result is a.
	return std::max(std::min(x, b), a);
}
inline float clamp(float x, float a = 0.f, float b = 1.f) {
	// fmin and fmax pass over a NaN operand, so a NaN x comes out as b when the bounds are in
	// order.
	return std::fmax(std::fmin(x, b), a);
}
inline float clampSafe(float x, float a = 0.f, float b = 1.f) {
	// Accepts the bounds in either order, which nudge needs when its upper limit falls below its
	// lower one.
	return (a <= b) ? clamp(x, a, b) : clamp(x, b, a);
}
inline float rescale(float x, float xMin, float xMax, float yMin, float yMax) {
	// Does not clamp: from 0..10 to -1..1, 5 gives 0 and 15 gives 2. xMin and xMax must differ, or
	// it divides by zero.
	return yMin + (x - xMin) / (xMax - xMin) * (yMax - yMin);
}
inline float crossfade(float a, float b, float p) {
	return a + (b - a) * p;
}
inline bool isNear(float a, float b, float epsilon = 1e-6f) {
	return std::fabs(a - b) <= epsilon;
}

struct Vec {
	float x = 0.f;
	float y = 0.f;

	Vec() {}
	// Not explicit, so a lone float converts to a Vec with both coordinates equal.
	Vec(float xy) : x(xy), y(xy) {}
	Vec(float x, float y) : x(x), y(y) {}

	Vec neg() const { return Vec(-x, -y); }
	Vec plus(Vec b) const { return Vec(x + b.x, y + b.y); }
	Vec minus(Vec b) const { return Vec(x - b.x, y - b.y); }
	Vec mult(float s) const { return Vec(x * s, y * s); }
	Vec mult(Vec b) const { return Vec(x * b.x, y * b.y); }
	Vec div(float s) const { return Vec(x / s, y / s); }
	Vec div(Vec b) const { return Vec(x / b.x, y / b.y); }
	float dot(Vec b) const { return x * b.x + y * b.y; }
	float norm() const { return std::hypot(x, y); }
	float square() const { return x * x + y * y; }
	Vec round() const { return Vec(std::round(x), std::round(y)); }
	Vec floor() const { return Vec(std::floor(x), std::floor(y)); }
	Vec ceil() const { return Vec(std::ceil(x), std::ceil(y)); }
	bool isEqual(Vec b) const { return x == b.x && y == b.y; }
	bool isZero() const { return x == 0.f && y == 0.f; }
	bool isFinite() const { return std::isfinite(x) && std::isfinite(y); }
	// Defined after Rect, whose members it needs.
	Vec clamp(struct Rect bound) const;
};

struct Rect {
	Vec pos;
	Vec size;

	Rect() {}
	Rect(Vec pos, Vec size) : pos(pos), size(size) {}
	Rect(float posX, float posY, float sizeX, float sizeY) : pos(posX, posY), size(sizeX, sizeY) {}

	static Rect fromMinMax(Vec a, Vec b) { return Rect(a, b.minus(a)); }

	// Inclusive of the top-left edge, exclusive of the bottom-right one.
	bool isContaining(Vec v) const {
		// The infinite case is tested apart because a position of -INFINITY plus an infinite size
		// is NaN, which would fail the comparison.
		return (pos.x <= v.x) && (size.x == INFINITY || v.x < pos.x + size.x) && (pos.y <= v.y) &&
			(size.y == INFINITY || v.y < pos.y + size.y);
	}
	bool isIntersecting(Rect r) const {
		// Strict comparisons: rects that merely share an edge do not intersect.
		return (r.pos.x + r.size.x > pos.x) && (r.pos.x < pos.x + size.x) && (r.pos.y + r.size.y > pos.y) &&
			(r.pos.y < pos.y + size.y);
	}
	bool isEqual(Rect r) const { return pos.isEqual(r.pos) && size.isEqual(r.size); }
	float getLeft() const { return pos.x; }
	float getRight() const { return pos.x + size.x; }
	float getTop() const { return pos.y; }
	float getBottom() const { return pos.y + size.y; }
	Vec getCenter() const { return pos.plus(size.mult(0.5f)); }
	Vec getTopLeft() const { return pos; }
	Vec getBottomRight() const { return pos.plus(size); }
	Rect intersect(Rect r) const {
		Vec a(std::max(pos.x, r.pos.x), std::max(pos.y, r.pos.y));
		Vec b(std::min(getRight(), r.getRight()), std::min(getBottom(), r.getBottom()));
		// Rects that do not overlap would give a negative size; it is held at 0 instead.
		return Rect(a, Vec(std::max(0.f, b.x - a.x), std::max(0.f, b.y - a.y)));
	}
	Rect zeroPos() const { return Rect(Vec(), size); }
	// Each side moves out by delta, hence twice delta on the size.
	Rect grow(Vec delta) const { return Rect(pos.minus(delta), size.plus(delta.mult(2.f))); }
	// Moved, not resized, to lie inside `bound` as far as it fits; a rect
	// larger than the bound keeps its top-left corner inside it.
	Rect nudge(Rect bound) const {
		Rect r;
		r.size = size;
		// A 30 wide rect in a bound from 0 to 100 may start between 0 and 70, so 90 becomes 70.
		r.pos.x = math::clampSafe(pos.x, bound.pos.x, bound.pos.x + bound.size.x - size.x);
		r.pos.y = math::clampSafe(pos.y, bound.pos.y, bound.pos.y + bound.size.y - size.y);
		return r;
	}
};

inline Vec Vec::clamp(Rect bound) const {
	// The right and bottom edges are allowed results, though isContaining excludes them.
	return Vec(math::clamp(x, bound.pos.x, bound.pos.x + bound.size.x),
		math::clamp(y, bound.pos.y, bound.pos.y + bound.size.y));
}

} // namespace math

using math::Rect;
using math::Vec;

} // namespace rack
