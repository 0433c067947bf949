// Path data and the reduction of every segment kind to cubic Beziers.

#include <algorithm>
#include <cmath>

#include "svg_internal.h"

namespace quorbel::svg {

// ---------------------------------------------------------------- builder

void PathBuilder::moveTo(double x, double y) {
	flush();
	cur_.assign({x, y});
	startX_ = curX_ = x;
	startY_ = curY_ = y;
	open_ = true;
}

void PathBuilder::beginIfNeeded() {
	// After a closepath the next drawing command starts a new subpath at the
	// closed one's start point, where the current point already is.
	if (!open_) {
		cur_.assign({curX_, curY_});
		startX_ = curX_;
		startY_ = curY_;
		open_ = true;
	}
}

void PathBuilder::lineTo(double x, double y) {
	double dx = x - curX_, dy = y - curY_;
	cubicTo(curX_ + dx / 3, curY_ + dy / 3, curX_ + dx * 2 / 3, curY_ + dy * 2 / 3, x, y);
}

void PathBuilder::cubicTo(double x1, double y1, double x2, double y2, double x, double y) {
	beginIfNeeded();
	cur_.insert(cur_.end(), {x1, y1, x2, y2, x, y});
	curX_ = x;
	curY_ = y;
}

void PathBuilder::quadTo(double qx, double qy, double x, double y) {
	double x0 = curX_, y0 = curY_;
	cubicTo(x0 + 2.0 / 3 * (qx - x0), y0 + 2.0 / 3 * (qy - y0), x + 2.0 / 3 * (qx - x), y + 2.0 / 3 * (qy - y), x, y);
}

namespace {

// The angle from u to v, signed by the turn's direction, as the SVG
// implementation notes give it: the arc cosine of their normalised dot
// product.
float angleBetween(float ux, float uy, float vx, float vy) {
	float r = (ux * vx + uy * vy) / (std::sqrt(ux * ux + uy * uy) * std::sqrt(vx * vx + vy * vy));
	r = std::clamp(r, -1.f, 1.f);
	return (ux * vy < uy * vx ? -1.f : 1.f) * std::acos(r);
}

}  // namespace

void PathBuilder::arcTo(double rxIn, double ryIn, double rotationDeg, bool largeArc, bool sweep, double x2In, double y2In) {
	// Endpoint to centre parameterisation as laid out in the SVG
	// implementation notes, in single precision throughout as NanoSVG
	// computes it: the number of cubics depends on the turn to the last bit,
	// and exact quarter and half circles must get NanoSVG's count.
	const float pi = float(kPi);
	float x1 = float(curX_), y1 = float(curY_), x2 = float(x2In), y2 = float(y2In);
	float rx = std::fabs(float(rxIn)), ry = std::fabs(float(ryIn));
	float dx = x1 - x2, dy = y1 - y2;
	// A zero radius, and an arc that ends where it starts, are a straight
	// line (of no length in the second case).
	if (!(std::sqrt(dx * dx + dy * dy) >= 1e-6f) || !(rx >= 1e-6f) || !(ry >= 1e-6f)) {
		lineTo(x2In, y2In);
		return;
	}
	float phi = float(rotationDeg) / 180.f * pi;
	float sinPhi = std::sin(phi), cosPhi = std::cos(phi);
	float x1p = cosPhi * dx / 2.f + sinPhi * dy / 2.f;
	float y1p = -sinPhi * dx / 2.f + cosPhi * dy / 2.f;

	// Radii too small to reach the end point grow just enough to do so.
	float lambda = (x1p * x1p) / (rx * rx) + (y1p * y1p) / (ry * ry);
	if (lambda > 1) {
		lambda = std::sqrt(lambda);
		rx *= lambda;
		ry *= lambda;
	}
	float num = rx * rx * ry * ry - rx * rx * y1p * y1p - ry * ry * x1p * x1p;
	float den = rx * rx * y1p * y1p + ry * ry * x1p * x1p;
	float coef = (num > 0 && den > 0) ? std::sqrt(num / den) : 0.f;
	if (largeArc == sweep) coef = -coef;
	float cxp = coef * rx * y1p / ry;
	float cyp = -coef * ry * x1p / rx;
	float cx = (x1 + x2) / 2.f + cosPhi * cxp - sinPhi * cyp;
	float cy = (y1 + y2) / 2.f + sinPhi * cxp + cosPhi * cyp;

	float ux = (x1p - cxp) / rx, uy = (y1p - cyp) / ry;
	float vx = (-x1p - cxp) / rx, vy = (-y1p - cyp) / ry;
	float theta1 = angleBetween(1.f, 0.f, ux, uy);
	float dtheta = angleBetween(ux, uy, vx, vy);
	if (!sweep && dtheta > 0) dtheta -= 2 * pi;
	else if (sweep && dtheta < 0) dtheta += 2 * pi;

	if (!std::isfinite(cx) || !std::isfinite(cy) || !std::isfinite(theta1) || !std::isfinite(dtheta)) {
		lineTo(x2In, y2In);
		return;
	}
	// NanoSVG's count: one more cubic at every full quarter turn, so an
	// exact half circle takes three. |dtheta| <= 2 pi, so at most five.
	int segments = int(std::fabs(dtheta) / (pi * 0.5f) + 1.0f);
	float half = dtheta / float(segments) / 2.f;
	float kappa = half != 0 ? std::fabs(4.f / 3.f * (1.f - std::cos(half)) / std::sin(half)) : 0.f;
	if (dtheta < 0) kappa = -kappa;

	// Point and tangent (scaled by kappa) at angle a of the ellipse.
	auto at = [&](float a, float& px, float& py, float& tx, float& ty) {
		float ca = std::cos(a), sa = std::sin(a);
		px = cx + cosPhi * ca * rx - sinPhi * sa * ry;
		py = cy + sinPhi * ca * rx + cosPhi * sa * ry;
		tx = (cosPhi * -sa * rx - sinPhi * ca * ry) * kappa;
		ty = (sinPhi * -sa * rx + cosPhi * ca * ry) * kappa;
	};
	float px0, py0, tx0, ty0;
	at(theta1, px0, py0, tx0, ty0);
	for (int i = 1; i <= segments; i++) {
		float px1, py1, tx1, ty1;
		at(theta1 + dtheta * (float(i) / float(segments)), px1, py1, tx1, ty1);
		// The last segment lands on the requested end point exactly.
		double ex = i == segments ? x2In : px1;
		double ey = i == segments ? y2In : py1;
		cubicTo(px0 + tx0, py0 + ty0, px1 - tx1, py1 - ty1, ex, ey);
		px0 = px1;
		py0 = py1;
		tx0 = tx1;
		ty0 = ty1;
	}
}

void PathBuilder::close() {
	if (!open_) return;
	// NanoSVG keeps a subpath of four points or more (a segment), and ends a
	// closed one with a line back to its start even when it is already there.
	if (cur_.size() >= 8) {
		lineTo(startX_, startY_);
		Subpath sp;
		sp.pts.swap(cur_);
		sp.closed = true;
		paths_.push_back(std::move(sp));
	}
	cur_.clear();
	open_ = false;
	curX_ = startX_;
	curY_ = startY_;
}

void PathBuilder::flush() {
	if (open_ && cur_.size() >= 8) {
		Subpath sp;
		sp.pts.swap(cur_);
		paths_.push_back(std::move(sp));
	}
	cur_.clear();
	open_ = false;
}

void PathBuilder::finish() { flush(); }

// ---------------------------------------------------------------- path data

namespace {

int argumentCount(char cmd) {
	switch (toLower(cmd)) {
		case 'm':
		case 'l':
		case 't': return 2;
		case 'h':
		case 'v': return 1;
		case 'c': return 6;
		case 's':
		case 'q': return 4;
		case 'a': return 7;
		case 'z': return 0;
		default: return -1;
	}
}

bool isNumberStart(char c) { return isDigit(c) || c == '.' || c == '+' || c == '-'; }

// Arc flags are single characters and may be packed against what follows
// ("a1 1 0 00 1 1"), so they are not read as numbers.
const char* scanFlag(const char* p, double& out) {
	if (*p == '0' || *p == '1') {
		out = *p - '0';
		return p + 1;
	}
	return nullptr;
}

}  // namespace

void parsePathData(const char* d, PathBuilder& b) {
	const char* p = d;
	char cmd = 0;
	bool started = false;
	// Reflection state for S/s and T/t.
	char prevKind = 0;  // 'C' after C/S, 'Q' after Q/T, 0 otherwise
	double ctrlX = 0, ctrlY = 0;

	while (true) {
		p = skipSpacesCommas(p);
		if (*p == '\0') break;
		if (isAlpha(*p)) {
			cmd = *p++;
			if (argumentCount(cmd) < 0) break;
		} else if (!isNumberStart(*p) || cmd == 0 || toLower(cmd) == 'z') {
			break;
		} else if (cmd == 'M') {
			cmd = 'L';  // coordinate pairs after a moveto are implicit linetos
		} else if (cmd == 'm') {
			cmd = 'l';
		}
		if (!started && toLower(cmd) != 'm') break;
		started = true;

		int n = argumentCount(cmd);
		double a[7];
		bool complete = true;
		for (int i = 0; i < n; i++) {
			p = skipSpacesCommas(p);
			const char* q = (toLower(cmd) == 'a' && (i == 3 || i == 4)) ? scanFlag(p, a[i]) : scanNumber(p, a[i]);
			if (!q) {
				complete = false;
				break;
			}
			p = q;
		}
		if (!complete) break;

		bool rel = cmd >= 'a' && cmd <= 'z';
		double ox = rel ? b.x() : 0, oy = rel ? b.y() : 0;
		char kind = 0;
		switch (toLower(cmd)) {
			case 'm': b.moveTo(ox + a[0], oy + a[1]); break;
			case 'l': b.lineTo(ox + a[0], oy + a[1]); break;
			case 'h': b.lineTo(ox + a[0], b.y()); break;
			case 'v': b.lineTo(b.x(), oy + a[0]); break;
			case 'c':
				ctrlX = ox + a[2];
				ctrlY = oy + a[3];
				b.cubicTo(ox + a[0], oy + a[1], ctrlX, ctrlY, ox + a[4], oy + a[5]);
				kind = 'C';
				break;
			case 's': {
				double x1 = prevKind == 'C' ? 2 * b.x() - ctrlX : b.x();
				double y1 = prevKind == 'C' ? 2 * b.y() - ctrlY : b.y();
				ctrlX = ox + a[0];
				ctrlY = oy + a[1];
				b.cubicTo(x1, y1, ctrlX, ctrlY, ox + a[2], oy + a[3]);
				kind = 'C';
				break;
			}
			case 'q':
				ctrlX = ox + a[0];
				ctrlY = oy + a[1];
				b.quadTo(ctrlX, ctrlY, ox + a[2], oy + a[3]);
				kind = 'Q';
				break;
			case 't':
				ctrlX = prevKind == 'Q' ? 2 * b.x() - ctrlX : b.x();
				ctrlY = prevKind == 'Q' ? 2 * b.y() - ctrlY : b.y();
				b.quadTo(ctrlX, ctrlY, ox + a[0], oy + a[1]);
				kind = 'Q';
				break;
			case 'a': b.arcTo(a[0], a[1], a[2], a[3] != 0, a[4] != 0, ox + a[5], oy + a[6]); break;
			case 'z': b.close(); break;
		}
		prevKind = kind;
	}
	b.finish();
}

// ---------------------------------------------------------------- bounds

namespace {

void extendAxis(double p0, double p1, double p2, double p3, double& mn, double& mx) {
	auto take = [&](double v) {
		mn = std::min(mn, v);
		mx = std::max(mx, v);
	};
	take(p0);
	take(p3);
	// Roots of the derivative, scaled by 1/3: a t^2 + b t + c.
	double a = -p0 + 3 * p1 - 3 * p2 + p3;
	double b = 2 * (p0 - 2 * p1 + p2);
	double c = p1 - p0;
	double roots[2];
	int n = 0;
	double scale = std::max({std::fabs(a), std::fabs(b), std::fabs(c)});
	if (scale == 0 || !std::isfinite(scale)) return;
	if (std::fabs(a) < 1e-12 * scale) {
		if (std::fabs(b) >= 1e-12 * scale) roots[n++] = -c / b;
	} else {
		double disc = b * b - 4 * a * c;
		if (disc >= 0) {
			double sq = std::sqrt(disc);
			roots[n++] = (-b + sq) / (2 * a);
			roots[n++] = (-b - sq) / (2 * a);
		}
	}
	for (int i = 0; i < n; i++) {
		double t = roots[i];
		if (t > 0 && t < 1) {
			double u = 1 - t;
			take(u * u * u * p0 + 3 * u * u * t * p1 + 3 * u * t * t * p2 + t * t * t * p3);
		}
	}
}

template <typename T>
void boundsOf(const T* pts, size_t npoints, double bounds[4]) {
	if (npoints == 0) return;
	bounds[0] = std::min(bounds[0], double(pts[0]));
	bounds[1] = std::min(bounds[1], double(pts[1]));
	bounds[2] = std::max(bounds[2], double(pts[0]));
	bounds[3] = std::max(bounds[3], double(pts[1]));
	for (size_t i = 0; i + 3 < npoints; i += 3) {
		const T* s = pts + i * 2;
		extendAxis(s[0], s[2], s[4], s[6], bounds[0], bounds[2]);
		extendAxis(s[1], s[3], s[5], s[7], bounds[1], bounds[3]);
	}
}

}  // namespace

void cubicBounds(const double* pts, size_t npoints, double bounds[4]) { boundsOf(pts, npoints, bounds); }
void cubicBounds(const float* pts, size_t npoints, double bounds[4]) { boundsOf(pts, npoints, bounds); }

}  // namespace quorbel::svg
