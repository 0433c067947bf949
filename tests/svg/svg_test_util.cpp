/*
 * Parses SVG text, checks the resulting shape list against rules that hold for any document, and
 * flattens it into vectors that tests can index. PathShape builds the expected outline as cubic
 * segments, the form in which the parser stores paths, and expectPath compares the two. Points are
 * counted the same way throughout: a start point, then three per segment, so point indices
 * divisible by 3 are segment ends.
 */
#include "svg_test_util.h"

#include <cmath>
#include <cstring>

// nsvgParse writes into the text it parses and needs a terminating zero, hence the private copy.
ImagePtr parseSvg(const std::string& doc, const char* units, float dpi) {
	std::vector<char> buf(doc.begin(), doc.end());
	buf.push_back('\0');
	ImagePtr image(nsvgParse(buf.data(), units, dpi));
	expectWellFormed(image.get());
	return image;
}

std::string svgDoc(const std::string& body, const std::string& rootAttrs) {
	return "<svg xmlns=\"http://www.w3.org/2000/svg\" " + rootAttrs + ">" + body + "</svg>";
}

// A null image passes, so a test that needs one must check for it. The ASSERT macros return from
// this function only; the caller carries on.
void expectWellFormed(const NSVGimage* image) {
	if (!image) return;
	EXPECT_TRUE(std::isfinite(image->width) && image->width >= 0);
	EXPECT_TRUE(std::isfinite(image->height) && image->height >= 0);
	int shapeIndex = 0;
	for (const NSVGshape* s = image->shapes; s; s = s->next, shapeIndex++) {
		SCOPED_TRACE("shape " + std::to_string(shapeIndex) + " id '" + std::string(s->id) + "'");
		EXPECT_NE(s->paths, nullptr) << "shapes without paths must not be listed";
		EXPECT_NE(std::memchr(s->id, '\0', sizeof(s->id)), nullptr);
		EXPECT_TRUE(std::isfinite(s->strokeWidth) && s->strokeWidth >= 0);
		EXPECT_TRUE(s->opacity >= 0 && s->opacity <= 1);
		EXPECT_TRUE(s->strokeDashCount >= 0 && s->strokeDashCount <= 8);
		for (const NSVGpath* p = s->paths; p; p = p->next) {
			ASSERT_GE(p->npts, 4);
			// One start point plus three per segment allows 4, 7, 10 and so on. Stopping here
			// keeps the loops below from working on a malformed list.
			ASSERT_EQ((p->npts - 1) % 3, 0) << "npts " << p->npts;
			for (int i = 0; i < p->npts * 2; i++) ASSERT_TRUE(std::isfinite(p->pts[i])) << "coordinate " << i;
			// Only segment ends are tested, because control points may lie outside the box of the
			// curve they shape.
			for (int i = 0; i < p->npts; i += 3) {
				float x = p->pts[2 * i], y = p->pts[2 * i + 1];
				EXPECT_TRUE(x >= p->bounds[0] && x <= p->bounds[2] && y >= p->bounds[1] && y <= p->bounds[3])
					<< "end point " << i << " outside path bounds";
			}
			EXPECT_TRUE(p->bounds[0] >= s->bounds[0] && p->bounds[1] >= s->bounds[1] && p->bounds[2] <= s->bounds[2] &&
			            p->bounds[3] <= s->bounds[3]);
		}
		for (const NSVGpaint* paint : {&s->fill, &s->stroke}) {
			// The gradient pointer shares a union with the plain colour, so it may be read only
			// for these two types.
			if (paint->type != NSVG_PAINT_LINEAR_GRADIENT && paint->type != NSVG_PAINT_RADIAL_GRADIENT) continue;
			const NSVGgradient* g = paint->gradient;
			ASSERT_NE(g, nullptr);
			EXPECT_GE(g->nstops, 1);
			for (int i = 0; i < 6; i++) EXPECT_TRUE(std::isfinite(g->xform[i]));
			for (int i = 0; i < g->nstops; i++) {
				EXPECT_TRUE(g->stops[i].offset >= 0 && g->stops[i].offset <= 1);
				// Equal neighbouring offsets are allowed; they make a hard colour edge.
				if (i > 0) {
					EXPECT_LE(g->stops[i - 1].offset, g->stops[i].offset);
				}
			}
		}
	}
}

std::vector<const NSVGshape*> shapesOf(const NSVGimage* image) {
	std::vector<const NSVGshape*> out;
	if (image) {
		for (const NSVGshape* s = image->shapes; s; s = s->next) out.push_back(s);
	}
	return out;
}

std::vector<const NSVGpath*> pathsOf(const NSVGshape* shape) {
	std::vector<const NSVGpath*> out;
	for (const NSVGpath* p = shape->paths; p; p = p->next) out.push_back(p);
	return out;
}

std::vector<Pt> pointsOf(const NSVGpath* path) {
	std::vector<Pt> out;
	for (int i = 0; i < path->npts; i++) out.push_back({path->pts[2 * i], path->pts[2 * i + 1]});
	return out;
}

// Skips the control points: a path of 7 points yields points 0, 3 and 6.
std::vector<Pt> segmentEnds(const NSVGpath* path) {
	std::vector<Pt> out;
	for (int i = 0; i < path->npts; i += 3) out.push_back({path->pts[2 * i], path->pts[2 * i + 1]});
	return out;
}

// De Casteljau's construction: each level blends neighbouring points until one is left. For x
// values 0, 1, 2, 3 at t = 0.5 the levels give 0.5, 1.5, 2.5, then 1, 2, then 1.5. The segment
// must lie below (npts - 1) / 3.
Pt bezierAt(const NSVGpath* path, int segment, double t) {
	// Six floats per segment, not eight, since a segment starts on the end point of the one
	// before.
	const float* p = path->pts + segment * 6;
	double x[4], y[4];
	for (int i = 0; i < 4; i++) {
		x[i] = p[2 * i];
		y[i] = p[2 * i + 1];
	}
	for (int level = 3; level > 0; level--) {
		for (int i = 0; i < level; i++) {
			x[i] = x[i] + (x[i + 1] - x[i]) * t;
			y[i] = y[i] + (y[i + 1] - y[i]) * t;
		}
	}
	return {x[0], y[0]};
}

// The six values are stored by column, with the translation in m[4] and m[5].
Pt applyXform(const float* m, double x, double y) {
	return {m[0] * x + m[2] * y + m[4], m[1] * x + m[3] * y + m[5]};
}

// A line becomes a cubic with its control points at one and two thirds: from (0, 0) to (9, 0) they
// are (3, 0) and (6, 0). It reads the last point, so the path must already have one.
PathShape& PathShape::L(double x, double y) {
	double x0 = pts_[pts_.size() - 2], y0 = pts_[pts_.size() - 1];
	return C(x0 + (x - x0) / 3, y0 + (y - y0) / 3, x0 + (x - x0) * 2 / 3, y0 + (y - y0) * 2 / 3, x, y);
}

PathShape& PathShape::C(double x1, double y1, double x2, double y2, double x, double y) {
	pts_.insert(pts_.end(), {x1, y1, x2, y2, x, y});
	exact_.push_back(true);
	return *this;
}

// Appends to the current point without adding the arc's start, so the path must already stand
// there. The angles may run either way, and segments must be at least 1.
PathShape& PathShape::Arc(double cx, double cy, double r, double fromDeg, double toDeg, int segments) {
	const double a0 = fromDeg * M_PI / 180, step = (toDeg - fromDeg) * M_PI / 180 / segments;
	// Handle length, as a share of the radius, that fits a cubic to the arc; a 90 degree step
	// gives about 0.5523.
	const double k = 4.0 / 3.0 * std::tan(step / 4);
	// cos and sin of whole quarter turns leave residues such as 6e-17.
	auto snap = [](double v) { return std::fabs(v - std::round(v)) < 1e-9 ? std::round(v) : v; };
	for (int i = 0; i < segments; i++) {
		const double a = a0 + step * i, b = a + step;
		C(cx + r * (std::cos(a) - k * std::sin(a)), cy + r * (std::sin(a) + k * std::cos(a)),
		  cx + r * (std::cos(b) + k * std::sin(b)), cy + r * (std::sin(b) - k * std::cos(b)), snap(cx + r * std::cos(b)),
		  snap(cy + r * std::sin(b)));
		// C() marked this end exact. Where the arc is split inside, the ends are computed points
		// and are compared within the tolerance instead.
		exact_.back() = i == segments - 1;
	}
	return *this;
}

void expectPath(const NSVGpath* actual, const PathShape& expected, double tol) {
	ASSERT_NE(actual, nullptr);
	const std::vector<double>& e = expected.pts();
	ASSERT_EQ(actual->npts * 2, int(e.size())) << "point count";
	EXPECT_EQ(actual->closed, expected.closed() ? 1 : 0);
	for (size_t i = 0; i < e.size(); i++) {
		size_t point = i / 2;
		// Two values per point: i = 7 is the y of point 3, a segment end. Exact ends are rounded
		// to float first, as the parser stores floats.
		if (point % 3 == 0 && expected.exact(point)) {
			EXPECT_EQ(actual->pts[i], float(e[i])) << "end point " << point << (i % 2 ? " y" : " x");
		} else {
			EXPECT_NEAR(actual->pts[i], e[i], tol) << "control point " << point << (i % 2 ? " y" : " x");
		}
	}
}
