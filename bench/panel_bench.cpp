// Drawing one frame of a busy panel, and parsing the panel artwork, against
// drawing the bare artwork, all on the same offscreen OpenGL context.
#include <QuorbelRackModule.hpp>

#include "bench_util.hpp"
#include "gfx/offscreen.hpp"
#include "staged_plugin.hpp"

#include <csound/csound.h>

#include <cstdarg>
#include <cstdio>

namespace {

void quiet(CSOUND*, int, const char*, va_list) {}

std::string panelOf(int controls) {
	std::string d = "form size(600, 380), colour(30, 30, 40)\n";
	const char* kinds[] = {"rslider", "rslider", "button", "checkbox", "combobox", "light", "label", "cvinput",
		"cvoutput", "groupbox"};
	for (int i = 0; i < controls; i++) {
		const int x = (i % 10) * 60, y = (i / 10) * 60;
		const std::string k = kinds[i % 10];
		d += k + " bounds(" + std::to_string(x) + ", " + std::to_string(y) + ", 55, 55), channel(\"c" +
			std::to_string(i) + "\"), text(\"" + (k == "combobox" ? "one\", \"two" : k) + "\")\n";
	}
	return qtest::csd(d, "sr = 44100\nksmps = 32\nnchnls = 1\n0dbfs = 1\ninstr 1\nendin\n", "i 1 0 z");
}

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

double frameSeconds(quorbel::gfx::OffscreenCanvas& canvas, rack::app::ModuleWidget* panel, int frames) {
	return qbench::medianSeconds(5, [&] {
		for (int i = 0; i < frames; i++) {
			panel->step();
			canvas.beginFrame(1.f);
			rack::widget::Widget::DrawArgs args;
			args.vg = canvas.vg();
			args.clipBox = rack::math::Rect(rack::math::Vec(0, 0), panel->box.size);
			panel->draw(args);
#if QUORBEL_HOST_RACK >= 2
			panel->drawLayer(args, 1);
#endif
			canvas.endFrame();
		}
		canvas.readPixels();  // waits for the GPU work to finish
	}) / frames;
}

} // namespace

int main() {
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
	std::unique_ptr<rack::app::ModuleWidget> busyPanel(rack::plugin::createModuleWithPanel(busy.model));
	std::unique_ptr<rack::app::ModuleWidget> barePanel(rack::plugin::createModuleWithPanel(bare.model));
	std::fflush(stdout);

	const int frames = 60;
	frameSeconds(*canvas, busyPanel.get(), 5);
	const double tBare = frameSeconds(*canvas, barePanel.get(), frames);
	const double tBusy = frameSeconds(*canvas, busyPanel.get(), frames);
	const std::string artwork = busy.folder + "/res/QuorbelRack.svg";
	const double tParse = qbench::medianSeconds(5, [&] {
		for (int i = 0; i < 100; i++)
			nsvgDelete(nsvgParseFromFile(artwork.c_str(), "px", 75.f));
	}) / 100;

	std::printf("\nPanel drawing, 600 x 380 px, OSMesa (llvmpipe):\n");
	std::printf("  bare artwork (baseline):    %8.3f ms per frame\n", tBare * 1e3);
	std::printf("  60-control panel:           %8.3f ms per frame, %.2f x the baseline\n", tBusy * 1e3, tBusy / tBare);
	std::printf("  parsing the panel artwork:  %8.3f ms, %.3f x the baseline frame\n", tParse * 1e3, tParse / tBare);
	return 0;
}
