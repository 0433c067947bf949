// The host's framebuffer cache on a real OpenGL context: what it shows
// against drawing the same panel straight, and how little it draws again.
#include <QuorbelRackModule.hpp>
#include <gtest/gtest.h>

#include "gfx/framebuffers.hpp"
#include "gfx/offscreen.hpp"
#include "panel_host.hpp"
#include "rack_flavour.hpp"

#include <cmath>
#include <cstdlib>

using namespace wtest;

namespace {

const int kWidth = 150;
const int kHeight = 380;

// Ports and screws are the host's own cached widgets; the rest is drawn
// around and over them.
const char* const kDescription =
	"form size(150, 380), colour(40, 44, 52, 255)\n"
	"groupbox bounds(5, 5, 140, 120), text(\"Tone\")\n"
	"rslider bounds(10, 20, 60, 60), channel(\"knob\"), range(0, 1, 0.3, 1, 0.01), text(\"Knob\")\n"
	"label bounds(80, 30, 60, 20), text(\"label\")\n"
	"cvinput bounds(10, 300, 30, 30), channel(\"in\")\n"
	"cvinput bounds(57, 300, 30, 30), channel(\"gate\")\n"
	"cvoutput bounds(103, 301, 30, 30), channel(\"out\")\n"
	"screw bounds(0, 0, 15, 15)\n"
	"screw bounds(135, 365, 15, 15)\n";

struct View {
	const char* name;
	float pixelRatio;  // as a window on a dense screen
	float zoom;        // as Rack's rack zoom, in the transform
	float x, y;        // where the panel lies, fractions of a pixel included
	bool onGrid;       // every widget on whole pixels
};

void PrintTo(const View& v, std::ostream* os) { *os << v.name; }

class Cache : public ::testing::TestWithParam<View> {
protected:
	static void SetUpTestSuite() {
		canvas = quorbel::gfx::OffscreenCanvas::create(2 * kWidth + 4, 2 * kHeight + 4, &error).release();
		if (!canvas)
			return;
		host = new PanelHost(canvas->vg(), "Cache");
	}
	static void TearDownTestSuite() {
		delete host;
		host = nullptr;
		delete canvas;
		canvas = nullptr;
	}
	void SetUp() override {
		ASSERT_NE(canvas, nullptr) << error;
		ASSERT_TRUE(host->staged->model) << host->loadError;
		panel = host->build(kDescription);
		ASSERT_TRUE(panel);
		host->window.framebuffers = rack::FramebufferFunctions();
	}
	void TearDown() override {
		panel.reset();
		host->window.framebuffers = rack::FramebufferFunctions();
	}
	void cache() { quorbel::gfx::setFramebufferFunctions(host->window.framebuffers); }

	// One frame as the rack's interface thread runs it: step, then draw.
	std::vector<uint8_t> frame(const View& v) {
		std::string e;
		host->window.pixelRatio = v.pixelRatio;
		panel->step();
		EXPECT_TRUE(canvas->beginFrame(v.pixelRatio, &e)) << e;
		rack::widget::Widget::DrawArgs args;
		args.vg = canvas->vg();
		args.clipBox = rack::math::Rect(rack::math::Vec(0, 0), panel->box.size);
		nvgSave(args.vg);
		nvgTranslate(args.vg, v.x, v.y);
		nvgScale(args.vg, v.zoom, v.zoom);
		panel->draw(args);
		nvgRestore(args.vg);
		EXPECT_TRUE(canvas->endFrame(&e)) << e;
		return canvas->readPixels(&e);
	}

	// The host's framebuffer widgets in the panel: the artwork, each port's
	// and each screw's.
	int cachedWidgets() {
		int n = qtest::artworkOf(panel.get()) ? 1 : 0;
		for (rack::widget::Widget* w : panel->children) {
			if (dynamic_cast<rack::app::SvgPort*>(w) || dynamic_cast<rack::app::SvgScrew*>(w))
				n++;
		}
		return n;
	}

	static quorbel::gfx::OffscreenCanvas* canvas;
	static PanelHost* host;
	static std::string error;
	std::unique_ptr<rack::app::ModuleWidget> panel;
};

quorbel::gfx::OffscreenCanvas* Cache::canvas = nullptr;
PanelHost* Cache::host = nullptr;
std::string Cache::error;

TEST_P(Cache, ShowsWhatDrawingStraightShows) {
	const View& v = GetParam();
	const std::vector<uint8_t> straight = frame(v);
	cache();
	// The first frame finds no image and draws straight; the step before the
	// second makes the images.
	frame(v);
	const long before = quorbel::gfx::framebufferDraws();
	const std::vector<uint8_t> cached = frame(v);
	EXPECT_EQ(quorbel::gfx::framebufferDraws() - before, cachedWidgets());
	ASSERT_EQ(cached.size(), straight.size());

	// Within the tolerance that Rack's own pictures are held to. Off the
	// pixel grid, the artwork's image is drawn at twice the resolution, as
	// Rack draws it, and its edges come out box-filtered where NanoVG's
	// straight drawing ramps them its own way: only they may differ more.
	const int w = canvas->width();
	const float r = v.pixelRatio;
	const rack::math::Vec size = panel->box.size.mult(v.zoom);
	auto onArtworkEdge = [&](float px, float py) {
		auto near = [](float p, float edge) { return std::fabs(p - edge) <= 1.5f; };
		return near(px, v.x * r) || near(px, (v.x + size.x) * r) || near(py, v.y * r) || near(py, (v.y + size.y) * r);
	};
	int worst = 0;
	size_t worstAt = 0, inked = 0;
	for (size_t i = 0; i < cached.size(); i++) {
		const int d = std::abs(int(cached[i]) - int(straight[i]));
		const size_t p = i / 4;
		inked += straight[i] != 0;
		if (!v.onGrid && onArtworkEdge(p % w + 0.5f, p / w + 0.5f))
			continue;
		if (d > worst) {
			worst = d;
			worstAt = p;
		}
	}
	EXPECT_LE(worst, 8) << "at (" << worstAt % w << ", " << worstAt / w << ")";
	EXPECT_GT(inked, cached.size() / 8) << "the panel must be on the canvas";
}

TEST_P(Cache, StillPanelDrawsNoImageAgainAndAChangedWidgetOnlyItsOwn) {
	const View& v = GetParam();
	cache();
	frame(v);
	frame(v);
	long before = quorbel::gfx::framebufferDraws();
	frame(v);
	frame(v);
	EXPECT_EQ(quorbel::gfx::framebufferDraws() - before, 0) << "a still panel";

	rack::app::SvgPort* port = dynamic_cast<rack::app::SvgPort*>(qtest::inputWidgets(panel.get()).at(1));
	ASSERT_NE(port, nullptr);
	port->fb->dirty = true;
	before = quorbel::gfx::framebufferDraws();
	frame(v);
	EXPECT_EQ(quorbel::gfx::framebufferDraws() - before, 1) << "one port made dirty";

	// A move by a fraction of a pixel draws everything again, at the next
	// step; a whole pixel does not.
	View moved = v;
	moved.x += 1;
	before = quorbel::gfx::framebufferDraws();
	frame(moved);
	frame(moved);
	EXPECT_EQ(quorbel::gfx::framebufferDraws() - before, 0) << "a whole pixel";
	moved.x += 0.5f;
	frame(moved);
	before = quorbel::gfx::framebufferDraws();
	frame(moved);
	EXPECT_EQ(quorbel::gfx::framebufferDraws() - before, cachedWidgets()) << "half a pixel";

	// So does another pixel ratio: the images need other sizes.
	View other = moved;
	other.pixelRatio = v.pixelRatio == 1 ? 2 : 1;
	frame(other);
	before = quorbel::gfx::framebufferDraws();
	frame(other);
	EXPECT_EQ(quorbel::gfx::framebufferDraws() - before, cachedWidgets()) << "another pixel ratio";
}

const View kViews[] = {
	{"one to one", 1, 1, 0, 0, true},
	{"dense screen", 2, 1, 0, 0, true},
	{"zoomed in twice on whole pixels", 1, 2, 3, 1, true},
	{"zoomed in by a fraction", 1, 1.5f, 0.25f, 0.5f, false},
	{"zoomed out off the pixel grid", 1, 0.75f, 2.25f, 1.5f, false},
};
INSTANTIATE_TEST_SUITE_P(Views, Cache, ::testing::ValuesIn(kViews),
	[](const ::testing::TestParamInfo<View>& info) {
		std::string name;
		for (const char* c = info.param.name; *c; c++)
			name += std::isalnum((unsigned char)*c) ? *c : '_';
		return name;
	});

} // namespace
