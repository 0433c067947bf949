// quorbel live: the instrument in a window, played with the mouse and heard
// through the sound card, rebuilt whenever its file is saved.
//
// It is a program of its own, started by `quorbel live`, because it draws
// through libGL while the rest of the tool draws through OSMesa: both
// libraries define every gl* entry point, and one process can only bind one.
#include "check/instrument_check.hpp"
#include "check/instrument_controls.hpp"
#include "common/host_session.hpp"
#include "common/instrument_files.hpp"
#include "common/patch_file.hpp"
#include "common/read_files.hpp"
#include "common/script.hpp"
#include "common/script_options.hpp"
#include "common/signals.hpp"
#include "common/termination.hpp"
#include "common/usage_error.hpp"
#include "display_loss.hpp"
#include "live_audio.hpp"
#include "live_inputs.hpp"
#include "live_rack.hpp"
#include "live_window.hpp"
#include "output_capture.hpp"
#include "picture/panel_draw.hpp"
#include "recorder.hpp"

#include <QuorbelMidiUse.hpp>
#include <gfx/framebuffers.hpp>
#include <gfx/png_image.hpp>

#include <CLI/CLI.hpp>
#include <unistd.h>
#include <jansson.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;

namespace quorbel::live {

namespace {

constexpr double kFramesPerSecond = 60.0;
constexpr double kWatchSeconds = 0.25;
const char* const kWho = "quorbel live";

struct LiveOptions {
	std::string target, slug, module;
	double zoom = 2.0;
	bool zoomGiven = false;
	AudioOptions audio;
	long frames = -1;
	bool rateGiven = false, framesGiven = false;
	std::string screenshot, savePatch, report;
	std::string patch, preset, savePreset, record;
	bool overwrite = false;
	// The mouse, menu and key actions, as parseScript reads them.
	ScriptOptions script;
	std::vector<std::string> replacements;
	InputOptions inputs;
	bool quiet = false;
	bool noCheck = false;
};

// A file copied over the instrument at a time, as an editor's save.
struct Replacement {
	std::string source;
	double seconds = 0.0;
	long frame = 0;  // the audio timeline's sample, once the rate is known
	std::string contents;
};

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

// The window's size and the menus open in it, in window units.
json_t* windowFigures(const LiveWindow& window) {
	json_t* w = json_object();
	json_object_set_new(w, "width", json_real(window.size().x));
	json_object_set_new(w, "height", json_real(window.size().y));
	json_object_set_new(w, "zoom", json_real(window.zoom()));
	json_t* menus = json_array();
	for (const rack::math::Rect& r : window.menuBoxes()) {
		json_t* box = json_array();
		for (float v : {r.pos.x, r.pos.y, r.size.x, r.size.y})
			json_array_append_new(box, json_real(v));
		json_array_append_new(menus, box);
	}
	json_object_set_new(w, "menus", menus);
	return w;
}

bool writeReport(const std::string& path, const AudioDriver& driver, const AudioEngine& audio, const LiveRack& rack,
	const LiveInputs& inputs, const Recorder* recorder, const std::vector<std::string>& strip, long framesDrawn,
	double medianFrameSeconds, int failedReloads, const LiveWindow& window, std::string& error) {
	const AudioEngine::Stats s = audio.stats();
	QuorbelRackModule* m = rack.module();
	json_t* root = json_object();
	json_object_set_new(root, "window", windowFigures(window));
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
	// What the keys and MIDI delivered, and the jacks they play as the
	// last block left them.
	json_t* played = json_object();
	json_object_set_new(played, "keysPressed", json_integer((json_int_t)inputs.keysPressed()));
	json_object_set_new(played, "octave", json_integer(inputs.octave()));
	json_object_set_new(played, "midiMessages", json_integer((json_int_t)inputs.cv().messages()));
	json_object_set_new(played, "notesOn", json_integer((json_int_t)inputs.cv().notesOn()));
	json_object_set_new(played, "note", json_integer(inputs.cv().note()));
	// The note each of MIDI-CV's channels holds, -1 for none.
	json_t* voices = json_array();
	for (int c = 0; c < inputs.cv().channels(); c++)
		json_array_append_new(voices, json_integer(inputs.cv().note(c)));
	json_object_set_new(played, "voices", voices);
	// The messages the module's own MIDI input handed Csound.
	json_object_set_new(played, "moduleMidiMessages", json_integer(m && m->usesMidi ? m->csoundMidi.delivered : 0));
	json_t* jacks = json_object();
	if (m) {
		for (const PatchedInput& p : inputs.patchedInputs()) {
			if (p.input >= (int)m->inputs.size())
				continue;
			// A polyphonic cable's voltages, one a channel.
			json_t* value = json_real(m->inputs[p.input].getVoltage());
			if (p.channels > 1) {
				json_decref(value);
				value = json_array();
				for (int c = 0; c < p.channels; c++)
					json_array_append_new(value, json_real(m->inputs[p.input].getVoltage(c)));
			}
			json_object_set_new(jacks, std::to_string(p.input).c_str(), value);
		}
	}
	json_object_set_new(played, "inputs", jacks);
	json_object_set_new(root, "played", played);
	// The strip's messages as its last frame showed them.
	json_t* messages = json_array();
	for (const std::string& line : strip)
		json_array_append_new(messages, json_string(line.c_str()));
	json_object_set_new(root, "strip", messages);
	if (recorder) {
		json_object_set_new(root, "recordedFrames", json_integer((json_int_t)recorder->framesWritten()));
		json_object_set_new(root, "recordLost", json_integer((json_int_t)recorder->framesLost()));
	}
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

Source sourceOf(const std::string& argument, const std::string& folder, const std::string& module) {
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
	s.file = folder + "/" + module + ".csd";
	return s;
}

// The check's counts lead the counters, where a narrow panel still shows
// them, and its first error or warning stays below the latest output.
void showCheck(const Findings& findings, StatusLines& lines) {
	lines.counters = findingCounts(findings) + "; " + lines.counters;
	for (const Finding& f : findings.list) {
		if (f.severity == Severity::note)
			continue;
		lines.messages.push_back(findingLine(findings, f));
		return;
	}
}

// Rack's interface font where the system has it (it has the arrows and
// check marks menus show), else the plug-in's own.
std::string uiFontFile(const ToolPaths& paths) {
	const char* dejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
	std::error_code ec;
	return fs::is_regular_file(dejaVu, ec) ? dejaVu : paths.resDir + "/Vera-Bold.ttf";
}

// "11:20:33", for the strip's reload line.
std::string clockTime() {
	const std::time_t now = std::time(nullptr);
	std::tm local;
	localtime_r(&now, &local);
	char buf[16];
	std::strftime(buf, sizeof buf, "%H:%M:%S", &local);
	return buf;
}

// One scripted action, through the window's own input path. False, with the
// reason, for a menu item or a field that is not there.
bool perform(LiveWindow& window, const ScriptAction& a, std::string& error) {
	using rack::event::ACTION_PRESS;
	using rack::event::ACTION_RELEASE;
	const rack::math::Vec at = window.toWindow(a.pos);
	switch (a.kind) {
		case ScriptAction::KEY_DOWN:
		case ScriptAction::KEY_UP:
			window.keyChanged(a.key, 0, a.kind == ScriptAction::KEY_DOWN ? ACTION_PRESS : ACTION_RELEASE);
			return true;
		case ScriptAction::MENU_CHOOSE: {
			if (window.chooseMenuItem(a.words))
				return true;
			std::string items;
			for (const std::string& t : window.menuItemTexts())
				items += (items.empty() ? "" : ", ") + ("\"" + t + "\"");
			error = "--menu-choose " + a.text + ": " +
				(items.empty() ? std::string("no menu is open") : "the open menus have " + items);
			return false;
		}
		case ScriptAction::TYPE:
			if (!window.typeText(a.words)) {
				error = "--type " + a.text + ": no field has the keyboard (a right click on a control opens one)";
				return false;
			}
			return true;
		case ScriptAction::RIGHT_CLICK:
			window.cursorMoved(at.x, at.y);
			window.buttonChanged(rack::event::MOUSE_BUTTON_RIGHT, ACTION_PRESS);
			window.buttonChanged(rack::event::MOUSE_BUTTON_RIGHT, ACTION_RELEASE);
			return true;
		default:
			break;
	}
	window.cursorMoved(at.x, at.y);
	window.buttonChanged(rack::event::MOUSE_BUTTON_LEFT, ACTION_PRESS);
	if (a.kind == ScriptAction::DRAG) {
		const rack::math::Vec c = window.lastCursor();
		window.cursorMoved(c.x, c.y + a.dy);
	}
	window.buttonChanged(rack::event::MOUSE_BUTTON_LEFT, ACTION_RELEASE);
	if (a.kind == ScriptAction::DOUBLE_CLICK) {
		window.buttonChanged(rack::event::MOUSE_BUTTON_LEFT, ACTION_PRESS);
		window.buttonChanged(rack::event::MOUSE_BUTTON_LEFT, ACTION_RELEASE);
	}
	return true;
}

// What the reloads so far came to, for the messages and the report.
struct ReloadCount {
	int failed = 0;
	bool lastCompiled = true;
};

// The file changed: stage it again when it is a copy, rebuild the module
// and show its panel, and say what happened, as the user's next clue.
void reloadSaved(const LiveOptions& opt, const Source& source, const ToolPaths& paths, std::string& folder,
	LiveRack& rack, LiveWindow& window, OutputCapture& capture, ReloadCount& reloads, HostSession& session,
	Findings& checked) {
	const char* who = kWho;
	std::string why;
	if (source.staged && !resolvePluginFolder(opt.target, opt.slug, paths, folder, why)) {
		std::fprintf(stderr, "%s: %s: cannot stage it again: %s\n", who, source.file.c_str(), why.c_str());
		return;
	}
	// A save that never returns from Csound is not taken: the old module
	// plays on, and the strip says why.
	CsoundHang hang;
	if (!rack.tryOnItsOwn(hang)) {
		reloads.failed++;
		std::fprintf(stderr, "%s: %s at %s was not reloaded: %s; the module before it keeps playing. Save a fix to "
							 "reload\n",
			who, source.file.c_str(), clockTime().c_str(), hang.describe().c_str());
		return;
	}
	const size_t mark = capture.lineCount();
	LiveRack::Reload r = rack.reload();
	std::fflush(stdout);
	if (!r.built) {
		std::fprintf(stderr, "%s: %s: %s\n", who, source.file.c_str(), r.message.c_str());
		reloads.failed++;
		return;
	}
	// The old module's messages go; the new one's stay.
	capture.forgetBefore(mark);
	window.setPanel(rack.panel());
	if (!r.compiled) {
		reloads.failed++;
		std::fprintf(stderr,
			"%s: reloaded %s at %s: the instrument did not compile; the module is silent until the next good save\n",
			who, source.file.c_str(), clockTime().c_str());
	}
	else {
		std::string how = r.carry.wholeModule ? "" : " by type and channel";
		if (r.carry.fresh > 0)
			how += ", " + std::to_string(r.carry.fresh) + " new";
		std::fprintf(stderr, "%s: reloaded %s at %s%s: %d parameter value%s kept%s\n", who, source.file.c_str(),
			clockTime().c_str(), reloads.lastCompiled ? "" : ", which compiles again", r.carry.carried,
			r.carry.carried == 1 ? "" : "s", how.c_str());
	}
	reloads.lastCompiled = r.compiled;
	if (!opt.noCheck) {
		checked = checkInstrument(session);
		showFindings(checked);
	}
}

// What the strip shows this frame.
StatusLines statusLines(const std::string& name, const LiveRack& rack, const AudioDriver& driver,
	const AudioEngine& audio, const LiveInputs& inputs, const OutputCapture& capture) {
	QuorbelRackModule* m = rack.module();
	const AudioEngine::Stats s = audio.stats();
	StatusLines lines;
	lines.healthy = m && rack.moduleCompiled();
	lines.heading =
		name + (lines.healthy ? "  -  compiled, ksmps " + std::to_string(m->ksmps) : "  -  did not compile: silent");
	lines.audio = shortRate(driver.rate()) + ", " + std::to_string(driver.block()) + " frames, " +
		(driver.onDevice() ? driver.describe() : std::string("timer, no sound"));
	lines.counters = std::to_string(s.underruns) + " under-runs, " + std::to_string(s.overruns) + " over-runs, " +
		std::to_string(rack.reloads()) + " reload" + (rack.reloads() == 1 ? "" : "s");
	lines.playing = inputs.describe();
	lines.messages = capture.latest(12);
	return lines;
}

// Every option checked and every scripted action and replacement read before
// a window opens. False with a message naming the option.
bool planSession(const LiveOptions& opt, std::vector<ScriptAction>& actions, std::vector<Replacement>& replacements,
	std::string& error) {
	if (!checkZoom(opt.zoom, error))
		return false;
	if (opt.audio.block < 16 || opt.audio.block > 8192) {
		error = "--block must be between 16 and 8192 frames";
		return false;
	}
	if ((opt.rateGiven || opt.audio.rate != 0.0) && !(opt.audio.rate >= 1000.0 && opt.audio.rate <= 768000.0)) {
		error = "--rate must be between 1000 and 768000 Hz";
		return false;
	}
	if (opt.framesGiven && opt.frames < 1) {
		error = "--frames must be 1 or more";
		return false;
	}
	if (!opt.patch.empty() && !opt.preset.empty()) {
		error = "--patch and --preset both say where to start from: give one";
		return false;
	}
	// Times are on the audio timeline: each action applies at its sample,
	// once the sound card's rate is known (bindOptions).
	if (!parseScript(opt.script, kFramesPerSecond, actions, error))
		return false;
	replacements.clear();
	for (const std::string& spec : opt.replacements) {
		Replacement r;
		const std::string::size_type at = spec.rfind('@');
		double seconds = 0.0;
		if (at == std::string::npos || at == 0 || !parseNumber(spec.substr(at + 1), seconds) || seconds < 0 ||
			seconds > 1e6) {
			error = "--replace-at " + spec + ": expected FILE@SECONDS";
			return false;
		}
		r.source = spec.substr(0, at);
		r.seconds = seconds;
		if (!readWhole(r.source, r.contents)) {
			error = "--replace-at: cannot read " + r.source;
			return false;
		}
		replacements.push_back(std::move(r));
	}
	std::stable_sort(replacements.begin(), replacements.end(),
		[](const Replacement& a, const Replacement& b) { return a.seconds < b.seconds; });
	return true;
}

// What a session knows before anything opens: every option checked, the
// script and the replacements read, the plug-in folder found.
struct LivePlan {
	std::vector<ScriptAction> actions;
	std::vector<Replacement> replacements;
	ToolPaths paths;
	std::string folder;
};

bool planLive(const LiveOptions& opt, LivePlan& plan, std::string& error) {
	return planSession(opt, plan.actions, plan.replacements, error) && findToolPaths(plan.paths, error) &&
		resolvePluginFolder(opt.target, opt.slug, plan.paths, plan.folder, error) &&
		checkModuleChoice(plan.folder, opt.module, error);
}

void say(const std::string& message) {
	std::fprintf(stderr, "%s: %s\n", kWho, message.c_str());
}

// One session in the window, in named steps as `run`'s is: the instrument
// loaded and checked, its module built, the sound card opened, the options
// bound to the module, the panel shown, then frame after frame until the
// end, the tear-down and the report. The members end in reverse order: the
// window lets go of the panel first, then the driver, the rack and the audio
// engine go, the session (and with it the plug-in) last.
class LiveSession {
public:
	LiveSession(const LiveOptions& opt, LivePlan& plan, LiveWindow& window, OutputCapture& capture)
		: opt(opt), plan(plan), window(window), capture(capture) {}
	~LiveSession() {
		if (shown)
			window.detach();
	}
	int run();

private:
	// The steps, in order.
	bool load();
	bool resolveNames();
	bool build();
	bool openAudio();
	bool bindOptions();
	bool checkOutputPlaces();
	void showPanel();
	void play();
	void endIfAudioStuck();
	void tearDown();
	void report();

	// One window frame, and what it does before it draws.
	void frame(FileWatch& watch, long watchEvery);
	void sayIfAudioStuck();
	// The script on the audio timeline.
	void placeOnTimeline();
	long nextEventSample() const;
	void playDue(FileWatch& watch);
	void replace(const Replacement& r, FileWatch& watch);
	bool timelineDone() const;
	void writeScreenshot();
	// Says why and ends the session with status 2; false, for the step.
	bool fail(const std::string& message);

	const LiveOptions& opt;
	LivePlan& plan;
	LiveWindow& window;
	OutputCapture& capture;
	std::string error;
	int status = 0;
	HostSession session;
	// What the check finds stays in the strip's counters and is printed
	// again with every reload, so the author sees each save's mistakes.
	Findings checked;
	Source source;
	std::string name;  // the module's, for the title and the strip
	// Both outlive the audio thread, which plays the one and fills the
	// other.
	LiveInputs inputs;
	Recorder recorder;
	AudioEngine audio{session.engine};
	LiveRack rack{session, audio};
	AudioDriver driver{audio};
	QuorbelRackModule* first = nullptr;
	// What the sound card and MIDI have to say, once both are open.
	std::vector<std::string> notes;
	bool built = false, shown = false;
	// The frame loop's progress, and what the report gives of it.
	long frames = 0;
	size_t nextAction = 0, nextReplacement = 0;
	// With --frames, the session's audio ends at this sample, in every run.
	long endSample = LONG_MAX;
	ReloadCount reloads;
	std::vector<double> frameTimes;
	bool scriptFailed = false, recordFailed = false;
	bool audioStuck = false;
	// The patch as --patch read it, and whether --save-patch goes over it.
	std::string patchBytes;
	bool savesOverPatch = false;
	std::vector<std::string> shownMessages;
};

int LiveSession::run() {
	if (!load() || !build() || !openAudio() || !bindOptions())
		return status;
	showPanel();
	placeOnTimeline();
	if (!driver.start(error)) {
		say(error);
		status = 2;
	}
	play();
	endIfAudioStuck();
	tearDown();
	report();
	if (status == 0 && terminationSignal() != 0)
		status = statusForSignal(terminationSignal());
	return status;
}

// A block that never returns from Csound holds the audio thread, which
// neither the driver nor the rack can stop: the session ends here.
void LiveSession::endIfAudioStuck() {
	CsoundHang hang;
	if (!audio.stuck(hang))
		return;
	const std::string message = hang.describe() + "; ended without saving anything";
	endProcessNow(2, message.c_str());
}

bool LiveSession::fail(const std::string& message) {
	if (built)
		rack.shutdown();
	say(message);
	capture.stop();
	status = 2;
	return false;
}

// Loads the plug-in folder into the session, drawing through the window's
// NanoVG context, and checks the instrument.
bool LiveSession::load() {
	session.window.vg = window.vg();
	session.window.fbVg = window.vg();
	gfx::setFramebufferFunctions(session.window.framebuffers);
	if (!session.load(plan.folder, opt.module, error)) {
		std::fflush(stdout);
		std::fputc('\n', stderr);
		return fail(error);
	}
	if (!resolveNames()) {
		std::fflush(stdout);
		std::fputc('\n', stderr);
		return fail(error);
	}
	if (!opt.noCheck) {
		checked = checkInstrument(session);
		showFindings(checked);
	}
	source = sourceOf(opt.target, plan.folder, session.model->slug);
	name = session.model->name.empty() ? session.model->slug : session.model->name;
	// Menus and fields write in the window's interface font.
	session.window.uiFont = session.window.loadFont(uiFontFile(plan.paths));
	return true;
}

// Every jack and parameter the options name, by number or channel, against
// the instrument as the module will number it, before Csound compiles.
bool LiveSession::resolveNames() {
	const InstrumentControls file = readInstrumentControls(session.instrumentFile());
	return inputs.route(opt.inputs, QuorbelMidiUse::ofFile(session.instrumentFile()).uses(), error) &&
		inputs.resolve(opt.inputs, file.names(), error) && resolveChannels(plan.actions, file.names(), error);
}

bool LiveSession::build() {
	if (!rack.build(error))
		return fail(error);
	built = true;
	first = rack.module();
	std::printf("\n");
	std::fflush(stdout);
	return true;
}

// The sound card, or the timer; the engine takes its rate, and the jacks it
// feeds count as connected.
bool LiveSession::openAudio() {
	if (!driver.open(opt.audio, session.engine.getSampleRate(), (int)first->inputs.size(), notes, error))
		return fail(error);
	rack.connectedInputs = driver.inputChannels();
	for (int i = 0; i < rack.connectedInputs && i < (int)first->inputs.size(); i++)
		first->inputs[i].channels = 1;
	rack.setSampleRate((float)driver.rate());
	return true;
}

// The inputs, the saved values to start from, the recording and MIDI, each
// against the module as it is built.
bool LiveSession::bindOptions() {
	if (!checkOutputPlaces())
		return false;
	// Window frames count the script's time; the last drawn is the end.
	if (!checkActionsFit(plan.actions, opt.framesGiven ? opt.frames - 1 : -1, kFramesPerSecond,
			rack.panel()->box.size, error))
		return fail(error);
	if (!inputs.plan(driver.rate(), error))
		return fail(error);
	rack.patchedInputs = inputs.patchedInputs();
	for (const PatchedInput& p : rack.patchedInputs)
		first->inputs[p.input].channels = (uint8_t)p.channels;
	audio.setFeeds(inputs.feeds());
	// The port first, so that the module's MIDI input can be put on it; a
	// patch or preset's own choice of device wins.
	inputs.openMidi(notes);
	inputs.connect(*first);
	rack.prepare = [this](QuorbelRackModule& m) { inputs.connect(m); };
	if (!opt.patch.empty() && !(readPatchFile(opt.patch, patchBytes, error) &&
								  restorePatchBytes(patchBytes, opt.patch, first, error)))
		return fail("--patch " + error);
	if (!opt.preset.empty()) {
		const std::string preset = findPresetFile(opt.preset, session.model, error);
		if (preset.empty() || !rack.panel()->load(preset, &error))
			return fail("--preset " + error);
	}
	if (!opt.record.empty()) {
		if (!recorder.open(opt.record, driver.rate(), driver.outputChannels(), error))
			return fail(error);
		audio.setRecorder(&recorder);
		// What was recorded stays a WAV with its length if the display goes.
		onDisplayLost([this] {
			std::string ignored;
			recorder.close(ignored);
		});
	}
	for (const std::string& n : notes)
		say(n);
	if (driver.onDevice())
		std::fprintf(stderr, "%s: playing on %s at %s in blocks of %u frames\n", kWho, driver.describe().c_str(),
			shortRate(driver.rate()).c_str(), driver.block());
	return true;
}

// No output may replace a file the session reads: the instrument and its
// plug-in's files, --patch, --preset, --in and --replace-at files. With
// --overwrite the --save-patch may be the --patch file, saved whole.
bool LiveSession::checkOutputPlaces() {
	ReadFiles reads;
	addInstrumentReads(reads, session.plugin->path, session.instrumentFile(), session.includes, first);
	std::error_code ec;
	if (!opt.target.empty() && !fs::is_directory(opt.target, ec))
		reads.add(opt.target, "the instrument");
	reads.add(source.file, "the instrument");
	for (const std::string& spec : opt.inputs.signals)
		reads.add(signalFile(spec.substr(spec.find('=') + 1)), "an --in file");
	for (const Replacement& r : plan.replacements)
		reads.add(r.source, "a --replace-at file");
	reads.add(opt.preset, "the preset --preset loads");
	const bool overPatch = !opt.patch.empty() && !opt.savePatch.empty() &&
		identityOf(opt.patch) == identityOf(opt.savePatch);
	if (overPatch && !opt.overwrite)
		return fail("--save-patch " + opt.savePatch + " is the patch --patch loads: pass --overwrite to save the " +
			"whole patch over it, every module it holds, as Rack's Save does");
	if (opt.overwrite && !overPatch)
		return fail("--overwrite saves a patch over the one --patch loads: give --patch and --save-patch the same file");
	savesOverPatch = overPatch;
	std::vector<NamedOutput> outputs = {{"--record", opt.record}, {"--save-preset", opt.savePreset},
		{"--report", opt.report}, {"--screenshot", opt.screenshot}};
	if (!overPatch)
		outputs.push_back({"--save-patch", opt.savePatch});
	reads.add(opt.patch, "the patch --patch loads");
	if (!checkOutputs(outputs, reads, error))
		return fail(error);
	return true;
}

void LiveSession::showPanel() {
	window.setTitle(name + " - Quorbel Rack (" + fs::path(source.file).filename().string() + ")");
	float zoom = (float)opt.zoom;
	if (!opt.zoomGiven) {
		zoom = zoomThatFits(rack.panel()->box.size, zoom);
		if (zoom != (float)opt.zoom)
			std::fprintf(stderr, "%s: zoom %g, so that the panel fits the screen\n", kWho, zoom);
	}
	window.show(rack.panel(), zoom, &session.eventState, &session.window);
	shown = true;
	window.freeKey = [this](int key, int action, int mods) { inputs.key(key, action, mods); };
	window.extendModuleMenu = [this](rack::ui::Menu* menu) {
		menu->addChild(new rack::ui::MenuSeparator);
		menu->addChild(rack::createMenuLabel(source.file));
		menu->addChild(rack::createMenuLabel(std::to_string(rack.reloads()) + " reload" +
			(rack.reloads() == 1 ? "" : "s") + " since the window opened"));
	};
}

// Frames at 60 a second until the window closes, a signal comes, --frames
// are drawn or something failed.
void LiveSession::play() {
	FileWatch watch(source.file);
	using clock = std::chrono::steady_clock;
	const auto period = std::chrono::duration_cast<clock::duration>(std::chrono::duration<double>(1.0 / kFramesPerSecond));
	const long watchEvery = std::max(1L, (long)std::lround(kWatchSeconds * kFramesPerSecond));
	auto next = clock::now();
	reloads.lastCompiled = compiled(*first);
	// With --frames the audio plays to its end too, unless it stalls (a
	// sound card that stopped calling) for long past the last frame.
	const long grace = (long)(10 * kFramesPerSecond);
	while (status == 0 && terminationSignal() == 0 && !window.shouldClose() &&
		(opt.frames < 0 || frames < opt.frames || (!timelineDone() && frames < opt.frames + grace))) {
		const auto start = clock::now();
		frame(watch, watchEvery);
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
	if (status == 0 && terminationSignal() == 0 && !window.shouldClose() && opt.frames > 0 && !timelineDone())
		say("the audio stopped at " + std::to_string(audio.rendered()) + " of the " + std::to_string(endSample) +
			" samples --frames asks for; a recording is that much shorter");
}

void LiveSession::frame(FileWatch& watch, long watchEvery) {
	window.pollEvents();
	playDue(watch);
	inputs.applyControllers(rack.module());
	if (!recorder.drain(error) && !recordFailed) {
		say(error);
		recordFailed = true;
	}
	sayIfAudioStuck();
	if (frames % watchEvery == 0 && !audioStuck && watch.poll())
		reloadSaved(opt, source, plan.paths, plan.folder, rack, window, capture, reloads, session, checked);
	if (rack.panelsWaiting() > 0) {
		MutedOutput quiet;
		rack.collect();
	}
	StatusLines lines = statusLines(name, rack, driver, audio, inputs, capture);
	if (!opt.noCheck)
		showCheck(checked, lines);
	shownMessages = lines.messages;
	window.draw(lines);
	frames++;
	if (opt.frames > 0 && frames >= opt.frames && !opt.screenshot.empty())
		writeScreenshot();
	window.present();
}

// Once, when the audio thread has been in Csound for too long: the strip
// says so, and no save can be played any more.
void LiveSession::sayIfAudioStuck() {
	CsoundHang hang;
	if (audioStuck || !audio.stuck(hang))
		return;
	audioStuck = true;
	say(hang.describe() + ": the module is stuck and silent, and no save can replace it; close the window and fix "
						  "the orchestra");
}

// Every action and replacement at the sample its time gives at the
// session's rate; the audio holds at the first before it starts. With
// --frames the recording ends at the sample N frames at 60 a second give.
void LiveSession::placeOnTimeline() {
	const double rate = driver.rate();
	auto sampleAt = [rate](double seconds) { return (long)std::ceil(seconds * rate - 1e-6); };
	for (ScriptAction& a : plan.actions)
		a.frame = sampleAt(a.time);
	for (Replacement& r : plan.replacements)
		r.frame = sampleAt(r.seconds);
	if (opt.frames > 0) {
		endSample = sampleAt(opt.frames / kFramesPerSecond);
		audio.recordUntil(endSample);
	}
	audio.holdAt(nextEventSample());
}

long LiveSession::nextEventSample() const {
	long next = LONG_MAX;
	if (nextAction < plan.actions.size())
		next = std::min(next, plan.actions[nextAction].frame);
	if (nextReplacement < plan.replacements.size())
		next = std::min(next, plan.replacements[nextReplacement].frame);
	return next;
}

// The session's audio has reached its end and nothing is due before it.
bool LiveSession::timelineDone() const {
	return audio.rendered() >= endSample || !driver.isRunning();
}

// The audio waits at the next event's sample until the window has done
// everything due there: replacements first, then actions, in the order
// given. So a --record of a script is the same in every run, at any frame
// rate.
void LiveSession::playDue(FileWatch& watch) {
	const long due = nextEventSample();
	if (due == LONG_MAX || audio.heldAt() != due)
		return;
	while (nextReplacement < plan.replacements.size() && plan.replacements[nextReplacement].frame == due)
		replace(plan.replacements[nextReplacement++], watch);
	while (nextAction < plan.actions.size() && plan.actions[nextAction].frame == due) {
		std::string why;
		if (!perform(window, plan.actions[nextAction++], why)) {
			say(why);
			scriptFailed = true;
		}
	}
	audio.holdAt(nextEventSample());
}

// --replace-at: the file copied over the instrument and the module rebuilt
// now, so that the new one takes over at the held sample.
void LiveSession::replace(const Replacement& r, FileWatch& watch) {
	{
		std::ofstream out(source.file, std::ios::binary | std::ios::trunc);
		out << r.contents;
		if (!out) {
			say("--replace-at: cannot write " + source.file);
			return;
		}
	}
	// The audio thread takes a new module only once the last one it let go
	// of is collected.
	rack.collect();
	reloadSaved(opt, source, plan.paths, plan.folder, rack, window, capture, reloads, session, checked);
	watch.accept();
}

void LiveSession::writeScreenshot() {
	int w, h;
	std::vector<uint8_t> pixels;
	if (!window.readPixels(w, h, pixels) || !gfx::writePng(opt.screenshot, w, h, pixels, &error)) {
		say(opt.screenshot + ": " + (error.empty() ? "cannot read the window back" : error));
		status = 2;
	}
}

// The audio stops, the recording is closed, the module is saved as asked
// and every panel but the shown one goes.
void LiveSession::tearDown() {
	onDisplayLost(nullptr);
	audio.holdAt(LONG_MAX);
	driver.stop();
	if (!recorder.close(error) && !recordFailed) {
		say(error);
		recordFailed = true;
	}
	if (recordFailed || scriptFailed)
		status = 2;
	if (!opt.savePreset.empty() && !rack.panel()->save(opt.savePreset, &error)) {
		say("--save-preset " + error);
		status = 2;
	}
	rack.shutdown();
	if (!opt.savePatch.empty() && !(savesOverPatch ? savePatchOver(patchBytes, opt.savePatch, rack.module(), error)
												 : savePatch(opt.savePatch, rack.module(), error))) {
		say(error);
		status = 2;
	}
}

// --report's figures, and the summary on standard error.
void LiveSession::report() {
	const AudioEngine::Stats s = audio.stats();
	std::sort(frameTimes.begin(), frameTimes.end());
	const double medianFrame = frameTimes.empty() ? 0.0 : frameTimes[frameTimes.size() / 2];
	if (!opt.report.empty() &&
		!writeReport(opt.report, driver, audio, rack, inputs, opt.record.empty() ? nullptr : &recorder, shownMessages,
			frames, medianFrame, reloads.failed, window, error)) {
		say(error);
		status = 2;
	}
	std::fflush(stdout);
	if (!opt.quiet)
		std::fprintf(stderr,
			"%s: %llu callbacks of %u frames at %s (%s), %llu under-runs, %llu over-runs, %d reload%s, %ld "
			"window frames\n",
			kWho, (unsigned long long)s.callbacks, driver.block(), shortRate(driver.rate()).c_str(),
			driver.onDevice() ? driver.describe().c_str() : "timer, no sound", (unsigned long long)s.underruns,
			(unsigned long long)s.overruns, rack.reloads(), rack.reloads() == 1 ? "" : "s", frames);
}

// Plans, opens the window with the strip catching what is printed, plays
// the session in it and ends the capture once the session is gone.
int runLive(const LiveOptions& opt) {
	std::string error;
	LivePlan livePlan;
	if (!planLive(opt, livePlan, error)) {
		say(error);
		return 2;
	}
	// From here on, what anything prints also reaches the status strip.
	OutputCapture capture;
	if (!capture.start(error))
		say(error + "; the strip shows no messages");
	LiveWindow window;
	if (!window.open("Quorbel Rack", error)) {
		capture.stop();
		say(error);
		return 2;
	}
	window.loadFont(livePlan.paths.resDir + "/Vera-Bold.ttf");
	// The panels hold images of the window's NanoVG context: they go before
	// it does, with the plug-in after them.
	int status;
	{
		LiveSession session(opt, livePlan, window, capture);
		status = session.run();
	}
	capture.stop();
	return status;
}

} // namespace

} // namespace quorbel::live

int main(int argc, char** argv) {
	using quorbel::live::LiveOptions;
	// SIGTERM, a closed terminal, Ctrl-C: the window closes at its next
	// frame, and at once on a second signal.
	quorbel::installTerminationHandlers("quorbel live");
	// A lost X display ends the process as a signal does, not as Xlib would.
	quorbel::live::onDisplayLost(nullptr);
	auto opt = std::make_shared<LiveOptions>();
	CLI::App app{"quorbel live: play an instrument in a window, with the sound card, rebuilt whenever its file is saved"};
	app.name("quorbel live");
	quorbel::rememberCommandLine(argc, argv);
	app.add_option("target", opt->target, "Plug-in folder or instrument .csd (default: the bundled example)");
	app.add_option("--slug", opt->slug, "Plug-in slug for an instrument file (default: the file's stem)");
	app.add_option("--module", opt->module, "The module of a plug-in folder of several, by its slug");
	auto* zoom = app.add_option("--zoom", opt->zoom, "Window pixels per panel pixel (default 2, less if the screen is small)")->check(quorbel::decimalNumber());
	app.add_option("--audio", opt->audio.api, "Audio system: alsa, pulse, jack or none (default: RtAudio's choice)");
	app.add_option("--device", opt->audio.device, "Output device, by index or part of its name (default: the system's)");
	auto* rate = app.add_option("--rate", opt->audio.rate, "Sample rate in Hz (default 44100, or the nearest the device offers)")->check(quorbel::decimalNumber());
	app.add_option_function<std::string>(
		"--block",
		[opt](const std::string& text) {
			double frames = 0;
			if (!quorbel::parseNumber(text, frames) || frames != std::floor(frames) || frames < 16 || frames > 8192)
				throw CLI::ValidationError("--block " + text, "expected a whole number of frames from 16 to 8192");
			opt->audio.block = (unsigned)frames;
		},
		"Frames per audio block, 16 to 8192 (default 256)");
	app.add_flag("--audio-in", opt->audio.input, "Feed the device's inputs to the CV inputs, 10 V at full scale");
	auto* frames = app.add_option("--frames", opt->frames, "Draw this many window frames (60 a second), then exit")->check(quorbel::decimalNumber());
	app.add_option("--screenshot", opt->screenshot, "With --frames: the window's last frame as RGBA PNG")->check(quorbel::nonEmptyName());
	opt->script.channelNames = true;
	quorbel::addScriptOptions(app, opt->script, quorbel::SCRIPT_MOUSE | quorbel::SCRIPT_WINDOW);
	app.add_option("--replace-at", opt->replacements, "Copy FILE over the instrument at FILE@SECONDS, as a save would");
	app.add_option("--in", opt->inputs.signals,
		"CV input (channel or number) ID=const:V | sine:HZ[:AMP] | square:HZ[:AMP] | wav:FILE[:CHANNEL]");
	auto* keys = app.add_option("--keys", opt->inputs.keys,
		"Play the computer keyboard into the module's MIDI input, or, for an instrument without one, into CV inputs "
		"VOCT,GATE[,VELOCITY] (channels or numbers) as Rack's QWERTY MIDI into MIDI-CV");
	keys->expected(0, 1);
	app.add_option("--voices", opt->inputs.voices,
		"Play the --keys jacks on this many channels, as MIDI-CV's polyphony setting (1 to 16; default 1: monophonic)");
	app.add_option("--poly-mode", opt->inputs.polyMode,
		"How MIDI-CV gives a new note its channel: rotate (default), reuse or reset");
	auto* midi = app.add_option("--midi", opt->inputs.midiPort,
		"Play a MIDI input into the module's MIDI input, or the --keys jacks: PORT by number or part of its name "
		"(default: the first)");
	midi->expected(0, 1);
	app.add_option("--bend", opt->inputs.bend, "With --midi: the pitch wheel on a CV input (channel or number), -5..+5 V");
	app.add_option("--mod", opt->inputs.mod, "With --midi: the mod wheel on a CV input (channel or number), 0..10 V");
	app.add_option("--cc", opt->inputs.controllers,
		"With --midi: controller NUMBER=param:ID over the parameter's range (ID a channel or number)");
	app.add_option("--patch", opt->patch, "Start from a module object or a patch (.vcv, either Rack's)")->check(quorbel::nonEmptyName());
	app.add_option("--preset", opt->preset, "Start from a module preset: a .vcvm file, or a factory preset by name")->check(quorbel::nonEmptyName());
	app.add_option("--save-preset", opt->savePreset, "Write the module as a preset (.vcvm) at exit")->check(quorbel::nonEmptyName());
	app.add_option("--record", opt->record, "Write what goes to the sound card (or would, with --audio none) as WAV")->check(quorbel::nonEmptyName());
	app.add_option("--save-patch", opt->savePatch, "Write the module object at exit")->check(quorbel::nonEmptyName());
	app.add_flag("--overwrite", opt->overwrite,
		"With --save-patch naming the --patch file: save the whole patch over it, every module it holds");
	app.add_option("--report", opt->report, "Write the session's figures as JSON at exit")->check(quorbel::nonEmptyName());
	app.add_flag("--quiet", opt->quiet, "No summary on standard error at exit");
	app.add_flag("--no-check", opt->noCheck, "Start without printing what quorbel check finds");
	quorbel::addTimeoutOption(app);
	try {
		app.parse(argc, argv);
	}
	catch (const CLI::ParseError& e) {
		return quorbel::reportUsageError(e, app, nullptr);
	}
	opt->zoomGiven = zoom->count() > 0;
	opt->rateGiven = rate->count() > 0;
	opt->framesGiven = frames->count() > 0;
	opt->inputs.midi = midi->count() > 0;
	opt->inputs.keysGiven = keys->count() > 0;
	const int status = quorbel::live::runLive(*opt);
	// A reload left stuck in Csound runs on: nothing at exit may pull its
	// engine or the plug-in from under it.
	if (quorbel::workWasAbandoned()) {
		std::fflush(nullptr);
		_exit(status);
	}
	return status;
}
