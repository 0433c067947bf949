// quorbel live's two clocks: the audio callback's load (time per block
// against the block's duration, and against an empty engine's block timed in
// the same run) for each example and block size, and the window's frame time
// against a frame that only clears the window: drawn whole as the rack draws
// it, and drawing only what changed, still, with a knob turning and with the
// light changing. The window needs a display:
// run under `xvfb-run -a` where there is none.
#include "bench_util.hpp"
#include "common/host_session.hpp"
#include "live/live_audio.hpp"
#include "live/live_rack.hpp"
#include "live/live_window.hpp"

#include <QuorbelRackModule.hpp>

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <gfx/framebuffers.hpp>
#include <gfx/nanovg_gl2.hpp>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using quorbel::live::AudioEngine;
using quorbel::live::LiveRack;

const double kRate = 44100.0;

// Median seconds of one block of `frames`, over enough blocks for a second
// of sound or more.
double blockSeconds(AudioEngine& audio, unsigned frames) {
	std::vector<float> out((size_t)frames * 2);
	const int runs = std::max(20, (int)(kRate / frames));
	for (int i = 0; i < 8; i++)
		audio.render(out.data(), 2, nullptr, 0, (int)frames);
	return qbench::medianSeconds(runs, [&]() { audio.render(out.data(), 2, nullptr, 0, (int)frames); });
}

} // namespace

int main() {
	quorbel::ToolPaths paths;
	paths.resDir = QUORBEL_RES_DIR;
	paths.examplesDir = QUORBEL_STAGED_EXAMPLES;
	std::string error;
	const unsigned blocks[] = {64, 256, 1024};

	std::printf("\nAudio callback, one engine step per sample, at %g Hz:\n", kRate);
	std::printf("  load = time per block / the block's duration; x = against an empty engine's block\n");
	{
		rack::engine::Engine empty;
		AudioEngine bare(empty);
		for (unsigned b : blocks) {
			const double t = blockSeconds(bare, b);
			std::printf("  %-6s %5u frames: load %.5f (baseline)\n", "empty", b, t / (b / kRate));
		}
	}
	for (const char* example : {"Voice", "Echo"}) {
		quorbel::HostSession session;
		if (!session.load(paths.examplesDir + "/" + example, error)) {
			std::fprintf(stderr, "%s\n", error.c_str());
			return 1;
		}
		AudioEngine audio(session.engine);
		LiveRack rack(session, audio);
		if (!rack.build(error)) {
			std::fprintf(stderr, "%s\n", error.c_str());
			return 1;
		}
		rack::engine::Engine empty;
		AudioEngine bare(empty);
		for (unsigned b : blocks) {
			const double base = blockSeconds(bare, b);
			const double t = blockSeconds(audio, b);
			std::fflush(stdout);
			std::printf("  %-6s %5u frames: load %.4f, %.1f x the empty engine\n", example, b, t / (b / kRate),
				t / base);
		}
		rack.shutdown();
	}

	if (!std::getenv("DISPLAY")) {
		std::printf("\nWindow frames: no display (run under xvfb-run -a for them; bench_panel times the same "
			"drawing offscreen)\n");
		return 0;
	}
	quorbel::live::LiveWindow window;
	if (!window.open("quorbel live bench", error)) {
		std::printf("\nWindow frames: %s\n", error.c_str());
		return 0;
	}
	window.loadFont(paths.resDir + "/Vera-Bold.ttf");
	quorbel::HostSession session;
	session.window.vg = session.window.fbVg = window.vg();
	rack::FramebufferFunctions cached;
	quorbel::gfx::setFramebufferFunctions(cached);
	session.window.framebuffers = cached;
	if (!session.load(paths.examplesDir + "/Voice", error)) {
		std::fprintf(stderr, "%s\n", error.c_str());
		return 1;
	}
	AudioEngine audio(session.engine);
	LiveRack rack(session, audio);
	if (!rack.build(error))
		return 1;
	window.show(rack.panel(), 2.f, &session.eventState, &session.window);
	glfwSwapInterval(0);
	quorbel::live::StatusLines status;
	status.heading = "Voice  -  compiled, ksmps 32";
	status.audio = "44100 Hz, 256 frames, timer, no sound";
	status.counters = "0 under-runs, 0 over-runs, 0 reloads";
	for (int i = 0; i < 10; i++)
		status.messages.push_back("a line of Csound's output, long enough to wrap across the strip " + std::to_string(i));
	auto blank = [&]() {
		window.pollEvents();
		glClearColor(0.1f, 0.1f, 0.1f, 1.f);
		glClear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
		window.present();
		glFinish();
	};
	auto frame = [&]() {
		window.pollEvents();
		window.draw(status);
		window.present();
		glFinish();
	};
	// Every frame drawn whole, as the rack draws it.
	auto whole = [&]() {
		window.setRetained(false);
		frame();
		window.setRetained(true);
	};
	// The pitch knob at another whole value each time; the light at another
	// brightness.
	QuorbelRackModule* module = rack.module();
	int step = 0;
	auto turning = [&]() {
		module->paramQuantities[0]->setValue((float)(step++ % 48));
		frame();
	};
	int shade = 0;
	auto glowing = [&]() {
		module->lights[0].setBrightness((float)(shade++ % 10) / 10.f);
		frame();
	};
	for (int i = 0; i < 10; i++)
		frame();
	const std::vector<double> t = qbench::interleavedMedians(120, {blank, whole, frame, turning, glowing});
	const double tBlank = t[0];
	const GLubyte* renderer = glGetString(GL_RENDERER);
	std::printf("\nWindow frames, Voice at zoom 2 with the status strip (%s), %d rounds interleaved;\n"
				"x: against the baseline, which is also the floor of every frame\n",
		renderer ? (const char*)renderer : "unknown renderer", 120);
	std::printf("  clear and swap (baseline):     %8.3f ms\n", tBlank * 1e3);
	auto row = [&](const char* what, double seconds, double goal) {
		char goalText[48] = "";
		if (goal > 0)
			std::snprintf(goalText, sizeof goalText, ", goal %.2f x %s", goal,
				seconds / tBlank <= goal ? "met" : "missed");
		std::printf("  %-30s %8.3f ms, %5.2f x%s\n", what, seconds * 1e3, seconds / tBlank, goalText);
	};
	row("everything drawn, as the rack:", t[1], 0);
	row("still:", t[2], 2.0);
	row("a knob turning:", t[3], 3.0);
	row("the light changing:", t[4], 0);
	rack.shutdown();
	return 0;
}
