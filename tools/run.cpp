/*
 * Runs an instrument in a headless engine one sample at a time and writes what was asked for: a
 * WAV, a table of lights, a patch, a picture of the panel. The two subcommands fill a RunOptions
 * and hand it to runSession(). That parses signals and script actions first, then loads the
 * plug-in, creates the module, restores a patch, opens the output files and enters the frame loop.
 * It returns 2 when something is refused or fails, 1 when the run finished but the instrument did
 * not compile, and 0 otherwise.
 */
#include "commands.hpp"
#include "host_session.hpp"
#include "instrument_check.hpp"
#include "json_writer.hpp"
#include "panel_render.hpp"
#include "patch_file.hpp"
#include "run.hpp"
#include "script.hpp"
#include "signals.hpp"

#include <QuorbelRackModule.hpp>

#include <sndfile.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>

namespace quorbel {

namespace {




// Redraws a 30-cell bar on one terminal line by starting with a carriage return. It prints only
// when the whole percentage changes, so it can be called after each block.
class Progress {
public:
	Progress(long total, bool enabled) : total(total), enabled(enabled) {}
	void update(long done) {
		if (!enabled || total <= 0)
			return;
		int percent = (int)(100.0 * done / total);
		if (percent == last)
			return;
		last = percent;
		// Both divisions round down: 50000 of 88200 samples is 56 %, which fills 56 * 30 / 100 =
		// 16 cells.
		int filled = percent * 30 / 100;
		std::fprintf(stderr, "\r[%s%s] %3d%%", std::string(filled, '#').c_str(), std::string(30 - filled, ' ').c_str(),
			percent);
		if (percent == 100)
			std::fprintf(stderr, "\n");
		std::fflush(stderr);
	}

private:
	long total;
	bool enabled;
	// No percentage equals -1, so the first update draws even at 0 %.
	int last = -1;
};

// Takes a level where 1.0 is full scale. The summary passes the peak divided by 10, so 5 V becomes
// 0.5 and reads -6.0 dBFS. Zero is handled apart because its logarithm is not finite.
std::string dbText(double level) {
	if (level <= 0.0)
		return "-inf dBFS";
	char buf[32];
	std::snprintf(buf, sizeof(buf), "%.1f dBFS", 20.0 * std::log10(level));
	return buf;
}

} // namespace

int runSession(const RunOptions& opt) {
	const char* const who = opt.command.c_str();
	// Stating the valid range and negating it refuses NaN too.
	if (!(opt.rate >= 1.0 && opt.rate <= 1536000.0)) {
		std::fprintf(stderr, "quorbel %s: --rate must be between 1 and 1536000 Hz\n", who);
		return 2;
	}
	// -1 passes because it leaves the length to opt.seconds; any other negative sample count is an
	// error.
	if (opt.samples < -1 || !(opt.seconds >= 0.0) || !std::isfinite(opt.seconds)) {
		std::fprintf(stderr, "quorbel %s: the length must not be negative\n", who);
		return 2;
	}
	const long frames = opt.samples >= 0 ? (long)opt.samples : (long)std::llround(opt.seconds * opt.rate);

	// Plan everything the user asked for before the slow part starts.
	std::map<int, std::unique_ptr<Signal>> signals;
	for (const std::string& spec : opt.inputs) {
		int id;
		std::string rest, error;
		std::unique_ptr<Signal> s;
		if (!splitAssignment(spec, id, rest, error) || !(s = parseSignal(rest, opt.rate, opt.volts, error))) {
			std::fprintf(stderr, "quorbel %s: --in %s\n", who, error.c_str());
			return 2;
		}
		// The map is keyed by input id, so a later --in for the same id replaces the earlier one.
		signals[id] = std::move(s);
	}
	std::vector<ScriptAction> actions;
	{
		ScriptOptions so;
		so.params = opt.params;
		so.presses = opt.presses;
		so.drags = opt.drags;
		so.doubleClicks = opt.doubleClicks;
		so.initialise = opt.initialise;
		so.randomise = opt.randomise;
		std::string why;
		if (!parseScript(so, opt.rate, actions, why)) {
			std::fprintf(stderr, "quorbel %s: %s\n", who, why.c_str());
			return 2;
		}
	}
	// An action can need the panel even when no picture is wanted. The widgets are then built
	// without opening the canvas.
	bool needsPanel = !opt.panel.empty();
	for (const ScriptAction& a : actions)
		needsPanel = needsPanel || a.needsPanel();
	// A negative seed leaves the random generator as it is.
	if (opt.seed >= 0)
		rack::random::seed((uint64_t)opt.seed);

	ToolPaths paths;
	std::string error, folder;
	if (!findToolPaths(paths, error) || !resolvePluginFolder(opt.target, opt.slug, paths, folder, error)) {
		std::fprintf(stderr, "quorbel %s: %s\n", who, error.c_str());
		return 2;
	}
	if (!opt.panel.empty() && !checkZoom(opt.zoom, error)) {
		std::fprintf(stderr, "quorbel %s: %s\n", who, error.c_str());
		return 2;
	}
	HostSession session;
	QuorbelRackModule* module = nullptr;
	session.engine.setSampleRate((float)opt.rate);
	if (!session.load(folder, error)) {
		std::fflush(stdout);
		std::fprintf(stderr, "\nquorbel %s: %s\n", who, error.c_str());
		return 2;
	}
	// The author hears of a mistake before the first sample, not after.
	if (!opt.noCheck)
		showFindings(checkInstrument(session));
	// A picture needs a drawing context before the panel's widgets load
	// their fonts; the module then comes with its panel, as in the rack.
	PanelCanvas canvas;
	const bool wantPanel = !opt.panel.empty();
	if (wantPanel && !canvas.open(session, error)) {
		std::fprintf(stderr, "quorbel %s: no OpenGL context for the panel: %s\n", who, error.c_str());
		return 2;
	}
	// The preview is a widget made from the model alone, so this branch draws it and returns
	// before a module is created or the engine runs.
	if (opt.preview) {
		std::unique_ptr<rack::app::ModuleWidget> preview(rack::plugin::createPreview(session.model));
		std::fflush(stdout);
		if (!canvas.writePng(preview.get(), (float)opt.zoom, opt.panel, error)) {
			std::fprintf(stderr, "quorbel %s: %s: %s\n", who, opt.panel.c_str(), error.c_str());
			return 2;
		}
		if (!opt.quiet)
			std::fprintf(stderr, "%s: wrote the module browser's preview to %s\n", session.model->slug.c_str(),
				opt.panel.c_str());
		return 0;
	}
	// Only one of these two is filled. Without a panel, m owns the module; with one, the module is
	// reached through the widget. The plain pointer named module is borrowed either way and must
	// not be used after they are reset.
	std::unique_ptr<rack::engine::Module> m;
	std::unique_ptr<rack::app::ModuleWidget> panel;
	if (needsPanel) {
		panel.reset(rack::plugin::createModuleWithPanel(session.model));
		// A null here, from a missing panel or a module of another kind, is reported after the
		// branch.
		module = panel ? asQuorbelModule(panel->module) : nullptr;
	}
	else {
		m.reset(session.model->createModule());
		module = asQuorbelModule(m.get());
	}
	std::printf("\n");
	std::fflush(stdout);
	if (!module) {
		std::fprintf(stderr, "quorbel %s: %s is not a Quorbel Rack module\n", who, folder.c_str());
		return 2;
	}

	for (auto& kv : signals) {
		// Keeps the index within the module's inputs for the whole run. Negative ids were already
		// refused by splitAssignment().
		if (kv.first >= (int)module->inputs.size()) {
			std::fprintf(stderr, "quorbel %s: --in %d: the module has %zu CV input(s)\n", who, kv.first,
				module->inputs.size());
			return 2;
		}
		// Rack treats a port with 0 channels as unplugged, and setVoltage() does not change the
		// count, so it is set once here.
		module->inputs[kv.first].channels = 1;
	}
	// The host always holds 1000 slots; only those with a control behind them
	// are parameters a user can mean.
	int numParameters = 0;
	// One more than the highest id in use: ids 0, 1 and 4 give 5. Without any controls it stays 0,
	// and each --param is refused below.
	for (const QuorbelHostIds& ids : module->hostIds)
		numParameters = std::max(numParameters, ids.paramId + 1);
	for (const ScriptAction& a : actions) {
		if (a.kind == ScriptAction::PARAM && (a.paramId < 0 || a.paramId >= numParameters)) {
			std::fprintf(stderr, "quorbel %s: --param %d: the instrument has %d parameter(s)%s\n", who, a.paramId,
				numParameters, numParameters > 0 ? " (quorbel inspect shows their ids)" : "");
			return 2;
		}
	}
	if (!opt.patch.empty()) {
		if (!restorePatch(opt.patch, module, error)) {
			std::fprintf(stderr, "quorbel %s: %s\n", who, error.c_str());
			return 2;
		}
	}
	else {
		module->id = 0;
	}
	// Made only along with the panel. Actions other than PARAM are performed through it, so such a
	// kind has to report needsPanel().
	std::unique_ptr<PanelPlayer> player;
	if (panel)
		player.reset(new PanelPlayer(panel.get()));


	const size_t numOutputs = module->outputs.size();
	SNDFILE* wav = nullptr;
	if (!opt.out.empty()) {
		if (numOutputs == 0) {
			std::fprintf(stderr, "quorbel %s: the instrument has no CV outputs, so %s was not written\n", who,
				opt.out.c_str());
			return 2;
		}
		else {
			SF_INFO info = {};
			info.samplerate = (int)std::lround(opt.rate);
			info.channels = (int)numOutputs;
			info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
			wav = sf_open(opt.out.c_str(), SFM_WRITE, &info);
			if (!wav) {
				std::fprintf(stderr, "quorbel %s: cannot write %s: %s\n", who, opt.out.c_str(), sf_strerror(nullptr));
				return 2;
			}
		}
	}
	std::ofstream lightsFile;
	// The fallback of 1 keeps the modulo in the frame loop from dividing by zero.
	const int ksmps = module->ksmps > 0 ? module->ksmps : 1;
	if (!opt.lights.empty()) {
		lightsFile.open(opt.lights);
		if (!lightsFile) {
			std::fprintf(stderr, "quorbel %s: cannot write %s\n", who, opt.lights.c_str());
			if (wav)
				sf_close(wav);
			// From here on an open WAV has to be closed before returning.
			return 2;
		}
		lightsFile << "time";
		for (size_t l = 0; l < module->lights.size(); l++)
			lightsFile << ",light" << l;
		lightsFile << "\n";
	}

	session.engine.addModule(module);
	// The bar appears only when standard error is a terminal and the run is longer than one second
	// of engine time.
	Progress progress(frames, !opt.quiet && isatty(2) && frames > (long)opt.rate);

	// Outputs are measured in volts. By default 10 V is written as 1.0, while --volts writes the
	// voltage unchanged.
	const float scale = opt.volts ? 1.f : 0.1f;
	const long block = 4096;
	// Holds interleaved samples, as sf_writef_float() expects: with 2 outputs, frame 3 of output 1
	// is at 3 * 2 + 1 = 7.
	std::vector<float> buffer((size_t)block * std::max<size_t>(numOutputs, 1));
	std::vector<double> peak(numOutputs, 0.0), sumSquares(numOutputs, 0.0);
	size_t nextAction = 0;
	long nextWidgetStep = 0, widgetFrames = 0;
	for (long start = 0; start < frames; start += block) {
		// The last block may be shorter: 10000 frames run as 4096, 4096 and 1808. With 0 frames
		// the loop body does not run.
		const long n = std::min(block, frames - start);
		for (long i = 0; i < n; i++) {
			const long frame = start + i;
			// Carries out what is due before the engine steps, so this frame's sample already
			// reflects it. The index only moves forward, so actions must be in frame order or a
			// late one would hold back those behind it.
			while (nextAction < actions.size() && actions[nextAction].frame <= frame) {
				const ScriptAction& a = actions[nextAction++];
				if (a.kind == ScriptAction::PARAM)
					setParamNow(module->paramQuantities[a.paramId], a.value);
				else
					player->perform(a);
			}
			// The interface thread's frames, at 60 per second of engine time.
			if (panel && frame >= nextWidgetStep) {
				panel->step();
				widgetFrames++;
				// Computed from the count of steps, not by adding a rounded interval, so the
				// timing does not drift. At 22050 Hz the steps fall on frames 0, 368, 735 and
				// 1103. Subtracting 1e-9 stops a tiny rounding error above a whole number from
				// costing an extra frame.
				nextWidgetStep = (long)std::ceil(widgetFrames * opt.rate / 60.0 - 1e-9);
			}
			for (auto& kv : signals)
				module->inputs[kv.first].setVoltage(kv.second->voltage(frame, opt.rate));
			session.engine.step();
			for (size_t o = 0; o < numOutputs; o++) {
				const float v = module->outputs[o].getVoltage();
				buffer[(size_t)i * numOutputs + o] = v * scale;
				// Peak and sum of squares use the unscaled voltage, so the summary reads the same
				// with and without --volts.
				peak[o] = std::max(peak[o], (double)std::fabs(v));
				sumSquares[o] += (double)v * v;
			}
			// Reads the lights after the step, on frames that are multiples of ksmps: 0, 64, 128
			// and so on when ksmps is 64.
			if (lightsFile.is_open() && frame % ksmps == 0) {
				lightsFile << shortestDouble((double)frame / opt.rate);
				for (size_t l = 0; l < module->lights.size(); l++)
					lightsFile << "," << shortestFloat(module->lights[l].getBrightness());
				lightsFile << "\n";
			}
		}
		// Only the first n frames of the buffer belong to this block; a short last block leaves
		// older samples behind them.
		if (wav)
			sf_writef_float(wav, buffer.data(), n);
		progress.update(start + n);
	}
	// The engine must let go of the module before panel or m is reset. No return lies between
	// addModule() and this line, so the failures further down can leave directly.
	session.engine.removeModule(module);
	std::fflush(stdout);

	if (wav)
		sf_close(wav);
	// Either a zero status or a known ksmps counts as compiled. The result picks both the
	// summary's wording and the return value.
	const bool compiled = module->csoundStatus == 0 || module->ksmps > 0;
	// Actions timed at or after the end still happen, so that the saved
	// patch and the picture show them.
	while (nextAction < actions.size()) {
		const ScriptAction& a = actions[nextAction++];
		if (a.kind == ScriptAction::PARAM)
			setParamNow(module->paramQuantities[a.paramId], a.value);
		else
			player->perform(a);
	}
	// Comes after the leftover actions, so their changes are saved, and before writePng() steps
	// the panel once more.
	if (!opt.savePatch.empty() && !savePatch(opt.savePatch, module, error)) {
		std::fprintf(stderr, "quorbel %s: %s\n", who, error.c_str());
		return 2;
	}
	bool panelWritten = false;
	// The panel may exist just for mouse actions, in which case the canvas was never opened, so
	// the path is tested as well.
	if (panel && !opt.panel.empty()) {
		if (!canvas.writePng(panel.get(), (float)opt.zoom, opt.panel, error)) {
			std::fprintf(stderr, "quorbel %s: %s: %s\n", who, opt.panel.c_str(), error.c_str());
			return 2;
		}
		panelWritten = true;
	}
	std::fflush(stdout);
	if (!opt.quiet) {
		std::fprintf(stderr, "%s: %ld samples at %s Hz (%.6g s)%s\n", session.model->slug.c_str(), frames,
			shortestDouble(opt.rate).c_str(), frames / opt.rate,
			compiled ? "" : ", silent: the instrument did not compile");
		for (size_t o = 0; o < numOutputs; o++) {
			// The panel command runs 0 frames by default, which would otherwise divide by zero
			// here.
			double rms = frames > 0 ? std::sqrt(sumSquares[o] / frames) : 0.0;
			std::fprintf(stderr, "  output %zu: peak %.3f V (%s), rms %.3f V\n", o, peak[o], dbText(peak[o] / 10.0).c_str(),
				rms);
		}
		if (wav)
			std::fprintf(stderr, "  wrote %s (%zu channel%s, 32-bit float, %s)\n", opt.out.c_str(), numOutputs,
				numOutputs == 1 ? "" : "s", opt.volts ? "volts" : "1.0 = 10 V");
		if (lightsFile.is_open())
			std::fprintf(stderr, "  wrote %s\n", opt.lights.c_str());
		if (panelWritten)
			std::fprintf(stderr, "  wrote %s (%s x %s px at zoom %s)\n", opt.panel.c_str(),
				shortestDouble(std::round(panel->box.size.x * opt.zoom)).c_str(),
				shortestDouble(std::round(panel->box.size.y * opt.zoom)).c_str(), shortestDouble(opt.zoom).c_str());
	}
	// The widgets go while the canvas and the session they were built with still exist.
	panel.reset();
	m.reset();
	return compiled ? 0 : 1;
}

// CLI11 writes into the options while it parses, after this function has returned. The callback's
// copy of the shared pointer keeps them alive until then. status is held by reference, so it has
// to outlive the parsing.
void addRunCommand(CLI::App& app, int& status) {
	auto opt = std::make_shared<RunOptions>();
	CLI::App* sub = app.add_subcommand("run", "Run an instrument in the headless engine and write what came out");
	sub->add_option("target", opt->target, "Plug-in folder or instrument .csd (default: the bundled example)");
	sub->add_option("--slug", opt->slug, "Plug-in slug for an instrument file (default: the file's stem)");
	auto* seconds = sub->add_option("--seconds", opt->seconds, "Length in seconds (default 2)");
	auto* samples = sub->add_option("--samples", opt->samples, "Length in samples");
	seconds->excludes(samples);
	sub->add_option("--rate", opt->rate, "Engine sample rate in Hz (default 44100)");
	sub->add_option("--in", opt->inputs, "CV input ID=const:V | sine:HZ[:AMP] | square:HZ[:AMP] | wav:FILE[:CHANNEL]");
	sub->add_option("--param", opt->params, "Set parameter ID=VALUE[@SECONDS] through its quantity");
	sub->add_option("--out", opt->out, "32-bit float WAV, one channel per CV output");
	sub->add_flag("--volts", opt->volts, "WAV samples in volts instead of Rack's audio scale (10 V = 1.0)");
	sub->add_option("--lights", opt->lights, "CSV of the lights, one row per control period");
	sub->add_option("--panel", opt->panel, "Write the panel as it looks at the end of the run, as RGBA PNG");
	sub->add_option("--press", opt->presses, "Press and release the mouse at X,Y@SECONDS (panel pixels)");
	sub->add_option("--drag", opt->drags, "Drag from X,Y by DY pixels (negative is up) at X,Y,DY@SECONDS");
	sub->add_option("--double-click", opt->doubleClicks, "Double-click at X,Y@SECONDS");
	sub->add_option("--initialise", opt->initialise, "The module's Initialise at SECONDS");
	sub->add_option("--randomise", opt->randomise, "The module's Randomise at SECONDS");
	sub->add_option("--seed", opt->seed, "Seed for --randomise, for a repeatable run");
	sub->add_option("--patch", opt->patch, "Restore parameters from a module object or a Rack v1 patch (.vcv)");
	sub->add_option("--save-patch", opt->savePatch, "Write the module object at the end of the run");
	sub->add_option("--zoom", opt->zoom, "PNG pixels per panel pixel (default 1)");
	sub->add_flag("--quiet", opt->quiet, "No summary or progress on standard error");
	sub->add_flag("--no-check", opt->noCheck, "Start without printing what quorbel check finds");
	sub->callback([opt, &status]() { status = runSession(*opt); });
}

// Uses the same runSession() as the run command, with a length of 0 seconds by default. The frame
// loop is then skipped, but --param values are still applied by the loop for leftover actions, so
// the picture shows them.
void addPanelCommand(CLI::App& app, int& status) {
	auto opt = std::make_shared<RunOptions>();
	opt->command = "panel";
	opt->seconds = 0.0;
	CLI::App* sub = app.add_subcommand("panel", "Draw an instrument's panel to a PNG picture");
	sub->add_option("target", opt->target, "Plug-in folder or instrument .csd (default: the bundled example)");
	sub->add_option("--slug", opt->slug, "Plug-in slug for an instrument file (default: the file's stem)");
	// Fills the same field as --panel of the run command, which is what makes runSession() open
	// the canvas.
	sub->add_option("--png", opt->panel, "The picture to write")->required();
	sub->add_option("--zoom", opt->zoom, "PNG pixels per panel pixel (default 1)");
	sub->add_option("--after", opt->seconds, "Run the engine this many seconds first, so lights show (default 0)");
	sub->add_option("--rate", opt->rate, "Engine sample rate in Hz (default 44100)");
	sub->add_option("--param", opt->params, "Set parameter ID=VALUE[@SECONDS] through its quantity");
	sub->add_option("--in", opt->inputs, "CV input ID=SPEC, as for run");
	sub->add_flag("--preview", opt->preview, "Draw the module browser's preview: the panel without a module");
	sub->add_flag("--quiet", opt->quiet, "No summary on standard error");
	sub->add_flag("--no-check", opt->noCheck, "Start without printing what quorbel check finds");
	sub->callback([opt, &status]() { status = runSession(*opt); });
}

} // namespace quorbel
