// The live window keeps its picture between frames and draws again only what
// changed; what it shows must be, pixel for pixel, what drawing everything
// shows, as the rack draws every frame. Each case plays a panel through the
// changes a session makes (knobs turned, switches flipped, lights changing,
// the strip's lines, menus, bypass, a zoom, a reload) and compares the
// window's frame with the one drawn whole right after it. On a private X
// server (Xvfb), with Mesa's llvmpipe behind it.
#include <gtest/gtest.h>

#include <QuorbelRackModule.hpp>

#include "common/host_session.hpp"
#include "live/live_audio.hpp"
#include "live/live_rack.hpp"
#include "live/live_window.hpp"
#include "private_servers.hpp"
#include "staged_plugin.hpp"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <gfx/framebuffers.hpp>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <sstream>

namespace {

using quorbel::live::LiveWindow;
using quorbel::live::StatusLines;

qtest::ChildServer xvfb;
std::string xvfbProblem;

struct Picture {
	int w = 0, h = 0;
	std::vector<uint8_t> rgba;
};

struct Difference {
	long pixels = 0; // differing in any channel
	int most = 0;    // the largest difference of a channel, in levels
	std::string first;
};

Difference compare(const Picture& a, const Picture& b) {
	Difference d;
	if (a.w != b.w || a.h != b.h) {
		d.pixels = -1;
		d.first = "sizes " + std::to_string(a.w) + "x" + std::to_string(a.h) + " and " + std::to_string(b.w) + "x" +
			std::to_string(b.h);
		return d;
	}
	for (int y = 0; y < a.h; y++) {
		for (int x = 0; x < a.w; x++) {
			const uint8_t* p = &a.rgba[((size_t)y * a.w + x) * 4];
			const uint8_t* q = &b.rgba[((size_t)y * a.w + x) * 4];
			int most = 0;
			for (int c = 0; c < 3; c++)
				most = std::max(most, std::abs((int)p[c] - (int)q[c]));
			if (most == 0)
				continue;
			d.most = std::max(d.most, most);
			if (d.pixels++ == 0) {
				std::ostringstream first;
				first << "first at (" << x << ", " << y << "): " << (int)p[0] << "," << (int)p[1] << "," << (int)p[2]
					  << " and " << (int)q[0] << "," << (int)q[1] << "," << (int)q[2];
				d.first = first.str();
			}
		}
	}
	return d;
}

std::string describe(const Difference& d) {
	return std::to_string(d.pixels) + " pixels differ, by up to " + std::to_string(d.most) + " levels; " + d.first;
}

StatusLines status(int messages) {
	StatusLines s;
	s.heading = "Test  -  compiled, ksmps 16";
	s.audio = "44100 Hz, 256 frames, timer, no sound";
	s.counters = "0 under-runs, 0 over-runs, 0 reloads";
	for (int i = 0; i < messages; i++)
		s.messages.push_back("message " + std::to_string(i) + ", long enough to wrap across a narrow strip");
	return s;
}

class LiveFrames : public ::testing::Test {
protected:
	static void SetUpTestSuite() {
		qtest::startXvfb(xvfb, xvfbProblem);
	}
	static void TearDownTestSuite() {
		xvfb.stop();
	}

	void SetUp() override {
		if (!xvfbProblem.empty())
			GTEST_SKIP() << xvfbProblem;
		std::string error;
		window.reset(new LiveWindow);
		ASSERT_TRUE(window->open("frames", error)) << error;
		ASSERT_TRUE(window->loadFont(std::string(QUORBEL_RES_DIR) + "/Vera-Bold.ttf"));
		ASSERT_TRUE(window->retaining()) << "this context keeps no picture, so nothing here is tested";
		glfwSwapInterval(0);
	}
	void TearDown() override {
		RecordProperty("mostPixelsApartFromStraight", std::to_string(mostStraight));
		close();
		window.reset();
	}

	// The rack and its session go, in the order they were made in reverse.
	void close() {
		if (rack) {
			window->detach();
			rack->shutdown();
		}
		rack.reset();
		audio.reset();
		session.reset();
		staged.reset();
	}

	// The instrument in a plug-in folder of its own, on the window at `zoom`.
	void show(const std::string& description, const std::string& orchestra, float zoom) {
		showFile("Frames", qtest::csd(description, orchestra, "i 1 0 z\n"), zoom);
	}
	void showFile(const std::string& name, const std::string& instrument, float zoom) {
		close();
		staged.reset(new qtest::StagedPlugin(name, instrument));
		session.reset(new quorbel::HostSession);
		session->window.vg = session->window.fbVg = window->vg();
		quorbel::gfx::setFramebufferFunctions(session->window.framebuffers);
		std::string error;
		ASSERT_TRUE(session->load(staged->folder, error)) << error;
		audio.reset(new quorbel::live::AudioEngine(session->engine));
		rack.reset(new quorbel::live::LiveRack(*session, *audio));
		ASSERT_TRUE(rack->build(error)) << error;
		window->show(rack->panel(), zoom, &session->eventState, &session->window);
	}

	Picture frame(const StatusLines& s) {
		Picture p;
		window->pollEvents();
		window->draw(s);
		EXPECT_TRUE(window->readPixels(p.w, p.h, p.rgba));
		window->present();
		return p;
	}

	// The frame as kept; the kept picture drawn again whole, which must be
	// the same to the pixel; and the frame drawn straight into the window as
	// the rack draws it. That one differs at a few antialiased edge pixels
	// by one level: the window's own framebuffer and an offscreen one round
	// an edge's coverage differently, whatever the offscreen one's format
	// (measured: at most 34 pixels of the Voice's 321 120 at zoom 2, never
	// more than one level). Allowed: one level, at one pixel in a thousand.
	void expectWhole(const StatusLines& s, const std::string& what) {
		const Picture kept = frame(s);
		window->redrawAll();
		const Difference again = compare(kept, frame(s));
		EXPECT_EQ(again.pixels, 0) << what << ", drawn again whole: " << describe(again);
		window->setRetained(false);
		const Difference whole = compare(kept, frame(s));
		window->setRetained(true);
		EXPECT_LE(whole.most, 1) << what << ", drawn straight: " << describe(whole);
		EXPECT_LE(whole.pixels * 1000, (long)kept.w * kept.h) << what << ", drawn straight: " << describe(whole);
		mostStraight = std::max(mostStraight, whole.pixels);
	}

	// Frames until the window keeps its size: the window manager sizes it
	// when it gets to it, and the strip grows once to fit lines wrapped at
	// the panel's width.
	void settle(const StatusLines& s) {
		int lastW = -1, lastH = -1, same = 0;
		for (int i = 0; i < 200 && same < 3; i++) {
			frame(s);
			glfwWaitEventsTimeout(0.01);
			int w, h;
			glfwGetFramebufferSize(window->handle(), &w, &h);
			same = (w == lastW && h == lastH) ? same + 1 : 0;
			lastW = w;
			lastH = h;
		}
		ASSERT_EQ(lastW, (int)std::lround(rack->panel()->box.size.x * window->zoom()));
	}

	QuorbelRackModule* module() {
		return rack->module();
	}

	std::unique_ptr<LiveWindow> window;
	std::unique_ptr<qtest::StagedPlugin> staged;
	std::unique_ptr<quorbel::HostSession> session;
	std::unique_ptr<quorbel::live::AudioEngine> audio;
	std::unique_ptr<quorbel::live::LiveRack> rack;
	long mostStraight = 0;
};

// Widgets that overlap, in the order that makes a late one cover an early
// one: a label over a knob, a knob over both, a jack over a light's glow, a
// checkbox whose text runs out of its box under a group box drawn after it,
// a caption longer than its knob is wide, a button whose second text runs
// out of its box.
const std::string kOverlaps =
	"form size(120, 380), colour(40, 44, 60)\n"
	"rslider bounds(10, 40, 60, 60), channel(\"a\"), text(\"A caption far wider than the knob\"), "
	"range(0, 1, 0.5, 1, 0.01), value(0.5), trackercolour(240, 170, 60)\n"
	"label bounds(20, 62, 80, 18), text(\"OVER\"), colour(90, 30, 30), fontcolour(240, 240, 240)\n"
	"rslider bounds(50, 70, 60, 60), channel(\"b\"), text(\"B\"), range(0, 10, 2, 1, 1), value(2)\n"
	"light bounds(40, 150, 20, 20), channel(\"l\"), colour(255, 140, 30)\n"
	"cvinput bounds(46, 164, 24, 24), channel(\"in\")\n"
	"checkbox bounds(10, 215, 40, 18), channel(\"c\"), text(\"Checkbox text\"), value(1)\n"
	"groupbox bounds(30, 205, 80, 50), text(\"Late\"), outlinecolour(120, 120, 140)\n"
	"combobox bounds(20, 270, 80, 24), channel(\"m\"), text(\"One\", \"Two\", \"Three\")\n"
	"button bounds(20, 300, 80, 24), channel(\"p\"), text(\"Off\", \"On in words that run on below the box\")\n"
	"cvoutput bounds(48, 340, 24, 24), channel(\"out\")\n"
	"screw bounds(0, 0, 15, 15)\n";
const std::string kOverlapsOrchestra =
	"sr = 44100\nksmps = 16\nnchnls = 1\n0dbfs = 1\n"
	"chn_k \"a\", 1\nchn_k \"b\", 1\nchn_k \"c\", 1\nchn_k \"m\", 1\nchn_k \"p\", 1\nchn_k \"l\", 2\n"
	"chn_a \"in\", 1\nchn_a \"out\", 2\n"
	"instr 1\n  chnset 0.5, \"l\"\n  aout oscili 0.1, 220\n  chnset aout, \"out\"\nendin\n";

struct ZoomCase {
	float zoom;
};
void PrintTo(const ZoomCase& c, std::ostream* os) {
	*os << "zoom " << c.zoom;
}
class LiveFramesAtZoom : public LiveFrames, public ::testing::WithParamInterface<ZoomCase> {};

// Every kind of change a session makes, each drawn both ways; still frames
// draw nothing again, and a change only part of the picture.
TEST_P(LiveFramesAtZoom, KeptFramesAreWholeFrames) {
	show(kOverlaps, kOverlapsOrchestra, GetParam().zoom);
	const StatusLines s = status(3);
	settle(s);
	expectWhole(s, "still");
	frame(s);
	EXPECT_EQ(window->lastRepaint().pixels, 0) << "a still frame draws nothing again";

	QuorbelRackModule* m = module();
	// Parameter 0 and 1 are the knobs, 2 the checkbox, 3 the combo box, 4 the
	// button; light 0 the light.
	struct Change {
		const char* what;
		std::function<void()> make;
	};
	const std::vector<Change> changes = {
		{"knob a to 0", [&] { m->paramQuantities[0]->setValue(0.f); }},
		{"knob a to 1", [&] { m->paramQuantities[0]->setValue(1.f); }},
		{"knob a to 0.37", [&] { m->paramQuantities[0]->setValue(0.37f); }},
		{"knob b to 9", [&] { m->paramQuantities[1]->setValue(9.f); }},
		{"knob b to 0", [&] { m->paramQuantities[1]->setValue(0.f); }},
		{"checkbox flipped", [&] { m->paramQuantities[2]->setValue(1.f - m->paramQuantities[2]->getValue()); }},
		{"combo box to its last item", [&] { m->paramQuantities[3]->setValue(2.f); }},
		{"button on", [&] { m->paramQuantities[4]->setValue(1.f); }},
		{"button off again", [&] { m->paramQuantities[4]->setValue(0.f); }},
		{"light full", [&] { m->lights[0].setBrightness(1.f); }},
		{"light dark", [&] { m->lights[0].setBrightness(0.f); }},
		{"light half", [&] { m->lights[0].setBrightness(0.5f); }},
		{"two knobs and the light at once",
			[&] {
				m->paramQuantities[0]->setValue(0.8f);
				m->paramQuantities[1]->setValue(5.f);
				m->lights[0].setBrightness(0.2f);
			}},
	};
	for (const Change& c : changes) {
		c.make();
		frame(s);
		const quorbel::live::RepaintCounts r = window->lastRepaint();
		EXPECT_EQ(r.whole, 0) << c.what;
		EXPECT_GT(r.pixels, 0) << c.what;
		int w, h;
		glfwGetFramebufferSize(window->handle(), &w, &h);
		EXPECT_LT(r.pixels, (long)w * h / 3) << c.what << ": only the part that changed is drawn again";
		expectWhole(s, c.what);
	}
	expectWhole(status(12), "more lines in the strip");
	expectWhole(status(0), "no messages");
	EXPECT_TRUE(window->retaining());
}

INSTANTIATE_TEST_SUITE_P(Zooms, LiveFramesAtZoom, ::testing::Values(ZoomCase{1.f}, ZoomCase{1.5f}, ZoomCase{2.f}));

// The examples, each knob and switch through its range and the lights on
// and off.
TEST_F(LiveFrames, ExamplesAsTheRackDrawsThem) {
	for (const char* name : {"Voice", "Echo"}) {
		SCOPED_TRACE(name);
		showFile(name, qtest::readFile(std::string(QUORBEL_EXAMPLES) + "/" + name + "/" + name + ".csd"), 2.f);
		const StatusLines s = status(5);
		settle(s);
		expectWhole(s, "still");
		QuorbelRackModule* m = module();
		for (size_t i = 0; i < m->controls.size(); i++) {
			const int id = m->hostIds[i].paramId;
			if (id < 0)
				continue;
			rack::engine::ParamQuantity* q = m->paramQuantities[id];
			for (float share : {0.f, 1.f, 0.5f}) {
				q->setValue(q->getMinValue() + share * (q->getMaxValue() - q->getMinValue()));
				expectWhole(s, m->controls[i].channel + " at " + std::to_string(share) + " of its range");
			}
		}
		for (size_t i = 0; i < m->lights.size(); i++) {
			for (float b : {1.f, 0.25f, 0.f}) {
				m->lights[i].setBrightness(b);
				expectWhole(s, "light " + std::to_string(i) + " at " + std::to_string(b));
			}
		}
	}
}

// Menus open over the kept picture and leave nothing behind when they close;
// bypassing dims the whole panel; another zoom and a reload draw it anew.
TEST_F(LiveFrames, MenusBypassZoomAndReload) {
	show(kOverlaps, kOverlapsOrchestra, 2.f);
	const StatusLines s = status(3);
	settle(s);
	// The module's menu, from a right click where no control is.
	window->cursorMoved(8, 500);
	window->buttonChanged(GLFW_MOUSE_BUTTON_RIGHT, GLFW_PRESS);
	window->buttonChanged(GLFW_MOUSE_BUTTON_RIGHT, GLFW_RELEASE);
	ASSERT_FALSE(window->menuItemTexts().empty()) << "no menu opened";
	expectWhole(s, "the module's menu open");
	// A knob turned under the open menu.
	module()->paramQuantities[0]->setValue(0.9f);
	expectWhole(s, "a knob turned under the menu");
	// A click beside the menu closes it.
	window->cursorMoved(230, 20);
	window->buttonChanged(GLFW_MOUSE_BUTTON_LEFT, GLFW_PRESS);
	window->buttonChanged(GLFW_MOUSE_BUTTON_LEFT, GLFW_RELEASE);
	frame(s);
	ASSERT_TRUE(window->menuItemTexts().empty()) << "the menu stayed open";
	expectWhole(s, "the menu closed");

	session->engine.bypassModule(module(), true);
	expectWhole(s, "bypassed");
	session->engine.bypassModule(module(), false);
	expectWhole(s, "not bypassed");

	window->detach();
	window->show(rack->panel(), 1.f, &session->eventState, &session->window);
	settle(s);
	expectWhole(s, "at zoom 1");
	module()->paramQuantities[1]->setValue(7.f);
	expectWhole(s, "a knob turned at zoom 1");

	qtest::writeFile(staged->folder + "/Frames.csd",
		qtest::csd(kOverlaps + "label bounds(10, 10, 100, 20), text(\"NEW\")\n", kOverlapsOrchestra, "i 1 0 z\n"));
	const quorbel::live::LiveRack::Reload r = rack->reload();
	ASSERT_TRUE(r.built) << r.message;
	window->setPanel(rack->panel());
	// The new panel's jacks and artwork draw straight in its first frame and
	// make their images in the step after it: the next frame draws it all
	// again, with the images.
	frame(s);
	EXPECT_EQ(window->lastRepaint().whole, 1) << "a new panel";
	frame(s);
	EXPECT_EQ(window->lastRepaint().whole, 1) << "the new panel's images";
	expectWhole(s, "after a reload");
	module()->lights[0].setBrightness(0.9f);
	expectWhole(s, "the new panel's light");
	EXPECT_TRUE(window->retaining());
}

} // namespace
