// quorbel live: the instrument in a window, played with the mouse and heard
// through the sound card, rebuilt whenever its file is saved.
//
// It is a program of its own, started by `quorbel live`, because it draws
// through libGL while the rest of the tool draws through OSMesa: both
// libraries define every gl* entry point, and one process can only bind one.
#include "host_session.hpp"
#include "instrument_check.hpp"
#include "live_audio.hpp"
#include "live_rack.hpp"
#include "live_window.hpp"
#include "output_capture.hpp"
#include "panel_draw.hpp"
#include "patch_file.hpp"
#include "script.hpp"
#include "signals.hpp"
#include "usage_error.hpp"

#include <gfx/png_image.hpp>

#include <CLI/CLI.hpp>
#include <jansson.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;

namespace quorbel::live {

namespace {

constexpr double kFramesPerSecond = 60.0;
constexpr double kWatchSeconds = 0.25;

struct LiveOptions {
	std::string target, slug;
	double zoom = 2.0;
	bool zoomGiven = false;
	AudioOptions audio;
	long frames = -1;
	std::string screenshot, savePatch, report;
	std::vector<std::string> presses, drags, doubleClicks, replacements;
	bool quiet = false;
	bool noCheck = false;
};

// A file copied over the instrument at a window frame, as an editor's save.
struct Replacement {
	std::string source;
	long frame = 0;
	std::string contents;
};

std::atomic<bool> interrupted{false};

void onSignal(int) {
	interrupted.store(true);
}

std::string shortRate(double rate) {
	char buf[32];
	std::snprintf(buf, sizeof buf, "%g Hz", rate);
	return buf;
}

bool readWhole(const std::string& path, std::string& text) {
	std::ifstream in(path, std::ios::binary);
	if (!in)
		return false;
	std::ostringstream s;
	s << in.rdbuf();
	text = s.str();
	return (bool)in || in.eof();
}

bool writeReport(const std::string& path, const AudioDriver& driver, const AudioEngine& audio, const LiveRack& rack,
	long framesDrawn, double medianFrameSeconds, int failedReloads, std::string& error) {
	const AudioEngine::Stats s = audio.stats();
	QuorbelRackModule* m = rack.module();
	json_t* root = json_object();
	json_object_set_new(root, "audio", json_string(driver.describe().c_str()));
	json_object_set_new(root, "onDevice", json_boolean(driver.onDevice()));
	json_object_set_new(root, "rate", json_real(driver.rate()));
	json_object_set_new(root, "block", json_integer(driver.block()));
	json_object_set_new(root, "callbacks", json_integer((json_int_t)s.callbacks));
	json_object_set_new(root, "frames", json_integer((json_int_t)s.frames));
	json_object_set_new(root, "underruns", json_integer((json_int_t)s.underruns));
	json_object_set_new(root, "overruns", json_integer((json_int_t)s.overruns));
	json_object_set_new(root, "swaps", json_integer((json_int_t)s.swaps));
	json_object_set_new(root, "reloads", json_integer(rack.reloads()));
	json_object_set_new(root, "failedReloads", json_integer(failedReloads));
	json_object_set_new(root, "windowFrames", json_integer(framesDrawn));
	json_object_set_new(root, "frameSeconds", json_real(medianFrameSeconds));
	json_object_set_new(root, "compiled", json_boolean(m && rack.moduleCompiled()));
	json_object_set_new(root, "ksmps", json_integer(m ? m->ksmps : 0));
	json_t* peak = json_array();
	json_array_append_new(peak, json_real(s.peak[0]));
	json_array_append_new(peak, json_real(s.peak[1]));
	json_object_set_new(root, "peak", peak);
	json_t* lights = json_array();
	if (m) {
		for (rack::engine::Light& l : m->lights)
			json_array_append_new(lights, json_real(l.getBrightness()));
	}
	json_object_set_new(root, "lights", lights);
	const int status = json_dump_file(root, path.c_str(), JSON_INDENT(2) | JSON_REAL_PRECISION(9));
	json_decref(root);
	if (status != 0) {
		error = "cannot write " + path;
		return false;
	}
	return true;
}

// The instrument file behind the plug-in folder, and whether a change to it
// needs the folder staged again (it is a copy) or not (it is the file).
struct Source {
	std::string file;
	bool staged = false;
};

Source sourceOf(const std::string& argument, const std::string& folder, const std::string& slug) {
	Source s;
	std::error_code ec;
	if (!argument.empty() && fs::is_regular_file(argument, ec)) {
		s.file = fs::absolute(argument, ec).lexically_normal().string();
		s.staged = true;
		return s;
	}
	if (!argument.empty() && fs::is_directory(argument, ec) &&
		fs::weakly_canonical(argument, ec) != fs::weakly_canonical(folder, ec)) {
		const fs::path dir = fs::absolute(argument, ec).lexically_normal();
		std::string name = dir.filename().string();
		if (name.empty())
			name = dir.parent_path().filename().string();
		s.file = (dir / (name + ".csd")).lexically_normal().string();
		s.staged = true;
		return s;
	}
	s.file = folder + "/" + slug + ".csd";
	return s;
}

int runLive(const LiveOptions& opt) {
	const char* who = "quorbel live";
	std::string error;
	if (!checkZoom(opt.zoom, error)) {
		std::fprintf(stderr, "%s: %s\n", who, error.c_str());
		return 2;
	}
	if (opt.audio.block < 16 || opt.audio.block > 8192) {
		std::fprintf(stderr, "%s: --block must be between 16 and 8192 frames\n", who);
		return 2;
	}
	if (opt.audio.rate != 0.0 && !(opt.audio.rate >= 1000.0 && opt.audio.rate <= 768000.0)) {
		std::fprintf(stderr, "%s: --rate must be between 1000 and 768000 Hz\n", who);
		return 2;
	}
	if (opt.frames < -1 || opt.frames == 0) {
		std::fprintf(stderr, "%s: --frames must be 1 or more\n", who);
		return 2;
	}
	std::vector<ScriptAction> actions;
	{
		ScriptOptions so;
		so.presses = opt.presses;
		so.drags = opt.drags;
		so.doubleClicks = opt.doubleClicks;
		// Times count window frames, 60 to the second, so a script does the
		// same on a slow machine as on a fast one.
		if (!parseScript(so, kFramesPerSecond, actions, error)) {
			std::fprintf(stderr, "%s: %s\n", who, error.c_str());
			return 2;
		}
	}
	std::vector<Replacement> replacements;
	for (const std::string& spec : opt.replacements) {
		Replacement r;
		const std::string::size_type at = spec.rfind('@');
		double seconds = 0.0;
		if (at == std::string::npos || at == 0 || !parseNumber(spec.substr(at + 1), seconds) || seconds < 0 ||
			seconds > 1e6) {
			std::fprintf(stderr, "%s: --replace-at %s: expected FILE@SECONDS\n", who, spec.c_str());
			return 2;
		}
		r.source = spec.substr(0, at);
		r.frame = (long)std::ceil(seconds * kFramesPerSecond - 1e-9);
		if (!readWhole(r.source, r.contents)) {
			std::fprintf(stderr, "%s: --replace-at: cannot read %s\n", who, r.source.c_str());
			return 2;
		}
		replacements.push_back(std::move(r));
	}
	std::stable_sort(replacements.begin(), replacements.end(),
		[](const Replacement& a, const Replacement& b) { return a.frame < b.frame; });

	ToolPaths paths;
	std::string folder;
	if (!findToolPaths(paths, error) || !resolvePluginFolder(opt.target, opt.slug, paths, folder, error)) {
		std::fprintf(stderr, "%s: %s\n", who, error.c_str());
		return 2;
	}

	// From here on, what anything prints also reaches the status strip.
	OutputCapture capture;
	if (!capture.start(error))
		std::fprintf(stderr, "%s: %s; the strip shows no messages\n", who, error.c_str());

	LiveWindow window;
	if (!window.open("Quorbel Rack", error)) {
		capture.stop();
		std::fprintf(stderr, "%s: %s\n", who, error.c_str());
		return 2;
	}
	window.loadFont(paths.resDir + "/Vera-Bold.ttf");

	int status = 0;
	{
		HostSession session;
		session.window.vg = window.vg();
		session.window.fbVg = window.vg();
		if (!session.load(folder, error)) {
			std::fflush(stdout);
			std::fprintf(stderr, "\n%s: %s\n", who, error.c_str());
			capture.stop();
			return 2;
		}
		if (!opt.noCheck)
			showFindings(checkInstrument(session));
		const Source source = sourceOf(opt.target, folder, session.plugin->slug);
		AudioEngine audio(session.engine);
		LiveRack rack(session, audio);
		if (!rack.build(error)) {
			std::fprintf(stderr, "%s: %s\n", who, error.c_str());
			capture.stop();
			return 2;
		}
		QuorbelRackModule* first = rack.module();
		std::printf("\n");
		std::fflush(stdout);

		AudioDriver driver(audio);
		std::vector<std::string> notes;
		if (!driver.open(opt.audio, session.engine.getSampleRate(), (int)first->inputs.size(), notes, error)) {
			rack.shutdown();
			std::fprintf(stderr, "%s: %s\n", who, error.c_str());
			capture.stop();
			return 2;
		}
		rack.connectedInputs = driver.inputChannels();
		for (int i = 0; i < rack.connectedInputs && i < (int)first->inputs.size(); i++)
			first->inputs[i].channels = 1;
		rack.setSampleRate((float)driver.rate());
		for (const std::string& n : notes)
			std::fprintf(stderr, "%s: %s\n", who, n.c_str());
		if (driver.onDevice())
			std::fprintf(stderr, "%s: playing on %s at %s in blocks of %u frames\n", who, driver.describe().c_str(),
				shortRate(driver.rate()).c_str(), driver.block());

		const std::string name = session.model->name.empty() ? session.model->slug : session.model->name;
		const std::string title = name + " - Quorbel Rack (" + fs::path(source.file).filename().string() + ")";
		window.setTitle(title);
		float zoom = (float)opt.zoom;
		if (!opt.zoomGiven) {
			zoom = zoomThatFits(rack.panel()->box.size, zoom);
			if (zoom != (float)opt.zoom)
				std::fprintf(stderr, "%s: zoom %g, so that the panel fits the screen\n", who, zoom);
		}
		window.show(rack.panel(), zoom, &session.eventState, &session.window);
		// The session and its panels end with this block, before the window.
		struct Detach {
			LiveWindow& window;
			~Detach() { window.detach(); }
		} detachAtEnd{window};

		if (!driver.start(error)) {
			std::fprintf(stderr, "%s: %s\n", who, error.c_str());
			status = 2;
		}

		FileWatch watch(source.file);
		std::signal(SIGINT, onSignal);
		std::signal(SIGTERM, onSignal);
		using clock = std::chrono::steady_clock;
		const auto period = std::chrono::duration_cast<clock::duration>(std::chrono::duration<double>(1.0 / kFramesPerSecond));
		const long watchEvery = std::max(1L, (long)std::lround(kWatchSeconds * kFramesPerSecond));
		auto next = clock::now();
		size_t nextAction = 0, nextReplacement = 0;
		long frame = 0;
		int failedReloads = 0;
		std::vector<double> frameTimes;
		std::string reloadNote;
		bool lastCompiled = compiled(*first);

		while (status == 0 && !interrupted.load() && !window.shouldClose() && (opt.frames < 0 || frame < opt.frames)) {
			const auto start = clock::now();
			window.pollEvents();
			while (nextReplacement < replacements.size() && replacements[nextReplacement].frame <= frame) {
				const Replacement& r = replacements[nextReplacement++];
				std::ofstream out(source.file, std::ios::binary | std::ios::trunc);
				out << r.contents;
				if (!out)
					std::fprintf(stderr, "%s: --replace-at: cannot write %s\n", who, source.file.c_str());
			}
			while (nextAction < actions.size() && actions[nextAction].frame <= frame) {
				const ScriptAction& a = actions[nextAction++];
				const rack::math::Vec at = window.toWindow(a.pos);
				window.cursorMoved(at.x, at.y);
				window.buttonChanged(rack::event::MOUSE_BUTTON_LEFT, rack::event::ACTION_PRESS);
				if (a.kind == ScriptAction::DRAG) {
					const rack::math::Vec c = window.lastCursor();
					window.cursorMoved(c.x, c.y + a.dy);
				}
				window.buttonChanged(rack::event::MOUSE_BUTTON_LEFT, rack::event::ACTION_RELEASE);
				if (a.kind == ScriptAction::DOUBLE_CLICK) {
					window.buttonChanged(rack::event::MOUSE_BUTTON_LEFT, rack::event::ACTION_PRESS);
					window.buttonChanged(rack::event::MOUSE_BUTTON_LEFT, rack::event::ACTION_RELEASE);
				}
			}
			if (frame % watchEvery == 0 && watch.poll()) {
				std::string why;
				if (source.staged && !resolvePluginFolder(opt.target, opt.slug, paths, folder, why)) {
					std::fprintf(stderr, "%s: %s: cannot stage it again: %s\n", who, source.file.c_str(), why.c_str());
				}
				else {
					LiveRack::Reload r = rack.reload();
					std::fflush(stdout);
					if (!r.built) {
						std::fprintf(stderr, "%s: %s: %s\n", who, source.file.c_str(), r.message.c_str());
						failedReloads++;
					}
					else {
						window.setPanel(rack.panel());
						if (!r.compiled) {
							failedReloads++;
							std::fprintf(stderr,
								"%s: reloaded %s: the instrument did not compile; the module is silent until the "
								"next good save\n",
								who, source.file.c_str());
						}
						else {
							std::string how = r.carry.wholeModule ? "" : " by type and channel";
							if (r.carry.fresh > 0)
								how += ", " + std::to_string(r.carry.fresh) + " new";
							std::fprintf(stderr, "%s: reloaded %s%s: %d parameter value%s kept%s\n", who,
								source.file.c_str(), lastCompiled ? "" : ", which compiles again", r.carry.carried,
								r.carry.carried == 1 ? "" : "s", how.c_str());
						}
						lastCompiled = r.compiled;
					}
				}
			}
			rack.collect();

			QuorbelRackModule* m = rack.module();
			const AudioEngine::Stats s = audio.stats();
			StatusLines lines;
			lines.healthy = m && rack.moduleCompiled();
			lines.heading = name + (lines.healthy ? "  -  compiled, ksmps " + std::to_string(m->ksmps)
												  : "  -  did not compile: silent");
			lines.audio = shortRate(driver.rate()) + ", " + std::to_string(driver.block()) + " frames, " +
				(driver.onDevice() ? driver.describe() : std::string("timer, no sound"));
			lines.counters = std::to_string(s.underruns) + " under-runs, " + std::to_string(s.overruns) +
				" over-runs, " + std::to_string(rack.reloads()) + " reload" + (rack.reloads() == 1 ? "" : "s");
			lines.messages = capture.latest(12);
			window.draw(lines);
			frame++;
			const bool last = opt.frames > 0 && frame >= opt.frames;
			if (last && !opt.screenshot.empty()) {
				int w, h;
				std::vector<uint8_t> pixels;
				if (!window.readPixels(w, h, pixels) || !gfx::writePng(opt.screenshot, w, h, pixels, &error)) {
					std::fprintf(stderr, "%s: %s: %s\n", who, opt.screenshot.c_str(),
						error.empty() ? "cannot read the window back" : error.c_str());
					status = 2;
				}
			}
			window.present();
			frameTimes.push_back(std::chrono::duration<double>(clock::now() - start).count());
			// Swapping waits for the screen where there is one; without
			// (Xvfb) the frames keep to 60 a second anyway.
			next += period;
			const auto now = clock::now();
			if (now > next + period)
				next = now;
			else
				std::this_thread::sleep_until(next);
		}

		driver.stop();
		rack.shutdown();
		const AudioEngine::Stats s = audio.stats();
		std::sort(frameTimes.begin(), frameTimes.end());
		const double medianFrame = frameTimes.empty() ? 0.0 : frameTimes[frameTimes.size() / 2];
		if (!opt.savePatch.empty() && !savePatch(opt.savePatch, rack.module(), error)) {
			std::fprintf(stderr, "%s: %s\n", who, error.c_str());
			status = 2;
		}
		if (!opt.report.empty() &&
			!writeReport(opt.report, driver, audio, rack, frame, medianFrame, failedReloads, error)) {
			std::fprintf(stderr, "%s: %s\n", who, error.c_str());
			status = 2;
		}
		std::fflush(stdout);
		if (!opt.quiet)
			std::fprintf(stderr,
				"%s: %llu callbacks of %u frames at %s (%s), %llu under-runs, %llu over-runs, %d reload%s, %ld "
				"window frames\n",
				who, (unsigned long long)s.callbacks, driver.block(), shortRate(driver.rate()).c_str(),
				driver.onDevice() ? driver.describe().c_str() : "timer, no sound", (unsigned long long)s.underruns,
				(unsigned long long)s.overruns, rack.reloads(), rack.reloads() == 1 ? "" : "s", frame);
		if (status == 0 && interrupted.load())
			status = 130;
		// The panels hold images of the window's NanoVG context: they go
		// before it does, with the plug-in after them.
	}
	capture.stop();
	return status;
}

} // namespace

} // namespace quorbel::live

int main(int argc, char** argv) {
	using quorbel::live::LiveOptions;
	auto opt = std::make_shared<LiveOptions>();
	CLI::App app{"quorbel live: play an instrument in a window, with the sound card, rebuilt whenever its file is saved"};
	app.name("quorbel live");
	quorbel::rememberCommandLine(argc, argv);
	app.add_option("target", opt->target, "Plug-in folder or instrument .csd (default: the bundled example)");
	app.add_option("--slug", opt->slug, "Plug-in slug for an instrument file (default: the file's stem)");
	auto* zoom = app.add_option("--zoom", opt->zoom, "Window pixels per panel pixel (default 2, less if the screen is small)");
	app.add_option("--audio", opt->audio.api, "Audio system: alsa, pulse, jack or none (default: RtAudio's choice)");
	app.add_option("--device", opt->audio.device, "Output device, by index or part of its name (default: the system's)");
	app.add_option("--rate", opt->audio.rate, "Sample rate in Hz (default 44100, or the nearest the device offers)");
	app.add_option("--block", opt->audio.block, "Frames per audio block (default 256)");
	app.add_flag("--audio-in", opt->audio.input, "Feed the device's inputs to the CV inputs, 10 V at full scale");
	app.add_option("--frames", opt->frames, "Draw this many window frames (60 a second), then exit");
	app.add_option("--screenshot", opt->screenshot, "With --frames: the window's last frame as RGBA PNG");
	app.add_option("--press", opt->presses, "Press and release the mouse at X,Y@SECONDS (panel pixels)");
	app.add_option("--drag", opt->drags, "Drag from X,Y by DY screen pixels (negative is up) at X,Y,DY@SECONDS");
	app.add_option("--double-click", opt->doubleClicks, "Double-click at X,Y@SECONDS");
	app.add_option("--replace-at", opt->replacements, "Copy FILE over the instrument at FILE@SECONDS, as a save would");
	app.add_option("--save-patch", opt->savePatch, "Write the module object at exit");
	app.add_option("--report", opt->report, "Write the session's figures as JSON at exit");
	app.add_flag("--quiet", opt->quiet, "No summary on standard error at exit");
	app.add_flag("--no-check", opt->noCheck, "Start without printing what quorbel check finds");
	try {
		app.parse(argc, argv);
	}
	catch (const CLI::ParseError& e) {
		return quorbel::reportUsageError(e, app, nullptr);
	}
	opt->zoomGiven = zoom->count() > 0;
	return quorbel::live::runLive(*opt);
}
