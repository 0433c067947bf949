// Helpers shared by the SVG parser tests.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "nanosvg.h"

struct ImageDeleter {
	void operator()(NSVGimage* image) const { nsvgDelete(image); }
};
using ImagePtr = std::unique_ptr<NSVGimage, ImageDeleter>;

struct Pt {
	double x, y;
};

// Parses a copy of doc (nsvgParse may write to its buffer) and checks the
// structural promises every result keeps; see expectWellFormed.
ImagePtr parseSvg(const std::string& doc, const char* units = "px", float dpi = 96);

// Wraps body in an <svg> root with the given extra root attributes.
std::string svgDoc(const std::string& body, const std::string& rootAttrs = "");

// Every path has 1 + 3k points with k >= 1, all coordinates are finite, and
// each path's bounds hold its segment end points, each shape's bounds its
// paths' bounds.
void expectWellFormed(const NSVGimage* image);

std::vector<const NSVGshape*> shapesOf(const NSVGimage* image);
std::vector<const NSVGpath*> pathsOf(const NSVGshape* shape);
std::vector<Pt> pointsOf(const NSVGpath* path);
std::vector<Pt> segmentEnds(const NSVGpath* path);  // start point and each segment's end

// Point at t of cubic segment i of a path, by de Casteljau.
Pt bezierAt(const NSVGpath* path, int segment, double t);

// Applies an NSVG affine [a b c d e f] to a point.
Pt applyXform(const float* m, double x, double y);

constexpr unsigned rgba(unsigned r, unsigned g, unsigned b, unsigned a = 255) {
	return r | (g << 8) | (b << 16) | (a << 24);
}

// Expected path geometry written as drawing commands. Lines expand to the
// documented cubic form with controls at 1/3 and 2/3.
class PathShape {
public:
	PathShape(double x, double y) : pts_{x, y}, exact_{true} {}
	PathShape& L(double x, double y);
	PathShape& C(double x1, double y1, double x2, double y2, double x, double y);
	// A circular arc about (cx, cy) from the current point, which lies on it
	// at angle fromDeg, turning to toDeg (y down, so positive is clockwise),
	// in `segments` equal cubics. Its last end point is exact, the ones
	// between are computed and compared within the tolerance.
	PathShape& Arc(double cx, double cy, double r, double fromDeg, double toDeg, int segments);
	PathShape& Z() {
		closed_ = true;
		return *this;
	}
	const std::vector<double>& pts() const { return pts_; }
	bool exact(size_t point) const { return exact_[point / 3]; }
	bool closed() const { return closed_; }

private:
	std::vector<double> pts_;
	std::vector<bool> exact_;  // per segment end
	bool closed_ = false;
};

// Segment end points must match exactly (those an Arc computed within tol),
// control points within tol.
void expectPath(const NSVGpath* actual, const PathShape& expected, double tol = 1e-4);
