// quorbel live's two clocks: the audio callback's load (time per block
// against the block's duration, and against an empty engine's block timed in
// the same run) for each example and block size, and the window's frame time
// against a frame that only clears the window. The window needs a display:
// run under `xvfb-run -a` where there is none.
#include "bench_util.hpp"
#include "common/host_session.hpp"
#include "live/live_audio.hpp"
#include "live/live_rack.hpp"
#include "live/live_window.hpp"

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
	// The same frame with every framebuffer widget drawing its children
	// straight, as the host did before it cached them.
	auto uncached = [&]() {
		session.window.framebuffers = rack::FramebufferFunctions();
		frame();
		session.window.framebuffers = cached;
	};
	for (int i = 0; i < 10; i++)
		frame();
	const std::vector<double> t = qbench::interleavedMedians(120, {blank, frame, uncached});
	const double tBlank = t[0], tFrame = t[1], tUncached = t[2];
	const GLubyte* renderer = glGetString(GL_RENDERER);
	std::printf("\nWindow frames, Voice at zoom 2 with the status strip (%s):\n",
		renderer ? (const char*)renderer : "unknown renderer");
	std::printf("  clear and swap (baseline):  %8.3f ms\n", tBlank * 1e3);
	std::printf("  panel and strip:            %8.3f ms, %.2f x the baseline, %.0f%% of a 60 Hz frame "
		"(goal: a quarter frame, 4.17 ms)\n", tFrame * 1e3, tFrame / tBlank, 100.0 * tFrame * 60.0);
	std::printf("  the same, uncached:         %8.3f ms, %.2f x the baseline, %.0f%% of a 60 Hz frame\n",
		tUncached * 1e3, tUncached / tBlank, 100.0 * tUncached * 60.0);
	rack.shutdown();
	return 0;
}
