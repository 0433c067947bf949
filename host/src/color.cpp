/*
 * Does colour arithmetic and converts colours to and from hex text. The plus, minus and mult
 * functions work on three channels, keep the first colour's alpha and do not clamp their results.
 */
#include <color.hpp>

#include <algorithm>

namespace rack {
namespace color {

NVGcolor clamp(NVGcolor a) {
	for (int i = 0; i < 4; i++)
		a.rgba[i] = math::clamp(a.rgba[i], 0.f, 1.f);
	return a;
}

NVGcolor minus(NVGcolor a, NVGcolor b) {
	for (int i = 0; i < 3; i++)
		a.rgba[i] -= b.rgba[i];
	return a;
}

NVGcolor plus(NVGcolor a, NVGcolor b) {
	for (int i = 0; i < 3; i++)
		a.rgba[i] += b.rgba[i];
	return a;
}

NVGcolor mult(NVGcolor a, NVGcolor b) {
	for (int i = 0; i < 3; i++)
		a.rgba[i] *= b.rgba[i];
	return a;
}

NVGcolor mult(NVGcolor a, float x) {
	for (int i = 0; i < 3; i++)
		a.rgba[i] *= x;
	return a;
}

NVGcolor screen(NVGcolor a, NVGcolor b) {
	if (a.a == 0.f)
		return b;
	if (b.a == 0.f)
		return a;
	// Blend in premultiplied form so a faint colour only tints a strong one.
	a = mult(a, a.a);
	b = mult(b, b.a);
	NVGcolor c;
	for (int i = 0; i < 3; i++)
		c.rgba[i] = a.rgba[i] + b.rgba[i] - a.rgba[i] * b.rgba[i];
	c.a = a.a + b.a - a.a * b.a;
	// Undoes the premultiplying; the early returns rule out a zero alpha here. Red 1 at alpha 0.5
	// with red 0.5 at alpha 1 gives red 0.75 at alpha 1.
	c = mult(c, 1.f / c.a);
	return clamp(c);
}

NVGcolor alpha(NVGcolor a, float alpha) {
	a.a *= alpha;
	return a;
}

NVGcolor fromHexString(std::string s) {
	uint8_t r = 0, g = 0, b = 0, a = 255;
	int n = std::sscanf(s.c_str(), "#%2hhx%2hhx%2hhx%2hhx", &r, &g, &b, &a);
	// The alpha digits are optional: with three fields read, alpha stays 255.
	if (n < 3)
		return BLACK;
	return nvgRGBA(r, g, b, a);
}

std::string toHexString(NVGcolor c) {
	char buf[16];
	auto byte = [](float v) { return (int)std::lround(math::clamp(v, 0.f, 1.f) * 255.f); };
	std::snprintf(buf, sizeof(buf), "#%02x%02x%02x", byte(c.r), byte(c.g), byte(c.b));
	std::string s = buf;
	// Alpha is written only below 1: 0.5 adds "80", since 127.5 rounds to 128.
	if (c.a < 1.f) {
		std::snprintf(buf, sizeof(buf), "%02x", byte(c.a));
		s += buf;
	}
	return s;
}

} // namespace color
} // namespace rack
