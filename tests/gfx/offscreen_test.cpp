/*
 * Draws simple NanoVG shapes and text on an offscreen canvas and checks the pixels that come back.
 * A canvas comes from makeCanvas, which the fixture calls for a new 64x48 one per test. render
 * then opens a frame, runs the drawing callback, closes the frame and copies the buffer into a
 * Frame, whose pixels the tests query. That order matters, because reading back or resizing while
 * a frame is open is refused. Colours read back are premultiplied by alpha, so half-covered white
 * comes back with about half of the maximum in all four channels.
 */
#include "gfx/offscreen.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

using quorbel::gfx::OffscreenCanvas;

struct Rgba {
	int r, g, b, a;
	bool operator==(const Rgba& o) const {
		return r == o.r && g == o.g && b == o.b && a == o.a;
	}
};

std::ostream& operator<<(std::ostream& os, const Rgba& p) {
	return os << "(" << p.r << "," << p.g << "," << p.b << "," << p.a << ")";
}

constexpr Rgba kTransparent{0, 0, 0, 0};
constexpr Rgba kRed{255, 0, 0, 255};
constexpr Rgba kBlue{0, 0, 255, 255};

// Pixels read back from a canvas, addressed with y growing downwards.
struct Frame {
	int width = 0;
	int height = 0;
	std::vector<uint8_t> rgba;

	// Rows are stored one after another with four bytes a pixel: (10, 2) in a 64 wide frame starts
	// at byte (2 * 64 + 10) * 4 = 552. Nothing is range checked here, so callers must stay inside
	// the frame and have a buffer of full size.
	Rgba at(int x, int y) const {
		const size_t i = (static_cast<size_t>(y) * width + x) * 4;
		return {rgba[i], rgba[i + 1], rgba[i + 2], rgba[i + 3]};
	}
	bool rowHasInk(int y) const {
		for (int x = 0; x < width; ++x) {
			if (at(x, y).a != 0)
				return true;
		}
		return false;
	}
};

// The ASSERT macros need a function returning void, so a failed creation is noted here and null is
// still returned. Callers have to check the pointer before they use it.
std::unique_ptr<OffscreenCanvas> makeCanvas(int w, int h) {
	std::string error;
	auto canvas = OffscreenCanvas::create(w, h, &error);
	EXPECT_NE(canvas, nullptr) << error;
	return canvas;
}

// nvgBeginPath drops the previous shape; without it a second call in the same frame would fill the
// first rectangle again in the new colour.
void fillRect(NVGcontext* vg, float x, float y, float w, float h, NVGcolor color) {
	nvgBeginPath(vg);
	nvgRect(vg, x, y, w, h);
	nvgFillColor(vg, color);
	nvgFill(vg);
}

// Runs one frame of drawing and returns what it produced.
Frame render(OffscreenCanvas& canvas, const std::function<void(NVGcontext*)>& draw, float pixelRatio = 1.0f) {
	std::string error;
	// The expectations here don't stop the run, so the callback is called even after a refused
	// beginFrame.
	EXPECT_TRUE(canvas.beginFrame(pixelRatio, &error)) << error;
	draw(canvas.vg());
	EXPECT_TRUE(canvas.endFrame(&error)) << error;
	Frame f{canvas.width(), canvas.height(), canvas.readPixels(&error)};
	EXPECT_EQ(f.rgba.size(), static_cast<size_t>(f.width) * f.height * 4) << error;
	return f;
}

class CanvasTest : public ::testing::Test {
protected:
	static constexpr int kW = 64;
	static constexpr int kH = 48;
	// A fatal failure in SetUp makes gtest skip the test body, which is why the fixture's tests
	// dereference canvas without a check.
	void SetUp() override {
		canvas = makeCanvas(kW, kH);
		ASSERT_NE(canvas, nullptr);
	}
	std::unique_ptr<OffscreenCanvas> canvas;
};

TEST(OffscreenCanvasCreate, RejectsBadSizesWithAMessage) {
	// Covers zero, negative and oversized sides. The last case has few pixels, but at four bytes
	// each its single row is longer than an int can count.
	const struct {
		int w, h;
	} cases[] = {{0, 10}, {10, 0}, {-1, 10}, {10, -5}, {16385, 10}, {10, 16385}, {std::numeric_limits<int>::max(), 1}};
	for (const auto& c : cases) {
		SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
		std::string error;
		EXPECT_EQ(OffscreenCanvas::create(c.w, c.h, &error), nullptr);
		EXPECT_NE(error.find("size " + std::to_string(c.w) + "x" + std::to_string(c.h)), std::string::npos) << error;
	}
	// A null error pointer is allowed.
	EXPECT_EQ(OffscreenCanvas::create(0, 0, nullptr), nullptr);
}

TEST(OffscreenCanvasCreate, AcceptsSmallAndOddSizes) {
	const struct { int w, h; } cases[] = {{1, 1}, {3, 7}, {257, 2}};
	for (const auto& c : cases) {
		SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
		auto canvas = makeCanvas(c.w, c.h);
		ASSERT_NE(canvas, nullptr);
		EXPECT_EQ(canvas->width(), c.w);
		EXPECT_EQ(canvas->height(), c.h);
		EXPECT_NE(canvas->vg(), nullptr);
		// The whole buffer, including the last row and column, is drawable.
		Frame f = render(*canvas,
			[&](NVGcontext* vg) { fillRect(vg, 0, 0, float(c.w), float(c.h), nvgRGBA(255, 0, 0, 255)); });
		EXPECT_EQ(f.at(0, 0), kRed);
		EXPECT_EQ(f.at(c.w - 1, c.h - 1), kRed);
	}
}

TEST(OffscreenCanvasCreate, CanvasesCanFollowEachOtherAndCoexist) {
	for (int round = 0; round < 3; ++round) {
		SCOPED_TRACE(round);
		auto canvas = makeCanvas(16, 16);
		ASSERT_NE(canvas, nullptr);
		Frame f = render(*canvas, [](NVGcontext* vg) { fillRect(vg, 0, 0, 8, 16, nvgRGBA(255, 0, 0, 255)); });
		EXPECT_EQ(f.at(2, 8), kRed);
		EXPECT_EQ(f.at(12, 8), kTransparent);
	}

	// Two at once: drawing on one must not land on the other, whichever
	// context happened to be current.
	auto a = makeCanvas(16, 16);
	auto b = makeCanvas(24, 8);
	ASSERT_TRUE(a && b);
	Frame fa = render(*a, [](NVGcontext* vg) { fillRect(vg, 0, 0, 16, 16, nvgRGB(255, 0, 0)); });
	Frame fb = render(*b, [](NVGcontext* vg) { fillRect(vg, 0, 0, 4, 8, nvgRGB(0, 0, 255)); });
	EXPECT_EQ(fa.at(10, 10), kRed);
	EXPECT_EQ(fb.at(1, 1), kBlue);
	EXPECT_EQ(fb.at(20, 1), kTransparent);
	// Reading a again after b was current still gives a's picture.
	Frame again{16, 16, a->readPixels()};
	// Fatal, because at would index past an empty buffer.
	ASSERT_EQ(again.rgba.size(), 16u * 16u * 4u);
	EXPECT_EQ(again.at(10, 10), kRed);

	// Destroying the current canvas leaves the other usable.
	b.reset();
	// The earlier frame painted all of a red, so the transparent left half also shows that the old
	// picture was cleared.
	Frame fa2 = render(*a, [](NVGcontext* vg) { fillRect(vg, 8, 0, 8, 16, nvgRGB(0, 0, 255)); });
	EXPECT_EQ(fa2.at(2, 2), kTransparent);
	EXPECT_EQ(fa2.at(12, 2), kBlue);
}

TEST_F(CanvasTest, FilledRectHasItsColourAndTheBackgroundStaysTransparent) {
	Frame f = render(*canvas, [](NVGcontext* vg) { fillRect(vg, 10, 10, 20, 10, nvgRGBA(255, 0, 0, 255)); });
	// The rectangle covers columns 10 to 29 and rows 10 to 19, as its far edges at 30 and 20 are
	// exclusive. After three points inside come four that lie one pixel beyond its left, right,
	// top and bottom sides.
	const struct {
		int x, y;
		Rgba expected;
	} points[] = {
		{10, 10, kRed},
		{29, 19, kRed},
		{20, 15, kRed},
		{9, 15, kTransparent},
		{30, 15, kTransparent},
		{20, 9, kTransparent},
		{20, 20, kTransparent},
		{0, 0, kTransparent},
		{kW - 1, kH - 1, kTransparent},
	};
	for (const auto& p : points) {
		EXPECT_EQ(f.at(p.x, p.y), p.expected) << "at " << p.x << "," << p.y;
	}
}

TEST_F(CanvasTest, RowsComeOutTopFirst) {
	Frame f = render(*canvas, [](NVGcontext* vg) { fillRect(vg, 0, 0, kW, 5, nvgRGBA(255, 0, 0, 255)); });
	// A picture delivered bottom row first would have its ink in rows 43 to 47 instead.
	for (int y = 0; y < kH; ++y) {
		EXPECT_EQ(f.rowHasInk(y), y < 5) << "row " << y;
	}
}

TEST_F(CanvasTest, EachFrameStartsFromATransparentBuffer) {
	render(*canvas, [](NVGcontext* vg) { fillRect(vg, 0, 0, kW, kH, nvgRGB(255, 0, 0)); });
	Frame f = render(*canvas, [](NVGcontext*) {});
	for (int y = 0; y < kH; ++y)
		EXPECT_FALSE(f.rowHasInk(y)) << "row " << y;
}

TEST_F(CanvasTest, CircleEdgeIsAntialiased) {
	// Centre on a pixel corner, radius through the middle of pixel column 42:
	// that pixel is about half covered.
	Frame f = render(*canvas, [](NVGcontext* vg) {
		nvgBeginPath(vg);
		nvgCircle(vg, 32, 24, 10.5f);
		nvgFillColor(vg, nvgRGB(255, 255, 255));
		nvgFill(vg);
	});
	EXPECT_EQ(f.at(32, 24), (Rgba{255, 255, 255, 255}));
	EXPECT_EQ(f.at(50, 24), kTransparent);
	// The circle ends at x = 32 + 10.5 = 42.5 and this pixel spans 42 to 43, so alpha should be
	// near 127. An edge without antialiasing would give 0 or 255 and fall outside the bounds
	// below.
	const Rgba edge = f.at(42, 24);
	EXPECT_GT(edge.a, 60);
	EXPECT_LT(edge.a, 195);
	// Premultiplied white: every channel equals the coverage.
	EXPECT_NEAR(edge.r, edge.a, 1);
	EXPECT_NEAR(edge.g, edge.a, 1);
	EXPECT_NEAR(edge.b, edge.a, 1);
}

TEST_F(CanvasTest, StrokedLinesAreSolidAcrossTheirWidth) {
	// Panel artwork's ruled lines: on whole-pixel rows, drawn as the SVG
	// drawing gives them, a cubic with its controls on the line, filled
	// (with no area, the default fill) and then stroked. The context must
	// not split them along their middle.
	const struct {
		const char* name;
		float y, width;
		// A stroke reaches half its width to either side: width 2 at y = 8 covers 7 to 9, which is
		// rows 7 and 8, and width 3 at y = 32.5 covers 31 to 34, rows 31 to 33. The edges fall on
		// pixel borders, so no row is partly covered.
		int firstRow, lastRow;
	} cases[] = {{"two pixels", 8, 2, 7, 8}, {"four pixels", 20, 4, 18, 21}, {"three pixels", 32.5f, 3, 31, 33}};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.name);
		Frame f = render(*canvas, [&](NVGcontext* vg) {
			nvgBeginPath(vg);
			nvgMoveTo(vg, 8, c.y);
			nvgBezierTo(vg, 8 + 40.f / 3, c.y, 8 + 80.f / 3, c.y, 48, c.y);
			nvgFillColor(vg, nvgRGBA(0, 0, 0, 255));
			nvgFill(vg);
			nvgStrokeColor(vg, nvgRGBA(0, 0, 255, 255));
			nvgStrokeWidth(vg, c.width);
			nvgStroke(vg);
		});
		for (int y = c.firstRow; y <= c.lastRow; y++)
			for (int x : {12, 28, 44})
				EXPECT_EQ(f.at(x, y), kBlue) << "at (" << x << ", " << y << ")";
		EXPECT_EQ(f.at(28, c.firstRow - 1), kTransparent);
		EXPECT_EQ(f.at(28, c.lastRow + 1), kTransparent);
	}
}

TEST_F(CanvasTest, PixelRatioScalesTheCoordinateSpace) {
	// At ratio 2 the 64x48 buffer is a 32x24 drawing space.
	Frame f = render(
		*canvas, [](NVGcontext* vg) { fillRect(vg, 0, 0, 8, 8, nvgRGB(255, 0, 0)); }, 2.0f);
	EXPECT_EQ(f.at(15, 15), kRed);
	EXPECT_EQ(f.at(17, 17), kTransparent);
	Frame g = render(
		*canvas, [](NVGcontext* vg) { fillRect(vg, 31, 23, 1, 1, nvgRGB(255, 0, 0)); }, 2.0f);
	// Units 31 to 32 become pixel columns 62 and 63, and units 23 to 24 become rows 46 and 47, so
	// the last pixel is red while (61, 45) is just outside.
	EXPECT_EQ(g.at(kW - 1, kH - 1), kRed);
	EXPECT_EQ(g.at(kW - 3, kH - 3), kTransparent);
}

TEST_F(CanvasTest, TransformsAndSaveRestoreMoveWhereThingsLand) {
	const float quarterTurn = NVG_PI / 2;
	// In the scale case the rectangle grows to 15x10, so (13, 8) is inside; with the factors
	// swapped it would be 10x15 and miss that point.
	const struct {
		const char* name;
		std::function<void(NVGcontext*)> transform;
		int inX, inY;   // must be covered by the 5x5 rect at the origin
		int outX, outY; // must not be
	} cases[] = {
		{"none", [](NVGcontext*) {}, 2, 2, 6, 6},
		{"translate", [](NVGcontext* vg) { nvgTranslate(vg, 20, 10); }, 22, 12, 2, 2},
		{"scale", [](NVGcontext* vg) { nvgScale(vg, 3, 2); }, 13, 8, 13, 11},
		{"translate then rotate",
			[&](NVGcontext* vg) {
				// The rotation turns about the translated origin and sends (x, y) to (30 - y, 20 +
				// x), so the rectangle covers columns 25 to 29 and rows 20 to 24. The outside
				// point (32, 23) would be hit if the rotation were lost.
				nvgTranslate(vg, 30, 20);
				nvgRotate(vg, quarterTurn); // x axis now points down
			},
			28, 23, 32, 23},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.name);
		Frame f = render(*canvas, [&](NVGcontext* vg) {
			nvgSave(vg);
			c.transform(vg);
			fillRect(vg, 0, 0, 5, 5, nvgRGB(255, 0, 0));
			nvgRestore(vg);
			// Back at the identity after the restore.
			fillRect(vg, kW - 5, kH - 5, 5, 5, nvgRGB(0, 0, 255));
		});
		EXPECT_EQ(f.at(c.inX, c.inY), kRed);
		EXPECT_EQ(f.at(c.outX, c.outY), kTransparent);
		// With the translate still active the blue square would start at x = 59 + 20 = 79, off the
		// canvas.
		EXPECT_EQ(f.at(kW - 3, kH - 3), kBlue);
	}
}

TEST_F(CanvasTest, FontLoadsAndTextDrawsInItsColour) {
	NVGcontext* vg = canvas->vg();
	const int font = nvgCreateFont(vg, "bold", QUORBEL_TEST_FONT);
	ASSERT_GE(font, 0) << QUORBEL_TEST_FONT;
	EXPECT_EQ(nvgFindFont(vg, "bold"), font);
	EXPECT_EQ(nvgCreateFont(vg, "missing", "no/such/font.ttf"), -1);
	EXPECT_EQ(nvgFindFont(vg, "missing"), -1);

	float bounds[4] = {};
	Frame f = render(*canvas, [&](NVGcontext* vg) {
		nvgFontFaceId(vg, font);
		nvgFontSize(vg, 24);
		nvgTextAlign(vg, NVG_ALIGN_LEFT | NVG_ALIGN_TOP);
		nvgTextBounds(vg, 4, 8, "Hi", nullptr, bounds);
		nvgFillColor(vg, nvgRGB(0, 200, 0));
		nvgText(vg, 4, 8, "Hi", nullptr);
	});
	ASSERT_LT(bounds[0], bounds[2]);
	ASSERT_LT(bounds[1], bounds[3]);

	// Counted because the per-pixel checks below would pass on a blank frame.
	int inked = 0, solid = 0;
	for (int y = 0; y < kH; ++y) {
		for (int x = 0; x < kW; ++x) {
			const Rgba p = f.at(x, y);
			if (p.a == 0)
				continue;
			++inked;
			if (p.a == 255)
				++solid;
			SCOPED_TRACE(testing::Message() << "pixel " << x << "," << y << " " << p);
			// Premultiplied (0, 200, 0): only green, in proportion to alpha.
			EXPECT_EQ(p.r, 0);
			EXPECT_EQ(p.b, 0);
			// An edge pixel with alpha 128 should have green near 128 * 200 / 255 = 100.
			EXPECT_NEAR(p.g, p.a * 200 / 255, 2);
			EXPECT_GE(x, std::floor(bounds[0]) - 1);
			EXPECT_LE(x, std::ceil(bounds[2]) + 1);
			EXPECT_GE(y, std::floor(bounds[1]) - 1);
			EXPECT_LE(y, std::ceil(bounds[3]) + 1);
		}
	}
	EXPECT_GT(inked, 40);
	EXPECT_GT(solid, 10);
}

TEST_F(CanvasTest, ResizeKeepsTheContextAndChangesTheBuffer) {
	NVGcontext* before = canvas->vg();
	// Serves as a probe: finding the font after the resize shows that the context's contents
	// survived.
	ASSERT_GE(nvgCreateFont(before, "bold", QUORBEL_TEST_FONT), 0);

	std::string error;
	ASSERT_TRUE(canvas->resize(100, 20, &error)) << error;
	EXPECT_EQ(canvas->width(), 100);
	EXPECT_EQ(canvas->height(), 20);
	EXPECT_EQ(canvas->vg(), before);
	EXPECT_EQ(nvgFindFont(canvas->vg(), "bold"), 0);

	// Columns 90 to 99 lie beyond the old width of 64, so this needs a buffer that really grew.
	Frame f = render(*canvas, [](NVGcontext* vg) { fillRect(vg, 90, 0, 10, 5, nvgRGB(255, 0, 0)); });
	EXPECT_EQ(f.at(95, 2), kRed);
	EXPECT_EQ(f.at(95, 10), kTransparent);
	EXPECT_EQ(f.at(50, 2), kTransparent);

	// A bad size is refused and the canvas stays as it was.
	EXPECT_FALSE(canvas->resize(0, 20, &error));
	EXPECT_NE(error.find("0x20"), std::string::npos) << error;
	EXPECT_FALSE(canvas->resize(100, 16385, &error));
	EXPECT_EQ(canvas->width(), 100);
	EXPECT_EQ(canvas->height(), 20);
	Frame g = render(*canvas, [](NVGcontext* vg) { fillRect(vg, 0, 15, 5, 5, nvgRGB(0, 0, 255)); });
	EXPECT_EQ(g.at(2, 17), kBlue);
}

TEST_F(CanvasTest, MisuseOfFramesIsReportedNotFatal) {
	std::string error;
	EXPECT_FALSE(canvas->endFrame(&error));
	EXPECT_NE(error.find("without beginFrame"), std::string::npos) << error;

	// NaN compares false with every number, so a plain check for ratio <= 0 would let it through.
	for (float ratio : {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
		SCOPED_TRACE(ratio);
		// Otherwise the message of the previous round could satisfy the search below.
		error.clear();
		EXPECT_FALSE(canvas->beginFrame(ratio, &error));
		EXPECT_NE(error.find("pixel ratio"), std::string::npos) << error;
		EXPECT_FALSE(canvas->inFrame());
	}

	ASSERT_TRUE(canvas->beginFrame(1.0f, &error)) << error;
	// The frame stays open from here on; the refused calls must leave it open, or the endFrame
	// after them would fail.
	EXPECT_FALSE(canvas->beginFrame(1.0f, &error));
	EXPECT_NE(error.find("twice"), std::string::npos) << error;
	EXPECT_TRUE(canvas->readPixels(&error).empty());
	EXPECT_NE(error.find("inside a frame"), std::string::npos) << error;
	EXPECT_FALSE(canvas->resize(10, 10, &error));
	EXPECT_NE(error.find("inside a frame"), std::string::npos) << error;
	EXPECT_TRUE(canvas->endFrame(&error)) << error;
	EXPECT_EQ(canvas->readPixels().size(), static_cast<size_t>(kW) * kH * 4);
}

} // namespace
