#include "gfx/nvg_math.hpp"

#include <algorithm>
#include <cmath>

namespace quorbel {
namespace nvgmath {
namespace {

float clamp01(float v) {
	return std::min(1.0f, std::max(0.0f, v));
}

// One channel of HSL to RGB: m1..m2 is the channel's range and h the hue
// shifted for this channel, taken modulo 1.
float hueChannel(float h, float m1, float m2) {
	if (h < 0)
		h += 1;
	if (h > 1)
		h -= 1;
	if (h < 1.0f / 6.0f)
		return m1 + (m2 - m1) * h * 6.0f;
	if (h < 3.0f / 6.0f)
		return m2;
	if (h < 4.0f / 6.0f)
		return m1 + (m2 - m1) * (2.0f / 3.0f - h) * 6.0f;
	return m1;
}

NVGpaint blankPaint() {
	NVGpaint p{};
	transformIdentity(p.xform);
	return p;
}

} // namespace

NVGcolor rgb(unsigned char r, unsigned char g, unsigned char b) {
	return rgba(r, g, b, 255);
}

NVGcolor rgbf(float r, float g, float b) {
	return rgbaf(r, g, b, 1.0f);
}

NVGcolor rgba(unsigned char r, unsigned char g, unsigned char b, unsigned char a) {
	return rgbaf(r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f);
}

NVGcolor rgbaf(float r, float g, float b, float a) {
	NVGcolor c;
	c.r = r;
	c.g = g;
	c.b = b;
	c.a = a;
	return c;
}

NVGcolor lerpRGBA(NVGcolor c0, NVGcolor c1, float u) {
	u = clamp01(u);
	const float keep = 1.0f - u;
	NVGcolor c;
	for (int i = 0; i < 4; ++i)
		c.rgba[i] = c0.rgba[i] * keep + c1.rgba[i] * u;
	return c;
}

NVGcolor transRGBA(NVGcolor c, unsigned char a) {
	return transRGBAf(c, a / 255.0f);
}

NVGcolor transRGBAf(NVGcolor c, float a) {
	c.a = a;
	return c;
}

NVGcolor hsl(float h, float s, float l) {
	return hsla(h, s, l, 255);
}

NVGcolor hsla(float h, float s, float l, unsigned char a) {
	h = std::fmod(h, 1.0f);
	if (h < 0.0f)
		h += 1.0f;
	s = clamp01(s);
	l = clamp01(l);
	const float m2 = l <= 0.5f ? l * (1 + s) : l + s - l * s;
	const float m1 = 2 * l - m2;
	NVGcolor c;
	c.r = clamp01(hueChannel(h + 1.0f / 3.0f, m1, m2));
	c.g = clamp01(hueChannel(h, m1, m2));
	c.b = clamp01(hueChannel(h - 1.0f / 3.0f, m1, m2));
	c.a = a / 255.0f;
	return c;
}

void transformIdentity(float* t) {
	t[0] = 1.0f;
	t[1] = 0.0f;
	t[2] = 0.0f;
	t[3] = 1.0f;
	t[4] = 0.0f;
	t[5] = 0.0f;
}

void transformTranslate(float* t, float tx, float ty) {
	transformIdentity(t);
	t[4] = tx;
	t[5] = ty;
}

void transformScale(float* t, float sx, float sy) {
	transformIdentity(t);
	t[0] = sx;
	t[3] = sy;
}

void transformRotate(float* t, float angle) {
	const float cs = std::cos(angle), sn = std::sin(angle);
	t[0] = cs;
	t[1] = sn;
	t[2] = -sn;
	t[3] = cs;
	t[4] = 0.0f;
	t[5] = 0.0f;
}

void transformSkewX(float* t, float angle) {
	transformIdentity(t);
	t[2] = std::tan(angle);
}

void transformSkewY(float* t, float angle) {
	transformIdentity(t);
	t[1] = std::tan(angle);
}

void transformMultiply(float* t, const float* s) {
	// Applying t and then s: the linear part is S*T, the offset S*e_t + e_s.
	const float a = t[0] * s[0] + t[1] * s[2];
	const float c = t[2] * s[0] + t[3] * s[2];
	const float e = t[4] * s[0] + t[5] * s[2] + s[4];
	t[1] = t[0] * s[1] + t[1] * s[3];
	t[3] = t[2] * s[1] + t[3] * s[3];
	t[5] = t[4] * s[1] + t[5] * s[3] + s[5];
	t[0] = a;
	t[2] = c;
	t[4] = e;
}

void transformPremultiply(float* t, const float* s) {
	float r[6];
	std::copy(s, s + 6, r);
	transformMultiply(r, t);
	std::copy(r, r + 6, t);
}

int transformInverse(float* inv, const float* t) {
	// Doubles keep large offsets from losing the small linear part.
	const double det = static_cast<double>(t[0]) * t[3] - static_cast<double>(t[2]) * t[1];
	if (det > -1e-6 && det < 1e-6) {
		transformIdentity(inv);
		return 0;
	}
	const double id = 1.0 / det;
	inv[0] = static_cast<float>(t[3] * id);
	inv[2] = static_cast<float>(-t[2] * id);
	inv[4] = static_cast<float>((static_cast<double>(t[2]) * t[5] - static_cast<double>(t[3]) * t[4]) * id);
	inv[1] = static_cast<float>(-t[1] * id);
	inv[3] = static_cast<float>(t[0] * id);
	inv[5] = static_cast<float>((static_cast<double>(t[1]) * t[4] - static_cast<double>(t[0]) * t[5]) * id);
	return 1;
}

void transformPoint(float* dx, float* dy, const float* t, float sx, float sy) {
	*dx = sx * t[0] + sy * t[2] + t[4];
	*dy = sx * t[1] + sy * t[3] + t[5];
}

float degToRad(float deg) {
	return deg / 180.0f * NVG_PI;
}

float radToDeg(float rad) {
	return rad / NVG_PI * 180.0f;
}

// NanoVG draws every gradient as a feathered rounded box in the paint's own
// frame. A linear gradient is a box so large that only one edge matters: its
// frame has y along the gradient direction, and the edge sits half way from
// start to end with a feather as wide as the gradient, so the colour runs
// from inner at the start to outer at the end.
NVGpaint linearGradient(float sx, float sy, float ex, float ey, NVGcolor icol, NVGcolor ocol) {
	const float large = 1e5f;
	float dx = ex - sx;
	float dy = ey - sy;
	const float d = std::sqrt(dx * dx + dy * dy);
	if (d > 0.0001f) {
		dx /= d;
		dy /= d;
	}
	else {
		dx = 0.0f;
		dy = 1.0f;
	}
	NVGpaint p = blankPaint();
	p.xform[0] = dy;
	p.xform[1] = -dx;
	p.xform[2] = dx;
	p.xform[3] = dy;
	p.xform[4] = sx - dx * large;
	p.xform[5] = sy - dy * large;
	p.extent[0] = large;
	p.extent[1] = large + d * 0.5f;
	p.radius = 0.0f;
	p.feather = std::max(1.0f, d);
	p.innerColor = icol;
	p.outerColor = ocol;
	return p;
}

// A circle of the mean radius, feathered over the ring between the radii.
NVGpaint radialGradient(float cx, float cy, float inr, float outr, NVGcolor icol, NVGcolor ocol) {
	const float r = (inr + outr) * 0.5f;
	const float f = outr - inr;
	NVGpaint p = blankPaint();
	p.xform[4] = cx;
	p.xform[5] = cy;
	p.extent[0] = r;
	p.extent[1] = r;
	p.radius = r;
	p.feather = std::max(1.0f, f);
	p.innerColor = icol;
	p.outerColor = ocol;
	return p;
}

NVGpaint boxGradient(float x, float y, float w, float h, float r, float f, NVGcolor icol, NVGcolor ocol) {
	NVGpaint p = blankPaint();
	p.xform[4] = x + w * 0.5f;
	p.xform[5] = y + h * 0.5f;
	p.extent[0] = w * 0.5f;
	p.extent[1] = h * 0.5f;
	p.radius = r;
	p.feather = std::max(1.0f, f);
	p.innerColor = icol;
	p.outerColor = ocol;
	return p;
}

NVGpaint imagePattern(float ox, float oy, float ex, float ey, float angle, int image, float alpha) {
	NVGpaint p = blankPaint();
	transformRotate(p.xform, angle);
	p.xform[4] = ox;
	p.xform[5] = oy;
	p.extent[0] = ex;
	p.extent[1] = ey;
	p.image = image;
	p.innerColor = p.outerColor = rgbaf(1, 1, 1, alpha);
	return p;
}

} // namespace nvgmath
} // namespace quorbel
