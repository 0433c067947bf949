// One panel drawn by real NanoVG into an OSMesa canvas, as the rack shows
// it, and the colours found at chosen points.
#include <QuorbelRackModule.hpp>
#include <gtest/gtest.h>

#include "gfx/offscreen.hpp"
#include "panel_host.hpp"

#include <array>
#include <cstdlib>
#include <sstream>

using namespace wtest;

namespace {

const int kWidth = 300;
const int kHeight = 380;

// Positions are panel pixels; comments give where each widget's parts lie.
const char* const kDescription =
	"form size(300, 380), colour(10, 20, 200, 255)\n"
	// Centre (40, 70), radius 40, cap radius 24; half way, the value sector
	// runs from 120 degrees clockwise to straight up.
	"rslider bounds(0, 40, 80, 80), channel(\"knob\"), range(0, 1, 0.5, 1, 0.01), trackercolour(250, 100, 0, 255)\n"
	// Drawn after the knob, which leaves a rotation behind.
	"checkbox bounds(0, 130, 40, 20), channel(\"afterKnob\"), colour:0(100, 50, 0, 255)\n"
	// State colour from (2, 2) to (18, 18) of each.
	"checkbox bounds(100, 10, 60, 20), channel(\"on\"), range(0, 1, 1, 1, 1), colour:0(200, 0, 0, 255), "
	"colour:1(0, 220, 0, 255)\n"
	"checkbox bounds(100, 40, 60, 20), channel(\"off\"), colour:0(200, 0, 0, 255), colour:1(0, 220, 0, 255)\n"
	// Discs of radius 10 around (210, 20) and (210, 70).
	"light bounds(200, 10, 20, 20), channel(\"dark\"), colour(0, 200, 100, 255)\n"
	"light bounds(200, 60, 20, 20), channel(\"lit\"), colour(0, 200, 100, 255)\n"
	// Drawn after a light, which leaves additive blending behind; inside
	// the lit lamp's halo.
	"checkbox bounds(230, 60, 40, 20), channel(\"afterLight\"), colour:0(100, 50, 0, 255)\n"
	"image bounds(10, 200, 60, 40), file(\"res/none.svg\"), colour(255, 255, 0, 255), corners(10)\n"
	"image bounds(100, 200, 60, 40), file(\"res/blocks.svg\")\n";

// A 20 by 10 orange block at (5, 5), and a cyan one 10 mm wide at (0, 20):
// 37.8 pixels at 96 dots per inch, where Rack's own 75 would give 29.5.
const char* const kBlocks =
	"<rect x='5' y='5' width='20' height='10' fill='#ff8000'/>\n"
	"<rect x='0' y='20' width='10mm' height='10' fill='#00ffff'/>\n";

typedef std::array<int, 4> Rgba;

std::string show(const Rgba& c) {
	std::ostringstream out;
	out << "(" << c[0] << ", " << c[1] << ", " << c[2] << ", " << c[3] << ")";
	return out.str();
}

class Pixels : public ::testing::Test {
protected:
	static void SetUpTestSuite() {
		canvas = quorbel::gfx::OffscreenCanvas::create(kWidth, kHeight, &error).release();
		if (!canvas)
			return;
		host = new PanelHost(canvas->vg(), "Pixels");
		host->writeResource("res/blocks.svg", svgDocument(60, 40, kBlocks));
		panel = host->build(kDescription).release();
		if (!panel) {
			error = "no panel: " + host->loadError;
			return;
		}
		QuorbelRackModule* module = moduleOf(panel);
		if (module->lights.size() != 2) {
			error = "the module has " + std::to_string(module->lights.size()) + " lights";
			return;
		}
		module->lights[0].setBrightness(0.f);
		module->lights[1].setBrightness(1.f);

		// One frame as the rack's interface thread runs it: step, then draw.
		panel->step();
		if (!canvas->beginFrame(1.f, &error))
			return;
		rack::widget::Widget::DrawArgs args;
		args.vg = canvas->vg();
		args.clipBox = rack::math::Rect(rack::math::Vec(0, 0), panel->box.size);
		nvgSave(args.vg);
		qtest::drawAsInRack(panel, args);
		nvgRestore(args.vg);
		if (!canvas->endFrame(&error))
			return;
		pixels = canvas->readPixels(&error);
		if (const char* png = std::getenv("QUORBEL_WIDGET_PNG"))
			canvas->savePng(png, &error);
	}
	static void TearDownTestSuite() {
		delete panel;
		panel = nullptr;
		delete host;
		host = nullptr;
		delete canvas;
		canvas = nullptr;
	}
	void SetUp() override {
		ASSERT_EQ(pixels.size(), (size_t)kWidth * kHeight * 4) << error;
	}

	static Rgba at(int x, int y) {
		const uint8_t* p = &pixels[((size_t)y * kWidth + x) * 4];
		return {p[0], p[1], p[2], p[3]};
	}
	// Within `tolerance` in every channel.
	static ::testing::AssertionResult near(int x, int y, Rgba want, int tolerance = 1) {
		const Rgba got = at(x, y);
		for (int i = 0; i < 4; i++) {
			if (std::abs(got[i] - want[i]) > tolerance)
				return ::testing::AssertionFailure()
					<< "(" << x << ", " << y << ") is " << show(got) << ", expected " << show(want);
		}
		return ::testing::AssertionSuccess();
	}

	static quorbel::gfx::OffscreenCanvas* canvas;
	static PanelHost* host;
	static rack::app::ModuleWidget* panel;
	static std::vector<uint8_t> pixels;
	static std::string error;
};

quorbel::gfx::OffscreenCanvas* Pixels::canvas = nullptr;
PanelHost* Pixels::host = nullptr;
rack::app::ModuleWidget* Pixels::panel = nullptr;
std::vector<uint8_t> Pixels::pixels;
std::string Pixels::error;

const Rgba kForm = {10, 20, 200, 255};

TEST_F(Pixels, FormPaintsTheBackground) {
	EXPECT_TRUE(near(290, 300, kForm));
	EXPECT_TRUE(near(5, 370, kForm));
	EXPECT_TRUE(near(180, 150, kForm));
}

TEST_F(Pixels, KnobShowsItsValueInTheTrackerColourOverTheBlackTravel) {
	// 32 pixels from the centre, between the cap and the rim: left is
	// inside the value sector, right only inside the travel.
	EXPECT_TRUE(near(8, 70, {250, 100, 0, 255}));
	EXPECT_TRUE(near(40 - 23, 70 + 13, {250, 100, 0, 255})) << "150 degrees, just past the start";
	EXPECT_TRUE(near(72, 70, {0, 0, 0, 255}));
	EXPECT_TRUE(near(40 + 23, 70 - 13, {0, 0, 0, 255})) << "-30 degrees, past the value";
	// The cap, and the pointer dot 17 pixels straight above the centre.
	EXPECT_TRUE(near(40, 78, {220, 220, 220, 255}));
	EXPECT_TRUE(near(40, 53, {80, 80, 80, 255}));
	// Below the dial's start the box shows the form.
	EXPECT_TRUE(near(40, 105, kForm));
}

TEST_F(Pixels, CheckboxShowsItsOnAndOffColours) {
	EXPECT_TRUE(near(110, 20, {0, 220, 0, 255}));
	EXPECT_TRUE(near(110, 50, {200, 0, 0, 255}));
	// The bevel: a dark grey rim at the square's right edge.
	EXPECT_TRUE(near(119, 50, {80, 80, 80, 255}));
}

TEST_F(Pixels, LightIsBlackAt0AndItsColourWithAFaintGlowAt1) {
	EXPECT_TRUE(near(210, 20, {0, 0, 0, 255}));
	// Glow adds 7 % of the colour inside the disc: 200 + 14, 100 + 7.
	EXPECT_TRUE(near(210, 70, {0, 214, 107, 255}, 2));
	// Around the lit lamp the glow brightens the form a little, fading out
	// by four radii from the centre; around the dark one nothing is added.
	const Rgba glow = at(210, 86);
	EXPECT_GT(glow[1], kForm[1]) << show(glow);
	EXPECT_TRUE(near(226, 5, kForm));
	EXPECT_TRUE(near(210, 118, kForm));
}

TEST_F(Pixels, DrawingStateLeftByOneWidgetDoesNotReachTheNext) {
	// Drawn after the knob's rotation and after the lamp's additive
	// blending, both checkboxes sit where their bounds say with their own
	// colour.
	EXPECT_TRUE(near(10, 140, {100, 50, 0, 255}));
	// Rack 2 draws the lamps last, over everything (its layer 1): there the
	// lit lamp's glow adds a little to the checkbox.
	EXPECT_TRUE(near(240, 70, {100, 50, 0, 255}, qtest::kRack2 ? 6 : 1));
}

TEST_F(Pixels, ImageWithoutADocumentFillsARoundedRectangle) {
	EXPECT_TRUE(near(40, 220, {255, 255, 0, 255}));
	// Rounded off at the corners, radius 10.
	EXPECT_TRUE(near(11, 201, kForm));
	EXPECT_TRUE(near(68, 238, kForm));
	EXPECT_TRUE(near(65, 220, {255, 255, 0, 255}));
}

TEST_F(Pixels, ImageDrawsItsDocumentAtItsOwnSizeAt96DotsPerInch) {
	EXPECT_TRUE(near(115, 210, {255, 128, 0, 255}));
	EXPECT_TRUE(near(130, 210, kForm));
	EXPECT_TRUE(near(134, 225, {0, 255, 255, 255}));
	EXPECT_TRUE(near(140, 225, kForm));
}

} // namespace
