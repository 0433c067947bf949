#pragma once

// NanoVG's pure colour, transform and paint arithmetic, written out for the
// recording stand-in. These live under their own names (not nvg*) so a test
// can link them next to the real NanoVG and check that both agree.

#include <array>
#include <cstddef>
#include <vector>

#include "nanovg.h"

namespace quorbel {
namespace nvgmath {

NVGcolor rgb(unsigned char r, unsigned char g, unsigned char b);
NVGcolor rgbf(float r, float g, float b);
NVGcolor rgba(unsigned char r, unsigned char g, unsigned char b, unsigned char a);
NVGcolor rgbaf(float r, float g, float b, float a);
NVGcolor lerpRGBA(NVGcolor c0, NVGcolor c1, float u);
NVGcolor transRGBA(NVGcolor c, unsigned char a);
NVGcolor transRGBAf(NVGcolor c, float a);
NVGcolor hsl(float h, float s, float l);
NVGcolor hsla(float h, float s, float l, unsigned char a);

// 2x3 affine matrices [a b c d e f] mapping (x, y) to
// (a*x + c*y + e, b*x + d*y + f), as in nanovg.h.
void transformIdentity(float* t);
void transformTranslate(float* t, float tx, float ty);
void transformScale(float* t, float sx, float sy);
void transformRotate(float* t, float angle);
void transformSkewX(float* t, float angle);
void transformSkewY(float* t, float angle);
// t becomes "t, then s".
void transformMultiply(float* t, const float* s);
// t becomes "s, then t".
void transformPremultiply(float* t, const float* s);
// Returns 0 and writes the identity when src is (nearly) singular.
int transformInverse(float* inv, const float* src);
void transformPoint(float* dx, float* dy, const float* t, float sx, float sy);
float degToRad(float deg);
float radToDeg(float rad);

// Paints as NanoVG's gradient and pattern constructors build them; the
// current transform is not part of them (it is applied when the paint is
// set as fill or stroke).
NVGpaint linearGradient(float sx, float sy, float ex, float ey, NVGcolor icol, NVGcolor ocol);
NVGpaint radialGradient(float cx, float cy, float inr, float outr, NVGcolor icol, NVGcolor ocol);
NVGpaint boxGradient(float x, float y, float w, float h, float r, float f, NVGcolor icol, NVGcolor ocol);
NVGpaint imagePattern(float ox, float oy, float ex, float ey, float angle, int image, float alpha);

// NanoVG's render-state stack as far as the transform and the global tint
// go, with the same depth limit: a save beyond it and a restore of the last
// state are ignored. Extra carries whatever else a user of the stack wants
// saved with it.
template <class Extra>
class StateStack {
public:
	static constexpr std::size_t kMaxStates = 32;

	struct State {
		std::array<float, 6> xform{1, 0, 0, 1, 0, 0};
		NVGcolor tint = rgbaf(1, 1, 1, 1);
		Extra extra{};
	};

	StateStack() {
		states_.emplace_back();
	}

	// What nvgBeginFrame does: a single default state.
	void beginFrame() {
		states_.clear();
		states_.emplace_back();
	}
	void save() {
		if (states_.size() >= kMaxStates)
			return;
		states_.push_back(states_.back());
	}
	void restore() {
		if (states_.size() <= 1)
			return;
		states_.pop_back();
	}
	void reset() {
		states_.back() = State{};
	}

	void resetTransform() {
		transformIdentity(xform());
	}
	void transform(float a, float b, float c, float d, float e, float f) {
		const float t[6] = {a, b, c, d, e, f};
		transformPremultiply(xform(), t);
	}
	void translate(float x, float y) {
		apply(&transformTranslate, x, y);
	}
	void scale(float x, float y) {
		apply(&transformScale, x, y);
	}
	void rotate(float angle) {
		apply(&transformRotate, angle);
	}
	void skewX(float angle) {
		apply(&transformSkewX, angle);
	}
	void skewY(float angle) {
		apply(&transformSkewY, angle);
	}

	// nvgGlobalAlpha replaces the tint's alpha while nvgAlpha and nvgTint
	// scale what is there, so nested drawing code can fade without knowing
	// the level its caller chose.
	void globalTint(NVGcolor c) {
		states_.back().tint = c;
	}
	void globalAlpha(float a) {
		states_.back().tint.a = a;
	}
	void alpha(float a) {
		states_.back().tint.a *= a;
	}
	void tint(NVGcolor c) {
		for (int i = 0; i < 4; ++i)
			states_.back().tint.rgba[i] *= c.rgba[i];
	}
	NVGcolor tint() const {
		return states_.back().tint;
	}

	float* xform() {
		return states_.back().xform.data();
	}
	const float* xform() const {
		return states_.back().xform.data();
	}
	Extra& extra() {
		return states_.back().extra;
	}
	const Extra& extra() const {
		return states_.back().extra;
	}
	std::size_t depth() const {
		return states_.size();
	}

private:
	template <class... Args>
	void apply(void (*make)(float*, Args...), Args... args) {
		float t[6];
		make(t, args...);
		transformPremultiply(xform(), t);
	}

	std::vector<State> states_;
};

} // namespace nvgmath
} // namespace quorbel
