// Frames of a busy panel, still, with one knob turning, and drawn without
// the framebuffer cache, against a frame that only clears, and parsing the
// plug-in's artwork against the panel's first frame, all on the same
// offscreen OpenGL context, timed round after round in turn.
#include <QuorbelRackModule.hpp>

#include "bench_util.hpp"
#include "gfx/framebuffers.hpp"
#include "gfx/offscreen.hpp"
#include "staged_plugin.hpp"

#include <csound/csound.h>

#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <functional>

namespace {

// Installed as Csound's message callback before any plug-in loads, so that the engine's messages
// stay out of the printed table.
void quiet(CSOUND*, int, const char*, va_list) {}

// Controls go on a grid of 60 px cells, ten to a row, the kinds repeating with the column: control
// 37 is a cvinput at (420, 180). Sixty controls make six full rows, 360 px of the form's 380; none
// leaves the form line alone.
std::string panelOf(int controls) {
	std::string d = "form size(600, 380), colour(30, 30, 40)\n";
	const char* kinds[] = {"rslider", "rslider", "button", "checkbox", "combobox", "light", "label", "cvinput",
		"cvoutput", "groupbox"};
	for (int i = 0; i < controls; i++) {
		const int x = (i % 10) * 60, y = (i / 10) * 60;
		const std::string k = kinds[i % 10];
		// For a combo box the inserted text closes one string and opens the next, giving
		// text("one", "two"), two items; the other kinds show their own name.
		d += k + " bounds(" + std::to_string(x) + ", " + std::to_string(y) + ", 55, 55), channel(\"c" +
			std::to_string(i) + "\"), text(\"" + (k == "combobox" ? "one\", \"two" : k) + "\")\n";
	}
	return qtest::csd(d, "sr = 44100\nksmps = 32\nnchnls = 1\n0dbfs = 1\ninstr 1\nendin\n", "i 1 0 z");
}

// Must outlive the panels, the plug-ins and the canvas: main declares it first, so it is destroyed
// last and the app stays set while they are torn down.
struct Host {
	rack::App app;
	rack::engine::Engine engine;
	rack::Window window;
	rack::event::State state;
	Host() {
		app.engine = &engine;
		app.window = &window;
		app.event = &state;
		rack::appSet(&app);
	}
	~Host() { rack::appSet(nullptr); }
};

// One interface frame: step, then draw the panel (or, for the baseline,
// only clear the canvas and let the frame through).
void frame(quorbel::gfx::OffscreenCanvas& canvas, rack::app::ModuleWidget* panel) {
	if (panel)
		panel->step();
	canvas.beginFrame(1.f);
	if (panel) {
		rack::widget::Widget::DrawArgs args;
		args.vg = canvas.vg();
		// The clip box is the whole panel, not a visible part of it, so a frame always covers all
		// the controls.
		args.clipBox = rack::math::Rect(rack::math::Vec(0, 0), panel->box.size);
		panel->draw(args);
#if QUORBEL_HOST_RACK >= 2
		// Rack 2 draws what glows, such as lights, in layer 1 after the plain drawing; without
		// this call a frame would leave that work out.
		panel->drawLayer(args, 1);
#endif
	}
	canvas.endFrame();
}

// Seconds per frame over a run of frames, waiting for the drawing to finish.
std::function<void()> frames(quorbel::gfx::OffscreenCanvas& canvas, int n, const std::function<void()>& one) {
	// The canvas is held by reference and must outlive the result; the frame function is copied
	// in.
	return [&canvas, n, one] {
		for (int i = 0; i < n; i++)
			one();
		// Read once per run, not per frame, so its cost is shared by n frames and weighs the same
		// on every case, the clear frame included.
		canvas.readPixels();
	};
}

} // namespace

int main() {
	// Has to come before the first Csound instance; the flags keep Csound from installing its
	// signal and exit handlers in this process.
	csoundInitialize(CSOUNDINIT_NO_SIGNAL_HANDLER | CSOUNDINIT_NO_ATEXIT);
	csoundSetDefaultMessageCallback(quiet);
	Host host;
	std::string error;
	auto canvas = quorbel::gfx::OffscreenCanvas::create(600, 380, &error);
	if (!canvas) {
		std::fprintf(stderr, "no offscreen OpenGL context: %s\n", error.c_str());
		return 1;
	}
	host.window.vg = canvas->vg();

	qtest::StagedPlugin busy("Busy", panelOf(60));
	qtest::StagedPlugin bare("Bare", panelOf(0));
	if (!busy.load() || !bare.load()) {
		std::fprintf(stderr, "cannot load the bench plug-ins\n");
		return 1;
	}
	// Declared after the plug-ins, so the panels and their modules go before the models they came
	// from.
	std::unique_ptr<rack::app::ModuleWidget> busyPanel(rack::plugin::createModuleWithPanel(busy.model));
	std::unique_ptr<rack::app::ModuleWidget> barePanel(rack::plugin::createModuleWithPanel(bare.model));
	std::fflush(stdout);

	const int n = 10;
	rack::FramebufferFunctions cached;
	quorbel::gfx::setFramebufferFunctions(cached);
	rack::app::ModuleWidget* busyWidget = busyPanel.get();
	QuorbelRackModule* busyModule = static_cast<QuorbelRackModule*>(busyWidget->module);
	int turn = 0;
	auto clearOnly = [&] { frame(*canvas, nullptr); };
	// The cache choice is captured by value because the parameter is gone by the time the returned
	// function runs; a default-made function table stands for drawing without the cache.
	auto still = [&](bool cache) {
		return [&, cache] {
			host.window.framebuffers = cache ? cached : rack::FramebufferFunctions();
			frame(*canvas, busyWidget);
		};
	};
	// The first knob of the panel, turned a little every frame.
	auto turning = [&] {
		host.window.framebuffers = cached;
		// The value climbs 0, 0.01, up to 0.99 and then starts over, so it differs from the frame
		// before each time.
		busyModule->params[0].setValue(0.01f * (turn++ % 100));
		frame(*canvas, busyWidget);
	};
	auto bareArtwork = [&](bool cache) {
		return [&, cache] {
			host.window.framebuffers = cache ? cached : rack::FramebufferFunctions();
			frame(*canvas, barePanel.get());
		};
	};
	// Unmeasured frames first, so that one-time loading and cache filling stay out of the medians.
	for (int i = 0; i < 5; i++) {
		still(true)();
		bareArtwork(true)();
	}
	// The results are picked out by position below: the busy panel comes uncached first, the bare
	// one cached first. A change of order here must be made there too.
	const std::vector<double> t = qbench::interleavedMedians(25,
		{frames(*canvas, n, clearOnly), frames(*canvas, n, still(false)), frames(*canvas, n, still(true)),
			frames(*canvas, n, turning), frames(*canvas, n, bareArtwork(true)), frames(*canvas, n, bareArtwork(false))});
	const double tClear = t[0] / n, tStraight = t[1] / n, tStill = t[2] / n, tTurning = t[3] / n, tBare = t[4] / n,
				 tBareStraight = t[5] / n;

	// Every piece of artwork the plug-in ships, parsed as a panel's first
	// frame loads it.
	std::vector<std::string> artwork;
	// Looks only at the folder itself, not at folders inside it.
	for (const auto& entry : std::filesystem::directory_iterator(busy.folder + "/res")) {
		if (entry.path().extension() == ".svg")
			artwork.push_back(entry.path().string());
	}
	const std::vector<double> p = qbench::interleavedMedians(9, {
		[&] {
			for (const std::string& file : artwork)
				nsvgDelete(nsvgParseFromFile(file.c_str(), "px", 75.f));
		},
		[&] {
			host.window.framebuffers = cached;
			frame(*canvas, busyWidget);
			canvas->readPixels();
		}});

	// One 60 Hz frame is 16.67 ms, so the goals are 4.17 ms for a quarter and 8.33 ms for a half.
	const double frame60 = 1.0 / 60;
	std::printf("\nPanel frames, 600 x 380 px, OSMesa (llvmpipe); baseline: a frame that only clears (%.3f ms)\n",
		tClear * 1e3);
	// Takes seconds per frame: 0.002 prints as 2.000 ms and 12.0 % of a 60 Hz frame.
	auto line = [&](const char* what, double sec, double budget, const char* goal) {
		std::printf("  %-38s %8.3f ms, %6.2f x the clear frame, %5.1f %% of a 60 Hz frame (goal: %s, %.2f ms)\n", what,
			sec * 1e3, sec / tClear, 100 * sec / frame60, goal, budget * 1e3);
	};
	line("60-control panel, still", tStill, frame60 / 4, "a quarter frame");
	line("60-control panel, one knob turning", tTurning, frame60 / 2, "half a frame");
	line("60-control panel, drawn uncached", tStraight, frame60 / 4, "a quarter frame");
	line("bare artwork, still", tBare, frame60 / 4, "a quarter frame");
	line("bare artwork, drawn uncached", tBareStraight, frame60 / 4, "a quarter frame");
	std::printf("  parsing the plug-in's %zu artwork files: %.3f ms, %.3f x its first frame (goal: below 1)\n",
		artwork.size(), p[0] * 1e3, p[0] / p[1]);
	// A missed goal does not change the exit code; only a failed set-up returns 1.
	return 0;
}
