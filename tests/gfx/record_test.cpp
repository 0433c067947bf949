/*
 * Tests a library that defines the functions of nanovg.h but writes down the calls instead of
 * drawing. Drawing and state calls add an entry with name, arguments and text, which the tests
 * read back; queries such as nvgTextBounds add none and answer from state the recorder tracks,
 * like transform, tint, fonts and text style. Because that state is shared, the fixture resets it
 * before and after a test, and expected ids such as 0 for the first font depend on this. The last
 * test compares the C functions with the C++ arithmetic in nvgmath.
 */
#include "gfx/nvg_record.hpp"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "gfx/nvg_math.hpp"
#include "nanovg.h"

namespace {

namespace rec = quorbel::nvgrec;

const char* const kDeclared[] = {
#include "nanovg_declared.inc"
};

std::vector<double> colorArgs(NVGcolor c) {
	std::vector<double> v;
	rec::appendColor(v, c);
	return v;
}

class RecorderTest : public ::testing::Test {
protected:
	void SetUp() override {
		rec::reset();
	}
	void TearDown() override {
		rec::reset();
	}
	// Fetched while the fixture is built, before SetUp resets the recorder; this works because
	// context keeps returning the same pointer.
	NVGcontext* vg = rec::context();
};

TEST(RecorderLinkage, DefinesEveryFunctionNanovgHDeclaresWithCLinkage) {
	// Guards the header parse as much as the library: nanovg.h declares over
	// a hundred functions.
	ASSERT_GT(std::size(kDeclared), 100u);
	std::set<std::string> seen;
	for (const char* name : kDeclared) {
		EXPECT_TRUE(seen.insert(name).second) << "listed twice: " << name;
		// dlsym looks for the plain name, so a function defined with C++ linkage, whose symbol is
		// mangled, isn't found.
		EXPECT_NE(dlsym(RTLD_DEFAULT, name), nullptr) << name << " is not defined as a C symbol";
	}
}

TEST_F(RecorderTest, ContextIsAStableNonNullPointer) {
	EXPECT_NE(vg, nullptr);
	EXPECT_EQ(rec::context(), vg);
}

TEST_F(RecorderTest, RecordsCallsWithTheirArgumentsInOrder) {
	const NVGcolor red = nvgRGBA(255, 0, 0, 128);
	// Enum arguments are expected as their integer values: NVG_ALIGN_CENTER | NVG_ALIGN_MIDDLE is
	// 2 | 16 = 18. Pointers are left out, so nvgUpdateImage has just its image id. The comparison
	// below is exact, which works because a float holds these numbers exactly; the exception, 128
	// / 255.0f, is computed in float like the colour itself.
	const struct {
		std::function<void()> call;
		const char* name;
		std::vector<double> args;
	} cases[] = {
		{[&] { nvgBeginFrame(vg, 100, 50, 2); }, "nvgBeginFrame", {100, 50, 2}},
		{[&] { nvgBeginPath(vg); }, "nvgBeginPath", {}},
		{[&] { nvgMoveTo(vg, 1.5f, -2); }, "nvgMoveTo", {1.5, -2}},
		{[&] { nvgLineTo(vg, 3, 4); }, "nvgLineTo", {3, 4}},
		{[&] { nvgBezierTo(vg, 1, 2, 3, 4, 5, 6); }, "nvgBezierTo", {1, 2, 3, 4, 5, 6}},
		{[&] { nvgQuadTo(vg, 1, 2, 3, 4); }, "nvgQuadTo", {1, 2, 3, 4}},
		{[&] { nvgArcTo(vg, 1, 2, 3, 4, 5); }, "nvgArcTo", {1, 2, 3, 4, 5}},
		{[&] { nvgArc(vg, 10, 20, 5, 0.25f, 1.5f, NVG_CW); }, "nvgArc", {10, 20, 5, 0.25, 1.5, 2}},
		{[&] { nvgRect(vg, 1, 2, 30, 40); }, "nvgRect", {1, 2, 30, 40}},
		{[&] { nvgRoundedRect(vg, 1, 2, 30, 40, 3); }, "nvgRoundedRect", {1, 2, 30, 40, 3}},
		{[&] { nvgRoundedRectVarying(vg, 1, 2, 3, 4, 5, 6, 7, 8); }, "nvgRoundedRectVarying", {1, 2, 3, 4, 5, 6, 7, 8}},
		{[&] { nvgCircle(vg, 7, 8, 9); }, "nvgCircle", {7, 8, 9}},
		{[&] { nvgEllipse(vg, 7, 8, 9, 10); }, "nvgEllipse", {7, 8, 9, 10}},
		{[&] { nvgClosePath(vg); }, "nvgClosePath", {}},
		{[&] { nvgPathWinding(vg, NVG_HOLE); }, "nvgPathWinding", {2}},
		{[&] { nvgFillColor(vg, red); }, "nvgFillColor", {1, 0, 0, 128 / 255.0f}},
		{[&] { nvgStrokeColor(vg, nvgRGBf(0.25f, 0.5f, 0.75f)); }, "nvgStrokeColor", {0.25, 0.5, 0.75, 1}},
		{[&] { nvgStrokeWidth(vg, 1.25f); }, "nvgStrokeWidth", {1.25}},
		{[&] { nvgLineCap(vg, NVG_ROUND); }, "nvgLineCap", {1}},
		{[&] { nvgLineJoin(vg, NVG_BEVEL); }, "nvgLineJoin", {3}},
		{[&] { nvgMiterLimit(vg, 4); }, "nvgMiterLimit", {4}},
		{[&] { nvgFill(vg); }, "nvgFill", {}},
		{[&] { nvgStroke(vg); }, "nvgStroke", {}},
		{[&] { nvgSave(vg); }, "nvgSave", {}},
		{[&] { nvgTranslate(vg, 5, 6); }, "nvgTranslate", {5, 6}},
		{[&] { nvgRotate(vg, 0.5f); }, "nvgRotate", {0.5}},
		{[&] { nvgScale(vg, 2, 3); }, "nvgScale", {2, 3}},
		{[&] { nvgSkewX(vg, 0.25f); }, "nvgSkewX", {0.25}},
		{[&] { nvgTransform(vg, 1, 2, 3, 4, 5, 6); }, "nvgTransform", {1, 2, 3, 4, 5, 6}},
		{[&] { nvgResetTransform(vg); }, "nvgResetTransform", {}},
		{[&] { nvgRestore(vg); }, "nvgRestore", {}},
		{[&] { nvgReset(vg); }, "nvgReset", {}},
		{[&] { nvgScissor(vg, 1, 2, 3, 4); }, "nvgScissor", {1, 2, 3, 4}},
		{[&] { nvgIntersectScissor(vg, 5, 6, 7, 8); }, "nvgIntersectScissor", {5, 6, 7, 8}},
		{[&] { nvgResetScissor(vg); }, "nvgResetScissor", {}},
		{[&] { nvgGlobalCompositeOperation(vg, NVG_LIGHTER); }, "nvgGlobalCompositeOperation", {8}},
		{[&] { nvgGlobalCompositeBlendFunc(vg, NVG_ONE, NVG_ZERO); }, "nvgGlobalCompositeBlendFunc", {2, 1}},
		{[&] { nvgGlobalCompositeBlendFuncSeparate(vg, NVG_SRC_ALPHA, NVG_ONE, NVG_ZERO, NVG_DST_COLOR); },
			"nvgGlobalCompositeBlendFuncSeparate", {64, 2, 1, 16}},
		{[&] { nvgShapeAntiAlias(vg, 0); }, "nvgShapeAntiAlias", {0}},
		{[&] { nvgGlobalAlpha(vg, 0.5f); }, "nvgGlobalAlpha", {0.5}},
		{[&] { nvgAlpha(vg, 0.25f); }, "nvgAlpha", {0.25}},
		{[&] { nvgGlobalTint(vg, nvgRGBAf(0.5f, 0.25f, 1, 0.75f)); }, "nvgGlobalTint", {0.5, 0.25, 1, 0.75}},
		{[&] { nvgTint(vg, nvgRGBAf(1, 0.5f, 0.5f, 1)); }, "nvgTint", {1, 0.5, 0.5, 1}},
		{[&] { nvgSkewY(vg, -0.5f); }, "nvgSkewY", {-0.5}},
		{[&] { nvgFontBlur(vg, 2); }, "nvgFontBlur", {2}},
		{[&] { nvgTextLineHeight(vg, 1.5f); }, "nvgTextLineHeight", {1.5}},
		{[&] { nvgResetFallbackFontsId(vg, 4); }, "nvgResetFallbackFontsId", {4}},
		{[&] { nvgUpdateImage(vg, 7, nullptr); }, "nvgUpdateImage", {7}},
		{[&] { nvgImagePattern(vg, 1, 2, 3, 4, 0.5f, 6, 0.75f); }, "nvgImagePattern", {1, 2, 3, 4, 0.5, 6, 0.75}},
		{[&] { nvgCancelFrame(vg); }, "nvgCancelFrame", {}},
		{[&] { nvgFontSize(vg, 13); }, "nvgFontSize", {13}},
		{[&] { nvgFontFaceId(vg, 3); }, "nvgFontFaceId", {3}},
		{[&] { nvgTextLetterSpacing(vg, 0.75f); }, "nvgTextLetterSpacing", {0.75}},
		{[&] { nvgTextAlign(vg, NVG_ALIGN_CENTER | NVG_ALIGN_MIDDLE); }, "nvgTextAlign", {18}},
		{[&] { nvgEndFrame(vg); }, "nvgEndFrame", {}},
	};
	for (const auto& c : cases)
		c.call();

	// Fatal, since the loop indexes by position. An equal count also shows that a call such as
	// nvgRect adds one entry and none for the path commands it stands for.
	ASSERT_EQ(rec::calls().size(), std::size(cases));
	for (size_t i = 0; i < std::size(cases); ++i) {
		SCOPED_TRACE(cases[i].name);
		EXPECT_EQ(rec::calls()[i].name, cases[i].name);
		EXPECT_EQ(rec::calls()[i].args, cases[i].args);
		EXPECT_EQ(rec::calls()[i].text, "");
	}
}

TEST_F(RecorderTest, PureHelpersAndQueriesAreNotRecorded) {
	// Return values don't matter here, as what counts is the absence of entries. Gradient
	// constructors aren't in this group: they return a value too, but they are recorded.
	nvgRGBA(1, 2, 3, 4);
	nvgHSL(0.5f, 0.5f, 0.5f);
	float t[6], inv[6], x, y;
	nvgTransformIdentity(t);
	nvgTransformInverse(inv, t);
	nvgTransformPoint(&x, &y, t, 1, 2);
	nvgCurrentTransform(vg, t);
	nvgTextBounds(vg, 0, 0, "abc", nullptr, nullptr);
	nvgFindFont(vg, "x");
	EXPECT_TRUE(rec::calls().empty()) << testing::PrintToString(rec::callNames());
}

TEST_F(RecorderTest, TextIsRecordedUpToEndOrNul) {
	const char* s = "Cutoff frequency";
	const struct {
		std::function<void()> call;
		const char* name;
		std::vector<double> args;
		// What the recorder should keep of the string. The end pointer is exclusive, so s + 6
		// stops before the space and gives Cutoff, while a null end means up to the terminating
		// NUL. An empty range and a null string both give an empty text.
		std::string text;
	} cases[] = {
		{[&] { nvgText(vg, 10, 20, s, nullptr); }, "nvgText", {10, 20}, "Cutoff frequency"},
		{[&] { nvgText(vg, 1, 2, s, s + 6); }, "nvgText", {1, 2}, "Cutoff"},
		{[&] { nvgText(vg, 1, 2, s, s); }, "nvgText", {1, 2}, ""},
		{[&] { nvgText(vg, 1, 2, nullptr, nullptr); }, "nvgText", {1, 2}, ""},
		{[&] { nvgTextBox(vg, 5, 6, 70, s + 7, nullptr); }, "nvgTextBox", {5, 6, 70}, "frequency"},
		{[&] { nvgTextBox(vg, 5, 6, 70, s, s + 3); }, "nvgTextBox", {5, 6, 70}, "Cut"},
		{[&] { nvgFontFace(vg, "sans"); }, "nvgFontFace", {}, "sans"},
		{[&] { nvgText(vg, 0, 0, "\xC3\xA9t\xC3\xA9", nullptr); }, "nvgText", {0, 0}, "\xC3\xA9t\xC3\xA9"},
	};
	for (const auto& c : cases)
		c.call();
	ASSERT_EQ(rec::calls().size(), std::size(cases));
	for (size_t i = 0; i < std::size(cases); ++i) {
		SCOPED_TRACE(i);
		EXPECT_EQ(rec::calls()[i].name, cases[i].name);
		EXPECT_EQ(rec::calls()[i].args, cases[i].args);
		EXPECT_EQ(rec::calls()[i].text, cases[i].text);
	}
}

TEST_F(RecorderTest, GradientsCarryTheirPaintIntoFillAndStroke) {
	const NVGcolor top = nvgRGB(10, 20, 30), bottom = nvgRGBA(40, 50, 60, 70);
	const NVGpaint linear = nvgLinearGradient(vg, 0, 0, 0, 100, top, bottom);
	const NVGpaint radial = nvgRadialGradient(vg, 50, 60, 5, 25, top, bottom);
	const NVGpaint box = nvgBoxGradient(vg, 10, 20, 30, 40, 4, 8, top, bottom);
	nvgFillPaint(vg, linear);
	nvgStrokePaint(vg, radial);
	nvgFillPaint(vg, box);

	// What the gradient calls themselves were given.
	std::vector<double> linearArgs{0, 0, 0, 100};
	// Four coordinates are followed by two colours of four numbers, inner first, making twelve
	// arguments.
	rec::appendColor(linearArgs, top);
	rec::appendColor(linearArgs, bottom);
	ASSERT_EQ(rec::callsNamed("nvgLinearGradient").size(), 1u);
	EXPECT_EQ(rec::callsNamed("nvgLinearGradient")[0].args, linearArgs);

	// Paint contents, checked field by field.
	const struct {
		const char* name;
		NVGpaint paint;
		// e and f are the translation, xform[4] and xform[5]. The linear box is centred 1e5 above
		// the start, so its half height is 1e5 plus half the length of 100. The radial one has
		// radius (5 + 25) / 2 = 15 and feather 25 - 5 = 20. The box one is centred at (10 + 30 /
		// 2, 20 + 40 / 2) = (25, 40) with half sizes 15 and 20.
		float extent0, extent1, radius, feather, e, f;
	} paints[] = {
		// Vertical linear gradient: a huge box whose lower edge is at y=50.
		{"linear", linear, 1e5f, 1e5f + 50, 0, 100, 0, -1e5f},
		{"radial", radial, 15, 15, 15, 20, 50, 60},
		{"box", box, 15, 20, 4, 8, 25, 40},
	};
	for (const auto& p : paints) {
		SCOPED_TRACE(p.name);
		EXPECT_EQ(p.paint.innerColor.r, top.r);
		EXPECT_EQ(p.paint.innerColor.a, 1.0f);
		EXPECT_EQ(p.paint.outerColor.b, bottom.b);
		EXPECT_EQ(p.paint.outerColor.a, 70 / 255.0f);
		EXPECT_FLOAT_EQ(p.paint.extent[0], p.extent0);
		EXPECT_FLOAT_EQ(p.paint.extent[1], p.extent1);
		EXPECT_FLOAT_EQ(p.paint.radius, p.radius);
		EXPECT_FLOAT_EQ(p.paint.feather, p.feather);
		EXPECT_FLOAT_EQ(p.paint.xform[4], p.e);
		EXPECT_FLOAT_EQ(p.paint.xform[5], p.f);
		EXPECT_EQ(p.paint.image, 0);
	}

	// Fill and stroke record exactly the paint they were handed.
	const auto fills = rec::callsNamed("nvgFillPaint");
	const auto strokes = rec::callsNamed("nvgStrokePaint");
	ASSERT_EQ(fills.size(), 2u);
	ASSERT_EQ(strokes.size(), 1u);
	// These are references, so the vectors from callsNamed are kept in named variables that
	// outlive the loop.
	const struct {
		const rec::Call& call;
		const NVGpaint& paint;
	} uses[] = {{fills[0], linear}, {strokes[0], radial}, {fills[1], box}};
	for (const auto& u : uses) {
		std::vector<double> expected;
		rec::appendPaint(expected, u.paint);
		ASSERT_EQ(expected.size(), rec::kPaintArgs);
		EXPECT_EQ(u.call.args, expected);
	}
}

TEST_F(RecorderTest, TracksTheTransformThroughSaveAndRestore) {
	auto current = [&] {
		std::vector<float> t(6);
		nvgCurrentTransform(vg, t.data());
		return t;
	};
	const std::vector<float> identity{1, 0, 0, 1, 0, 0};
	EXPECT_EQ(current(), identity);

	nvgTranslate(vg, 10, 20);
	nvgSave(vg);
	nvgScale(vg, 2, 3);
	// Scale applies first, then the earlier translate.
	EXPECT_EQ(current(), (std::vector<float>{2, 0, 0, 3, 10, 20}));
	float x, y;
	const std::vector<float> t = current();
	nvgTransformPoint(&x, &y, t.data(), 1, 1);
	// (1, 1) is scaled to (2, 3) and then moved by (10, 20); in the other order it would be (22,
	// 63).
	EXPECT_FLOAT_EQ(x, 12);
	EXPECT_FLOAT_EQ(y, 23);

	nvgRestore(vg);
	EXPECT_EQ(current(), (std::vector<float>{1, 0, 0, 1, 10, 20}));
	nvgRestore(vg); // nothing left to restore: ignored
	EXPECT_EQ(current(), (std::vector<float>{1, 0, 0, 1, 10, 20}));
	nvgReset(vg);
	EXPECT_EQ(current(), identity);

	nvgTranslate(vg, 1, 1);
	nvgBeginFrame(vg, 10, 10, 1); // a frame starts from the default state
	EXPECT_EQ(current(), identity);
}

TEST_F(RecorderTest, GlobalTintFollowsTheAlphaCallsAndSaveRestore) {
	auto tint = [&] { return colorArgs(nvgGetGlobalTint(vg)); };
	EXPECT_EQ(tint(), (std::vector<double>{1, 1, 1, 1}));
	nvgGlobalAlpha(vg, 0.5f);
	nvgSave(vg);
	nvgAlpha(vg, 0.5f); // scales the alpha already set
	EXPECT_EQ(tint(), (std::vector<double>{1, 1, 1, 0.25}));
	nvgTint(vg, nvgRGBAf(0.5f, 1, 0.25f, 1));
	EXPECT_EQ(tint(), (std::vector<double>{0.5, 1, 0.25, 0.25}));
	nvgGlobalAlpha(vg, 0.75f); // replaces it
	EXPECT_EQ(tint(), (std::vector<double>{0.5, 1, 0.25, 0.75}));
	// Back to the tint at the save, where alpha was 0.5; the tint and alpha calls made since are
	// gone.
	nvgRestore(vg);
	EXPECT_EQ(tint(), (std::vector<double>{1, 1, 1, 0.5}));
	nvgGlobalTint(vg, nvgRGBAf(0.25f, 0.5f, 0.75f, 1));
	EXPECT_EQ(tint(), (std::vector<double>{0.25, 0.5, 0.75, 1}));
	nvgReset(vg);
	EXPECT_EQ(tint(), (std::vector<double>{1, 1, 1, 1}));
	// nvgGetGlobalTint is a query.
	EXPECT_EQ(rec::callsNamed("nvgGetGlobalTint").size(), 0u);
}

TEST_F(RecorderTest, FontsGetIncreasingIdsAndCanBeFound) {
	EXPECT_EQ(nvgCreateFont(vg, "sans", "res/fonts/sans.ttf"), 0);
	EXPECT_EQ(nvgCreateFont(vg, "bold", "res/fonts/bold.ttf"), 1);
	// File, indexed and memory fonts draw their ids from one sequence, here 0 to 3.
	EXPECT_EQ(nvgCreateFontAtIndex(vg, "mono", "res/fonts/mono.ttc", 2), 2);
	// Memory fonts are handed over with freeData=1; the stand-in must free
	// them like NanoVG would (the leak checker notices otherwise).
	auto* data = static_cast<unsigned char*>(std::malloc(16));
	std::memset(data, 0, 16);
	EXPECT_EQ(nvgCreateFontMem(vg, "mem", data, 16, 1), 3);
	// A missing name or path is refused with -1, and the refused name isn't found later.
	EXPECT_EQ(nvgCreateFont(vg, nullptr, "x.ttf"), -1);
	EXPECT_EQ(nvgCreateFont(vg, "nofile", nullptr), -1);

	const struct {
		const char* name;
		int id;
	} finds[] = {{"sans", 0}, {"bold", 1}, {"mono", 2}, {"mem", 3}, {"nofile", -1}, {"serif", -1}};
	for (const auto& f : finds)
		EXPECT_EQ(nvgFindFont(vg, f.name), f.id) << f.name;
	EXPECT_EQ(nvgFindFont(vg, nullptr), -1);

	const auto created = rec::callsNamed("nvgCreateFont");
	// sans and bold make two; the other two are the refused calls, which are recorded as well.
	ASSERT_EQ(created.size(), 4u);
	EXPECT_EQ(created[0].text, "sans");
	EXPECT_EQ(created[0].text2, "res/fonts/sans.ttf");
	EXPECT_EQ(created[1].text2, "res/fonts/bold.ttf");
	EXPECT_EQ(rec::callsNamed("nvgCreateFontAtIndex").at(0).args, (std::vector<double>{2}));
	// The size and the freeData flag; the data pointer isn't part of the arguments.
	EXPECT_EQ(rec::callsNamed("nvgCreateFontMem").at(0).args, (std::vector<double>{16, 1}));

	EXPECT_EQ(nvgAddFallbackFontId(vg, 0, 1), 1);
	EXPECT_EQ(nvgAddFallbackFontId(vg, 0, 9), 0);
	EXPECT_EQ(nvgAddFallbackFont(vg, "sans", "bold"), 1);
	EXPECT_EQ(rec::callsNamed("nvgAddFallbackFont").at(0).text2, "bold");

	// clear() forgets the calls but keeps the fonts; reset() forgets both.
	rec::clear();
	EXPECT_TRUE(rec::calls().empty());
	EXPECT_EQ(nvgFindFont(vg, "bold"), 1);
	rec::reset();
	EXPECT_EQ(nvgFindFont(vg, "bold"), -1);
	EXPECT_EQ(nvgCreateFont(vg, "again", "a.ttf"), 0);
}

TEST_F(RecorderTest, ImagesGetIdsAndKnownSizes) {
	const unsigned char pixels[2 * 3 * 4] = {};
	const int a = nvgCreateImageRGBA(vg, 2, 3, 0, pixels);
	const int b = nvgCreateImage(vg, "res/panel.png", NVG_IMAGE_GENERATE_MIPMAPS);
	EXPECT_GT(a, 0);
	EXPECT_GT(b, a);
	// An image with no width gets 0, the failure value, yet the call is recorded:
	// nvgCreateImageRGBA appears twice in the names below.
	EXPECT_EQ(nvgCreateImageRGBA(vg, 0, 3, 0, pixels), 0);
	// Started at -1 so that outputs left unwritten don't pass for a size.
	int w = -1, h = -1;
	nvgImageSize(vg, a, &w, &h);
	EXPECT_EQ(w, 2);
	EXPECT_EQ(h, 3);
	nvgDeleteImage(vg, a);
	nvgImageSize(vg, a, &w, &h);
	EXPECT_EQ(w, 0);
	EXPECT_EQ(h, 0);
	EXPECT_EQ(rec::callNames(),
		(std::vector<std::string>{"nvgCreateImageRGBA", "nvgCreateImage", "nvgCreateImageRGBA", "nvgDeleteImage"}));
	EXPECT_EQ(rec::calls()[1].text, "res/panel.png");
	EXPECT_EQ(rec::calls()[1].args, (std::vector<double>{1}));
}

TEST_F(RecorderTest, TextMeasuringIsPlausibleAndFollowsStyle) {
	nvgFontSize(vg, 20);
	// A character advances by half the font size plus the letter spacing: 20 / 2 + 0 = 10 here,
	// then 10 / 2 + 2 = 7 and 20 / 2 + 2 = 12 further down.
	const float adv = rec::charAdvance();
	EXPECT_FLOAT_EQ(adv, 10);

	float b[4];
	const struct {
		int align;
		const char* text;
		// Expected box for text placed at (100, 50). At size 20 the ascent is 16 and the descent
		// 4, so baseline text spans y 34 to 54. Four characters are 40 wide, which centred runs
		// from 80 to 120. Top alignment puts the box below y = 50 and bottom alignment above it.
		float x0, y0, x1, y1;
	} cases[] = {
		{NVG_ALIGN_LEFT | NVG_ALIGN_BASELINE, "abcd", 100, 34, 140, 54},
		{NVG_ALIGN_CENTER | NVG_ALIGN_BASELINE, "abcd", 80, 34, 120, 54},
		{NVG_ALIGN_RIGHT | NVG_ALIGN_TOP, "ab", 80, 50, 100, 70},
		{NVG_ALIGN_LEFT | NVG_ALIGN_BOTTOM, "\xC3\xA9t\xC3\xA9", 100, 30, 130, 50}, // 3 characters
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.text);
		nvgTextAlign(vg, c.align);
		const float width = nvgTextBounds(vg, 100, 50, c.text, nullptr, b);
		// The last text has five bytes but three characters, so width must be counted in UTF-8
		// characters: 3 * 10 = 30.
		EXPECT_FLOAT_EQ(width, c.x1 - c.x0);
		EXPECT_FLOAT_EQ(b[0], c.x0);
		EXPECT_FLOAT_EQ(b[1], c.y0);
		EXPECT_FLOAT_EQ(b[2], c.x1);
		EXPECT_FLOAT_EQ(b[3], c.y1);
		// nvgText returns where the next character would go.
		EXPECT_FLOAT_EQ(nvgText(vg, 100, 50, c.text, nullptr), c.x1);
	}

	nvgTextLetterSpacing(vg, 2);
	// Spacing is added after the last character as well: 3 * (10 + 2) = 36.
	EXPECT_FLOAT_EQ(nvgTextBounds(vg, 0, 0, "abc", nullptr, nullptr), 36);
	nvgSave(vg);
	nvgFontSize(vg, 10);
	EXPECT_FLOAT_EQ(rec::charAdvance(), 7);
	nvgRestore(vg);
	EXPECT_FLOAT_EQ(rec::charAdvance(), 12);

	float asc, desc, lineh;
	nvgTextMetrics(vg, &asc, &desc, &lineh);
	EXPECT_FLOAT_EQ(asc, 16);
	EXPECT_FLOAT_EQ(desc, -4);
	EXPECT_FLOAT_EQ(lineh, 20);

	NVGglyphPosition pos[8];
	nvgTextAlign(vg, NVG_ALIGN_LEFT);
	ASSERT_EQ(nvgTextGlyphPositions(vg, 5, 0, "\xC3\xA9xy", nullptr, pos, 8), 3);
	EXPECT_FLOAT_EQ(pos[2].x, 5 + 2 * 12);
	// str points into the original text. x is the second glyph but the third byte, as the first
	// character takes two.
	EXPECT_EQ(std::string(pos[1].str, 1), "x");
	EXPECT_EQ(nvgTextGlyphPositions(vg, 5, 0, "abcdef", nullptr, pos, 2), 2);
}

TEST_F(RecorderTest, BreakLinesWrapsAtSpacesNewlinesAndLongWords) {
	nvgFontSize(vg, 20); // 10 units per character
	const struct {
		const char* text;
		float width;
		// Worked out at 10 units per character: "one two" is 70 wide and fits in 75, while adding
		// "three" would need 130. Spaces at a break belong to neither row, and an empty line
		// between newlines gives an empty row. With a width below one character, even a negative
		// one, a row still takes one character, so the text is used up.
		std::vector<std::string> rows;
	} cases[] = {
		{"one two three", 1000, {"one two three"}},
		{"one two three", 75, {"one two", "three"}},
		{"one two three", 50, {"one", "two", "three"}},
		{"one two three", 40, {"one", "two", "thre", "e"}}, // a word wider than a row is split
		{"a\nb\n\nc", 1000, {"a", "b", "", "c"}},
		{"abcdefgh", 30, {"abc", "def", "gh"}},
		{"  lead", 1000, {"lead"}},
		{"", 100, {}},
		{"word", -5, {"w", "o", "r", "d"}},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(testing::Message() << '"' << c.text << "\" in " << c.width);
		NVGtextRow rows[16];
		const int n = nvgTextBreakLines(vg, c.text, nullptr, c.width, rows, 16);
		std::vector<std::string> got;
		for (int i = 0; i < n; ++i) {
			got.emplace_back(rows[i].start, rows[i].end);
			EXPECT_FLOAT_EQ(rows[i].width, 10.0f * got.back().size());
		}
		EXPECT_EQ(got, c.rows);
	}
	NVGtextRow one[1];
	// The row limit ends the work early: one row fills the array although more text follows, and a
	// limit of 0 must give 0.
	EXPECT_EQ(nvgTextBreakLines(vg, "a b c", nullptr, 10, one, 1), 1);
	EXPECT_EQ(nvgTextBreakLines(vg, "a b c", nullptr, 10, one, 0), 0);

	// The box bounds cover every wrapped row.
	float b[4];
	nvgTextAlign(vg, NVG_ALIGN_LEFT | NVG_ALIGN_TOP);
	nvgTextBoxBounds(vg, 0, 0, 75, "one two three", nullptr, b);
	EXPECT_FLOAT_EQ(b[0], 0);
	EXPECT_FLOAT_EQ(b[1], 0);
	// The widest row is "one two", 7 * 10 = 70, and two rows of 20 give the height of 40; the wrap
	// width of 75 isn't the right edge.
	EXPECT_FLOAT_EQ(b[2], 70);
	EXPECT_FLOAT_EQ(b[3], 40);
}

TEST_F(RecorderTest, CEntryPointsForwardToTheMatchingArithmetic) {
	namespace m = quorbel::nvgmath;
	const NVGcolor c0 = nvgRGBA(10, 20, 30, 40), c1 = nvgRGBAf(0.9f, 0.8f, 0.7f, 0.6f);
	// got goes through the C function and want through nvgmath with the same inputs. They are
	// compared without a tolerance, so a wrapper that did its own slightly different sums would
	// fail.
	const struct {
		const char* name;
		NVGcolor got, want;
	} colours[] = {
		{"nvgRGB", nvgRGB(1, 2, 3), m::rgb(1, 2, 3)},
		{"nvgRGBf", nvgRGBf(0.1f, 0.2f, 0.3f), m::rgbf(0.1f, 0.2f, 0.3f)},
		{"nvgRGBA", c0, m::rgba(10, 20, 30, 40)},
		{"nvgRGBAf", c1, m::rgbaf(0.9f, 0.8f, 0.7f, 0.6f)},
		{"nvgLerpRGBA", nvgLerpRGBA(c0, c1, 0.3f), m::lerpRGBA(c0, c1, 0.3f)},
		{"nvgTransRGBA", nvgTransRGBA(c1, 51), m::transRGBA(c1, 51)},
		{"nvgTransRGBAf", nvgTransRGBAf(c1, 0.2f), m::transRGBAf(c1, 0.2f)},
		{"nvgHSL", nvgHSL(0.7f, 0.5f, 0.4f), m::hsl(0.7f, 0.5f, 0.4f)},
		{"nvgHSLA", nvgHSLA(0.7f, 0.5f, 0.4f, 9), m::hsla(0.7f, 0.5f, 0.4f, 9)},
	};
	for (const auto& c : colours) {
		for (int i = 0; i < 4; ++i)
			EXPECT_EQ(c.got.rgba[i], c.want.rgba[i]) << c.name << " " << i;
	}
	// Alpha is replaced, not scaled: 51 / 255 = 0.2 takes the place of 0.6, where multiplying
	// would give 0.12.
	EXPECT_EQ(colorArgs(nvgTransRGBA(c1, 51)), colorArgs(m::rgbaf(0.9f, 0.8f, 0.7f, 0.2f)));

	// Six different numbers, so mixed up elements show, and the determinant 2 * 3 - 0.5 * -1 = 6.5
	// isn't zero, so an inverse exists.
	const float src[6] = {2, 0.5f, -1, 3, 4, 5};
	const struct {
		const char* name;
		std::function<void(float*)> c, mine;
	} transforms[] = {
		{"Identity", [](float* t) { nvgTransformIdentity(t); }, [](float* t) { m::transformIdentity(t); }},
		{"Translate", [](float* t) { nvgTransformTranslate(t, 3, 4); },
			[](float* t) { m::transformTranslate(t, 3, 4); }},
		{"Scale", [](float* t) { nvgTransformScale(t, 3, 4); }, [](float* t) { m::transformScale(t, 3, 4); }},
		{"Rotate", [](float* t) { nvgTransformRotate(t, 0.3f); }, [](float* t) { m::transformRotate(t, 0.3f); }},
		{"SkewX", [](float* t) { nvgTransformSkewX(t, 0.3f); }, [](float* t) { m::transformSkewX(t, 0.3f); }},
		{"SkewY", [](float* t) { nvgTransformSkewY(t, 0.3f); }, [](float* t) { m::transformSkewY(t, 0.3f); }},
		{"Multiply",
			[&](float* t) {
				// t starts as a rotation, because from an identity multiplying and premultiplying
				// would give the same matrix and a mix-up would go unnoticed.
				nvgTransformRotate(t, 0.3f);
				nvgTransformMultiply(t, src);
			},
			[&](float* t) {
				m::transformRotate(t, 0.3f);
				m::transformMultiply(t, src);
			}},
		{"Premultiply",
			[&](float* t) {
				nvgTransformRotate(t, 0.3f);
				nvgTransformPremultiply(t, src);
			},
			[&](float* t) {
				m::transformRotate(t, 0.3f);
				m::transformPremultiply(t, src);
			}},
		{"Inverse", [&](float* t) { nvgTransformInverse(t, src); }, [&](float* t) { m::transformInverse(t, src); }},
		{"Point", [&](float* t) { nvgTransformPoint(&t[0], &t[1], src, 7, 8); },
			[&](float* t) { m::transformPoint(&t[0], &t[1], src, 7, 8); }},
	};
	for (const auto& t : transforms) {
		// Prefilled with 9 so both sides start alike. Point is given just the first two elements
		// to write, and a stray write past them by one side would show as a difference.
		float a[6] = {9, 9, 9, 9, 9, 9}, b[6] = {9, 9, 9, 9, 9, 9};
		t.c(a);
		t.mine(b);
		for (int i = 0; i < 6; ++i)
			EXPECT_EQ(a[i], b[i]) << t.name << " " << i;
	}
	EXPECT_EQ(nvgDegToRad(90), m::degToRad(90));
	EXPECT_EQ(nvgRadToDeg(1), m::radToDeg(1));
}

} // namespace
