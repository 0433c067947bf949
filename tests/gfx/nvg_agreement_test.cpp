// The recorder's colour, transform and paint arithmetic must give what the
// real NanoVG gives; this binary links both and compares them.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gfx/nvg_math.hpp"
#include "gfx/offscreen.hpp"
#include "nanovg.h"

namespace {

namespace m = quorbel::nvgmath;

// Same arithmetic in a possibly different order may differ in the last bits.
::testing::AssertionResult close(float got, float want) {
	// The tolerance is absolute up to magnitude 1 and relative above it: a wanted 0.5 allows 2e-6,
	// a wanted 100 allows 2e-4. A NaN on either side fails, because its comparison with the
	// tolerance is false.
	const float tol = 2e-6f * std::max(1.0f, std::fabs(want));
	if (std::fabs(got - want) <= tol)
		return ::testing::AssertionSuccess();
	return ::testing::AssertionFailure() << got << " vs NanoVG's " << want;
}

void expectColor(NVGcolor got, NVGcolor want) {
	for (int i = 0; i < 4; ++i)
		EXPECT_TRUE(close(got.rgba[i], want.rgba[i])) << "channel " << i;
}

void expectXform(const float* got, const float* want) {
	// Six floats hold NanoVG's 2x3 matrix: the first four are the linear part, the last two the
	// translation.
	for (int i = 0; i < 6; ++i)
		EXPECT_TRUE(close(got[i], want[i])) << "element " << i;
}

void expectPaint(const NVGpaint& got, const NVGpaint& want) {
	{
		// The braces end the trace with its group, so a failure in extent or radius below is not
		// labelled "xform".
		SCOPED_TRACE("xform");
		expectXform(got.xform, want.xform);
	}
	EXPECT_TRUE(close(got.extent[0], want.extent[0])) << "extent[0]";
	EXPECT_TRUE(close(got.extent[1], want.extent[1])) << "extent[1]";
	EXPECT_TRUE(close(got.radius, want.radius)) << "radius";
	EXPECT_TRUE(close(got.feather, want.feather)) << "feather";
	{
		SCOPED_TRACE("innerColor");
		expectColor(got.innerColor, want.innerColor);
	}
	{
		SCOPED_TRACE("outerColor");
		expectColor(got.outerColor, want.outerColor);
	}
	// The image is an integer handle, so it is compared exactly.
	EXPECT_EQ(got.image, want.image);
}

TEST(NvgAgreement, ByteAndFloatColours) {
	// The rows with four different values expose swapped channels, which the all-zero and all-255
	// rows cannot.
	const unsigned char bytes[][4] = {{0, 0, 0, 0}, {255, 255, 255, 255}, {1, 2, 3, 4}, {128, 64, 200, 17}};
	for (const auto& b : bytes) {
		SCOPED_TRACE(testing::Message() << int(b[0]) << "," << int(b[1]) << "," << int(b[2]) << "," << int(b[3]));
		expectColor(m::rgba(b[0], b[1], b[2], b[3]), nvgRGBA(b[0], b[1], b[2], b[3]));
		expectColor(m::rgb(b[0], b[1], b[2]), nvgRGB(b[0], b[1], b[2]));
	}
	// The last row lies outside 0..1 on purpose: whatever NanoVG makes of such components is the
	// expected result.
	const float floats[][4] = {{0, 0, 0, 0}, {1, 1, 1, 1}, {0.2f, 0.4f, 0.6f, 0.8f}, {-1, 2, 0.5f, 3}};
	for (const auto& f : floats) {
		expectColor(m::rgbaf(f[0], f[1], f[2], f[3]), nvgRGBAf(f[0], f[1], f[2], f[3]));
		expectColor(m::rgbf(f[0], f[1], f[2]), nvgRGBf(f[0], f[1], f[2]));
	}
}

TEST(NvgAgreement, HslOverAndBeyondItsRange) {
	// NanoVG wraps the hue into one turn, so 1.5 counts as 0.5, -0.25 as 0.75 and -1.7 as 0.3. It
	// clamps saturation and lightness instead: 1.5 becomes 1, -0.5 becomes 0 and a lightness of 2
	// becomes 1.
	const float hues[] = {0, 0.1f, 1 / 6.0f, 0.25f, 0.5f, 0.7f, 0.99f, 1, 1.5f, -0.25f, -1.7f};
	const float sats[] = {0, 0.5f, 1, 1.5f, -0.5f};
	const float lights[] = {0, 0.25f, 0.5f, 0.75f, 1, 2};
	for (float h : hues) {
		for (float s : sats) {
			for (float l : lights) {
				SCOPED_TRACE(testing::Message() << "h=" << h << " s=" << s << " l=" << l);
				expectColor(m::hsla(h, s, l, 77), nvgHSLA(h, s, l, 77));
				expectColor(m::hsl(h, s, l), nvgHSL(h, s, l));
			}
		}
	}
}

TEST(NvgAgreement, LerpAndTransparency) {
	const NVGcolor a = nvgRGBA(10, 200, 30, 255), b = nvgRGBAf(0.9f, 0.1f, 0.5f, 0.25f);
	// NanoVG clamps the factor to 0..1, so -1 must give a and 2 must give b rather than
	// extrapolate.
	for (float u : {-1.0f, 0.0f, 0.25f, 0.5f, 0.9f, 1.0f, 2.0f}) {
		SCOPED_TRACE(u);
		expectColor(m::lerpRGBA(a, b, u), nvgLerpRGBA(a, b, u));
	}
	// This variant takes alpha as a byte, so 128 becomes about 0.502; the float variant below
	// stores its argument as it is, 1.5 included.
	for (unsigned char alpha : {0, 1, 128, 255}) {
		expectColor(m::transRGBA(b, alpha), nvgTransRGBA(b, alpha));
	}
	for (float alpha : {0.0f, 0.3f, 1.0f, 1.5f}) {
		expectColor(m::transRGBAf(a, alpha), nvgTransRGBAf(a, alpha));
	}
}

TEST(NvgAgreement, TransformConstructorsAndAngles) {
	const float values[] = {0, 0.3f, -1.2f, NVG_PI / 2, 3, 100};
	for (float v : values) {
		SCOPED_TRACE(v);
		float got[6], want[6];
		const struct {
			const char* name;
			// std::function lets plain functions and lambdas share one table. The lambdas capture
			// v by reference, so the table is built anew for each value and must not outlive its
			// pass of the loop.
			std::function<void(float*)> mine, real;
		} cases[] = {
			{"identity", m::transformIdentity, nvgTransformIdentity},
			{"translate", [&](float* t) { m::transformTranslate(t, v, -2 * v); },
				[&](float* t) { nvgTransformTranslate(t, v, -2 * v); }},
			{"scale", [&](float* t) { m::transformScale(t, v, v + 1); },
				[&](float* t) { nvgTransformScale(t, v, v + 1); }},
			{"rotate", [&](float* t) { m::transformRotate(t, v); }, [&](float* t) { nvgTransformRotate(t, v); }},
			{"skewX", [&](float* t) { m::transformSkewX(t, v); }, [&](float* t) { nvgTransformSkewX(t, v); }},
			{"skewY", [&](float* t) { m::transformSkewY(t, v); }, [&](float* t) { nvgTransformSkewY(t, v); }},
		};
		for (const auto& c : cases) {
			SCOPED_TRACE(c.name);
			c.mine(got);
			c.real(want);
			expectXform(got, want);
		}
		EXPECT_TRUE(close(m::degToRad(v), nvgDegToRad(v)));
		EXPECT_TRUE(close(m::radToDeg(v), nvgRadToDeg(v)));
	}
}

TEST(NvgAgreement, TransformProductsInverseAndPoints) {
	const float mats[][6] = {
		{1, 0, 0, 1, 0, 0},
		{2, 0, 0, 3, 10, -20},
		{0, 1, -1, 0, 5, 5},
		{0.5f, 0.2f, -0.3f, 1.5f, 7, 8},
		{1, 2, 2, 4, 3, 3},            // singular
		{1e-4f, 0, 0, 1e-4f, 1e4f, 0}, // nearly singular
		{1, 0, 0.5f, 1, -1e5f, 1e5f},
	};
	// Each matrix meets each other one in both orders, since the product does not commute. With
	// the second as a and the third as b, multiply gives the translation (25, 15) and premultiply
	// gives (20, -5).
	for (const auto& a : mats) {
		for (const auto& b : mats) {
			SCOPED_TRACE(testing::Message() << "a=" << testing::PrintToString(a) << " b=" << testing::PrintToString(b));
			float got[6], want[6];
			std::copy(a, a + 6, got);
			std::copy(a, a + 6, want);
			m::transformMultiply(got, b);
			nvgTransformMultiply(want, b);
			expectXform(got, want);

			// Both products overwrite their first argument, so a has to be copied in again before
			// the second one.
			std::copy(a, a + 6, got);
			std::copy(a, a + 6, want);
			m::transformPremultiply(got, b);
			nvgTransformPremultiply(want, b);
			expectXform(got, want);
		}
		SCOPED_TRACE(testing::Message() << "a=" << testing::PrintToString(a));
		// The two fills differ, so an element that only one side leaves unwritten shows up as a
		// mismatch.
		float got[6] = {9, 9, 9, 9, 9, 9}, want[6] = {7, 7, 7, 7, 7, 7};
		// The return value tells whether an inverse exists. NanoVG refuses determinants within
		// 1e-6 of zero and writes the identity, which covers the singular matrix (1*4 - 2*2 = 0)
		// and the nearly singular one (1e-8).
		EXPECT_EQ(m::transformInverse(got, a), nvgTransformInverse(want, a));
		expectXform(got, want);

		// For example, the third matrix takes (3, -4) to (4 + 5, 3 + 5) = (9, 8).
		for (const auto& p : {std::pair{0.0f, 0.0f}, std::pair{3.0f, -4.0f}, std::pair{1e3f, 2e3f}}) {
			float gx, gy, wx, wy;
			m::transformPoint(&gx, &gy, a, p.first, p.second);
			nvgTransformPoint(&wx, &wy, a, p.first, p.second);
			EXPECT_TRUE(close(gx, wx));
			EXPECT_TRUE(close(gy, wy));
		}
	}
}

// Paint constructors and the state stack need a real context.
class NvgAgreementWithContext : public ::testing::Test {
protected:
	// A failed ASSERT here makes GoogleTest skip the test body, so the tests can use vg without
	// checking it.
	void SetUp() override {
		std::string error;
		canvas = quorbel::gfx::OffscreenCanvas::create(8, 8, &error);
		ASSERT_NE(canvas, nullptr) << error;
		ASSERT_TRUE(canvas->beginFrame(1.0f, &error)) << error;
		vg = canvas->vg();
	}
	void TearDown() override {
		// TearDown runs even after a failed SetUp, when there may be no canvas, or a canvas
		// without an open frame.
		if (canvas && canvas->inFrame())
			canvas->endFrame();
	}
	std::unique_ptr<quorbel::gfx::OffscreenCanvas> canvas;
	NVGcontext* vg = nullptr;
};

TEST_F(NvgAgreementWithContext, GradientAndPatternPaints) {
	const NVGcolor in = nvgRGBA(255, 10, 20, 200), out = nvgRGBAf(0, 0.5f, 1, 0.1f);
	// Several cases sit on NanoVG's limits. A feather is at least 1, which the short line (length
	// 0.5), the thin ring (width 0.5) and the sharp box (0.25) all fall below. The zero-length
	// line has no direction to normalise, so NanoVG substitutes a fixed one.
	const struct {
		const char* name;
		NVGpaint mine, real;
	} cases[] = {
		{"linear down", m::linearGradient(0, 0, 0, 100, in, out), nvgLinearGradient(vg, 0, 0, 0, 100, in, out)},
		{"linear diagonal", m::linearGradient(10, 20, -30, 50, in, out),
			nvgLinearGradient(vg, 10, 20, -30, 50, in, out)},
		{"linear short", m::linearGradient(5, 5, 5.5f, 5, in, out), nvgLinearGradient(vg, 5, 5, 5.5f, 5, in, out)},
		{"linear zero length", m::linearGradient(5, 5, 5, 5, in, out), nvgLinearGradient(vg, 5, 5, 5, 5, in, out)},
		{"radial", m::radialGradient(30, 40, 5, 25, in, out), nvgRadialGradient(vg, 30, 40, 5, 25, in, out)},
		{"radial thin ring", m::radialGradient(30, 40, 10, 10.5f, in, out),
			nvgRadialGradient(vg, 30, 40, 10, 10.5f, in, out)},
		{"box", m::boxGradient(10, 20, 30, 40, 4, 8, in, out), nvgBoxGradient(vg, 10, 20, 30, 40, 4, 8, in, out)},
		{"box sharp", m::boxGradient(-5, 0, 10, 10, 0, 0.25f, in, out),
			nvgBoxGradient(vg, -5, 0, 10, 10, 0, 0.25f, in, out)},
		{"image", m::imagePattern(3, 4, 50, 60, 0.7f, 5, 0.5f), nvgImagePattern(vg, 3, 4, 50, 60, 0.7f, 5, 0.5f)},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.name);
		expectPaint(c.mine, c.real);
	}

	// The current transform is applied when the paint is used, not when it
	// is made.
	nvgTranslate(vg, 7, 9);
	nvgRotate(vg, 0.4f);
	// The functions in m take no context and cannot see the translation and rotation, so agreement
	// here shows that NanoVG's paints ignore them as well.
	expectPaint(m::linearGradient(1, 2, 3, 4, in, out), nvgLinearGradient(vg, 1, 2, 3, 4, in, out));
	expectPaint(m::radialGradient(1, 2, 3, 4, in, out), nvgRadialGradient(vg, 1, 2, 3, 4, in, out));
}

struct NoExtra {};
using Stack = m::StateStack<NoExtra>;

TEST_F(NvgAgreementWithContext, TransformAndTintThroughSaveRestoreAndTheDepthLimit) {
	const NVGcolor warm = nvgRGBAf(1, 0.5f, 0.25f, 0.8f);
	// Each entry pairs a NanoVG call with its counterpart on the stack, using the same arguments.
	// Entries are picked by position, so their order must match the enum below.
	const struct Op {
		const char* name;
		std::function<void(NVGcontext*)> real;
		std::function<void(Stack&)> mine;
	} ops[] = {
		{"translate", [](NVGcontext* c) { nvgTranslate(c, 3, -4); }, [](Stack& s) { s.translate(3, -4); }},
		{"rotate", [](NVGcontext* c) { nvgRotate(c, 0.3f); }, [](Stack& s) { s.rotate(0.3f); }},
		{"scale", [](NVGcontext* c) { nvgScale(c, 1.5f, 0.5f); }, [](Stack& s) { s.scale(1.5f, 0.5f); }},
		{"skewX", [](NVGcontext* c) { nvgSkewX(c, 0.2f); }, [](Stack& s) { s.skewX(0.2f); }},
		{"skewY", [](NVGcontext* c) { nvgSkewY(c, -0.1f); }, [](Stack& s) { s.skewY(-0.1f); }},
		{"transform", [](NVGcontext* c) { nvgTransform(c, 1, 0.1f, 0.2f, 1, 5, 6); },
			[](Stack& s) { s.transform(1, 0.1f, 0.2f, 1, 5, 6); }},
		{"save", nvgSave, [](Stack& s) { s.save(); }},
		{"restore", nvgRestore, [](Stack& s) { s.restore(); }},
		{"reset", nvgReset, [](Stack& s) { s.reset(); }},
		{"resetTransform", nvgResetTransform, [](Stack& s) { s.resetTransform(); }},
		{"globalTint", [&](NVGcontext* c) { nvgGlobalTint(c, warm); }, [&](Stack& s) { s.globalTint(warm); }},
		{"globalAlpha", [](NVGcontext* c) { nvgGlobalAlpha(c, 0.6f); }, [](Stack& s) { s.globalAlpha(0.6f); }},
		{"alpha", [](NVGcontext* c) { nvgAlpha(c, 0.5f); }, [](Stack& s) { s.alpha(0.5f); }},
		{"tint", [&](NVGcontext* c) { nvgTint(c, warm); }, [&](Stack& s) { s.tint(warm); }},
	};
	enum { T, R, S, KX, KY, X, SAVE, RESTORE, RESET, IDENT, GTINT, GALPHA, ALPHA, TINT };
	// The first stretch has two saves but three restores: the third finds only the bottom state
	// and must change nothing. A reset between a save and its restore must affect the top state
	// alone, so that the restore brings the older one back.
	std::vector<int> script = {T, R, SAVE, S, KX, SAVE, X, RESTORE, KY, RESTORE, RESTORE, T, SAVE, RESET, T, RESTORE,
		SAVE, IDENT, S, RESTORE,
		// Alpha and tint scale what is there; the global
		// setters replace it; all of it is saved state.
		ALPHA, SAVE, TINT, ALPHA, GALPHA, ALPHA, SAVE, GTINT, TINT, RESTORE, RESTORE, SAVE, GTINT, RESET, RESTORE};
	// Past NanoVG's depth limit saves are dropped, so the restores that
	// follow land on an earlier state than a naive stack would.
	for (int i = 0; i < 40; ++i)
		script.insert(script.end(), {SAVE, T, ALPHA});
	// NanoVG holds 32 states, the bottom one included, so 31 of the 40 saves take effect and the
	// later groups pile onto the top state. The first restore therefore returns to the state after
	// group 30, not 39, and the last nine restores do nothing.
	for (int i = 0; i < 40; ++i)
		script.push_back(RESTORE);
	// One more change after the surplus restores shows that both sides are still editing the same
	// state.
	script.push_back(R);

	// SetUp has already begun a frame, so the context starts from its reset state, and a new stack
	// has to match that.
	Stack mine;
	for (size_t i = 0; i < script.size(); ++i) {
		const Op& op = ops[script[i]];
		SCOPED_TRACE(testing::Message() << "step " << i << " " << op.name);
		// Both sides are compared after every step, so the first failure names the operation where
		// they part.
		op.real(vg);
		op.mine(mine);
		float want[6];
		nvgCurrentTransform(vg, want);
		expectXform(mine.xform(), want);
		expectColor(mine.tint(), nvgGetGlobalTint(vg));
	}

	// The script leaves the bottom state moved, rotated and half transparent, so beginning a frame
	// has something to clear; both sides must drop it and start afresh.
	nvgBeginFrame(vg, 8, 8, 1);
	mine.beginFrame();
	float want[6];
	nvgCurrentTransform(vg, want);
	expectXform(mine.xform(), want);
	expectColor(mine.tint(), nvgGetGlobalTint(vg));
}

} // namespace
