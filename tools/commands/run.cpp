// `quorbel run` and `quorbel panel` (panel.cpp): one session in the headless
// engine, in named steps. The options become a plan (numbers, inputs,
// actions) before anything loads; every output is made and checked before
// the run starts; the session loads the instrument and the plan is bound to
// its module; the run loop plays it in blocks; the results are written and
// placed at the end, or not at all.
#include "check/instrument_check.hpp"
#include "check/instrument_controls.hpp"
#include "commands.hpp"
#include "common/csound_watchdog.hpp"
#include "common/host_session.hpp"
#include "common/instrument_files.hpp"
#include "common/jack_voices.hpp"
#include "common/json_writer.hpp"
#include "common/midi_play.hpp"
#include "common/output_file.hpp"
#include "common/patch_file.hpp"
#include "common/read_files.hpp"
#include "common/script.hpp"
#include "common/script_options.hpp"
#include "common/signals.hpp"
#include "common/termination.hpp"
#include "common/usage_error.hpp"
#include "picture/panel_draw.hpp"
#include "picture/panel_picture.hpp"
#include "run.hpp"

#include <QuorbelRackModule.hpp>

#include <fcntl.h>
#include <sndfile.h>
#include <sys/stat.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>

namespace quorbel {

namespace {

// Beyond this many samples a sample's time is no longer exact in a double.
constexpr long kMaxFrames = 1L << 53;
// Samples per block of the run loop: the unit of input, output and levels.
constexpr long kBlock = 4096;
// libsndfile's limit on the channels of one file.
constexpr int kMaxWavChannels = 1024;
// A RIFF file counts its size in 32 bits; the header and libsndfile's PEAK
// chunk take a little of it.
constexpr double kMaxWavBytes = 4294967295.0 - 65536.0;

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
	int last = -1;
};

std::string dbText(double level) {
	if (level <= 0.0)
		return "-inf dBFS";
	char buf[32];
	std::snprintf(buf, sizeof(buf), "%.1f dBFS", 20.0 * std::log10(level));
	return buf;
}

// A CSV field: quoted when it holds a comma, a quote or a line break.
std::string csvField(const std::string& text) {
	if (text.find_first_of(",\"\r\n") == std::string::npos)
		return text;
	std::string quoted = "\"";
	for (char c : text)
		quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
	return quoted + "\"";
}

// Whole numbers as written: digits only, and no more than `max`.
bool parseCount(const std::string& text, unsigned long long max, unsigned long long& value) {
	if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos)
		return false;
	errno = 0;
	value = std::strtoull(text.c_str(), nullptr, 10);
	return errno != ERANGE && value <= max;
}

// ---- the plan ---------------------------------------------------------------

struct PlannedInput {
	std::string target;  // an input id or a cvinput's channel
	std::string text;    // as written, for messages
	std::unique_ptr<Signal> signal;
};

struct RunPlan {
	long frames = 0;
	std::vector<PlannedInput> inputs;
	std::vector<ScriptAction> actions;
	MidiPlan midi;
	// A panel widget tree, for mouse actions or a picture.
	bool needsPanel = false;
};

// One voice of a jack a signal feeds.
struct FedVoice {
	int id;
	int channel;  // voice - 1
};

// One input a signal feeds, resolved against the module: every jack's voice
// it reaches (a channel may name several jacks) and the signal's current
// block.
struct FedInput {
	Signal* signal = nullptr;
	std::vector<FedVoice> voices;
	std::vector<float> block;
};

// One channel of the WAV file: a voice of an output jack.
struct WavColumn {
	int output;
	int channel;  // voice - 1
	bool polyphonic;
};

// Peak and RMS of each output, gathered a block at a time.
struct Levels {
	std::vector<double> peak, sumSquares;
	void reset(size_t channels) {
		peak.assign(channels, 0.0);
		sumSquares.assign(channels, 0.0);
	}
	// `buffer` holds `n` frames of interleaved voltages, which become the
	// file's samples, times `scale`, as they are measured.
	void add(float* buffer, long n, float scale) {
		if (peak.size() == 1)
			addMono(buffer, n, scale);
		else if (peak.size() == 2)
			addStereo(buffer, n, scale);
		else
			addInterleaved(buffer, n, scale);
	}

private:
	void total(size_t c, float p, double sum, float scale) {
		peak[c] = std::max(peak[c], (double)p / scale);
		sumSquares[c] += sum / ((double)scale * scale);
	}

	// One sample: scaled in place, then measured.
	static void addOne(float* at, float scale, bool scaling, float& p, double& sum) {
		const float v = scaling ? *at *= scale : *at;
		p = std::max(p, std::fabs(v));
		sum += (double)v * v;
	}

#if defined(__SSE2__)
	// Four samples from `at`, scaled in place.
	template <bool scaling>
	static __m128 load(float* at, __m128 scale) {
		__m128 v = _mm_loadu_ps(at);
		if (scaling) {
			v = _mm_mul_ps(v, scale);
			_mm_storeu_ps(at, v);
		}
		return v;
	}
	// maxps keeps `p` where a sample is NaN, as std::max(p, |v|) does.
	static __m128 larger(__m128 p, __m128 v) {
		return _mm_max_ps(_mm_and_ps(v, _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff))), p);
	}
	static __m128d lowSquares(__m128 v) {
		const __m128d d = _mm_cvtps_pd(v);
		return _mm_mul_pd(d, d);
	}
	static __m128d highSquares(__m128 v) { return lowSquares(_mm_movehl_ps(v, v)); }

	void addMono(float* buffer, long n, float scale) {
		if (scale != 1.f)
			addMono<true>(buffer, n, scale);
		else
			addMono<false>(buffer, n, scale);
	}
	template <bool scaling>
	void addMono(float* buffer, long n, float scale) {
		const __m128 scales = _mm_set1_ps(scale);
		__m128 p4 = _mm_setzero_ps();
		__m128d s0 = _mm_setzero_pd(), s1 = s0, s2 = s0, s3 = s0;
		long i = 0;
		for (; i + 8 <= n; i += 8) {
			const __m128 a = load<scaling>(buffer + i, scales), b = load<scaling>(buffer + i + 4, scales);
			p4 = larger(larger(p4, a), b);
			s0 = _mm_add_pd(s0, lowSquares(a));
			s1 = _mm_add_pd(s1, highSquares(a));
			s2 = _mm_add_pd(s2, lowSquares(b));
			s3 = _mm_add_pd(s3, highSquares(b));
		}
		float lanes[4];
		double parts[2];
		_mm_storeu_ps(lanes, p4);
		_mm_storeu_pd(parts, _mm_add_pd(_mm_add_pd(s0, s1), _mm_add_pd(s2, s3)));
		float p = std::max(std::max(lanes[0], lanes[1]), std::max(lanes[2], lanes[3]));
		double sum = parts[0] + parts[1];
		for (; i < n; i++)
			addOne(buffer + i, scale, scaling, p, sum);
		total(0, p, sum, scale);
	}

	// Four frames at a time, the lanes of each sum the two channels': every
	// channel's sum adds its samples in order, as one at a time does.
	void addStereo(float* buffer, long n, float scale) {
		if (scale != 1.f)
			addStereo<true>(buffer, n, scale);
		else
			addStereo<false>(buffer, n, scale);
	}
	template <bool scaling>
	void addStereo(float* buffer, long n, float scale) {
		const __m128 scales = _mm_set1_ps(scale);
		__m128 p4 = _mm_setzero_ps();
		__m128d s = _mm_setzero_pd();
		long i = 0;
		for (; i + 4 <= n; i += 4) {
			const __m128 a = load<scaling>(buffer + 2 * i, scales), b = load<scaling>(buffer + 2 * i + 4, scales);
			p4 = larger(larger(p4, a), b);
			s = _mm_add_pd(s, lowSquares(a));
			s = _mm_add_pd(s, highSquares(a));
			s = _mm_add_pd(s, lowSquares(b));
			s = _mm_add_pd(s, highSquares(b));
		}
		float lanes[4];
		double sum[2];
		_mm_storeu_ps(lanes, p4);
		_mm_storeu_pd(sum, s);
		float p[2] = {std::max(lanes[0], lanes[2]), std::max(lanes[1], lanes[3])};
		for (; i < n; i++)
			for (int c = 0; c < 2; c++)
				addOne(buffer + 2 * i + c, scale, scaling, p[c], sum[c]);
		total(0, p[0], sum[0], scale);
		total(1, p[1], sum[1], scale);
	}
#else
	void addMono(float* buffer, long n, float scale) { addInterleaved(buffer, n, scale); }
	void addStereo(float* buffer, long n, float scale) { addInterleaved(buffer, n, scale); }
#endif

	void addInterleaved(float* buffer, long n, float scale) {
		const size_t channels = peak.size();
		for (long i = 0; scale != 1.f && i < n * (long)channels; i++)
			buffer[i] *= scale;
		for (size_t c = 0; c < channels; c++) {
			float p = 0.f;
			double sum = 0.0;
			for (long i = 0; i < n; i++) {
				const float v = buffer[(size_t)i * channels + c];
				p = std::max(p, std::fabs(v));
				sum += (double)v * v;
			}
			total(c, p, sum, scale);
		}
	}
};

// A jack's voice a signal feeds and the signal's block, as the run loop
// reaches them.
struct InputFeed {
	float* voltage;
	const float* block;
};

// A WAV channel as the run loop reads it: the jack and its voice.
struct OutputColumn {
	rack::engine::Output* port;
	int channel;
	// Only a polyphonic jack's count changes as the module plays; a
	// monophonic one keeps the count the run gave it.
	bool counted;
	// A voice above the jack's count at this moment is silent.
	float voltage() const { return !counted || channel < port->channels ? port->voltages[channel] : 0.f; }
};

// The loaded instrument: the host, its drawing context when a picture is
// asked for, and the module with or without its panel. Members end in
// reverse order: the panel before the drawing context its images live in,
// the drawing context before the session.
struct LoadedRack {
	HostSession session;
	std::unique_ptr<PanelPicture> picture;
	std::unique_ptr<rack::engine::Module> moduleOnly;
	std::unique_ptr<rack::app::ModuleWidget> panel;
	std::unique_ptr<PanelPlayer> player;
	QuorbelRackModule* module = nullptr;
};

class Run {
public:
	explicit Run(const RunOptions& opt) : opt(opt), who(opt.command.c_str()) {}
	int execute();

private:
	// The steps, in order.
	bool plan();
	bool planLength();
	bool planNumbers();
	bool planInputs();
	bool planMidi();
	bool planActions();
	std::vector<NamedOutput> outputs() const;
	bool savesOverPatch() const;
	void addNamedReads();
	bool checkPlaces();
	bool openOutputs();
	bool start();
	bool bind();
	bool resolveNames();
	bool resolveInputs(const ControlNames& names);
	bool resolveActions(const ControlNames& names);
	void bindInputs(QuorbelRackModule* m);
	void planColumns(QuorbelRackModule* m);
	bool bindMidi(QuorbelRackModule* m);
	bool checkWavFits(QuorbelRackModule* m);
	bool begin();
	bool drawPreview();
	bool play();
	bool finish();
	void summary();
	// A voice of a polyphonic output that never left 0 V.
	bool silentVoice(size_t column) const;

	bool playBlock(long start, long n, float* buffer);
	void stepSamples(long from, long to, float* buffer);
	template <bool fed, bool counted>
	void stepOneOutput(long from, long to, float* buffer);
	bool checking() const { return !opt.noCheck && !opt.quiet && !opt.preview; }
	void showCheck(long played);
	void perform(const ScriptAction& a);
	bool writeLightsRow(long frame);
	int refuse();
	bool endSession();
	// A preset's name without an extension gets Rack's .vcvm.
	std::string presetPath() const {
		if (opt.savePreset.empty() || !rack::string::filenameExtension(rack::string::filename(opt.savePreset)).empty())
			return opt.savePreset;
		return opt.savePreset + ".vcvm";
	}

	const RunOptions& opt;
	const char* who;
	std::string error;
	RunPlan plan_;
	// Every file the run reads: no output may replace one.
	ReadFiles reads;
	// The patch as --patch read it, for a save over it.
	std::string patchBytes;
	ToolPaths paths;
	std::string folder;
	// Outputs first: they outlive the session, so the log holds its last words.
	OutputFile wavFile, lightsFile, pictureFile, patchFile, presetFile, logFile;
	std::unique_ptr<PluginMessagesTo> messages;
	std::unique_ptr<StdoutToStderr> toStandardError;
	std::unique_ptr<LoadedRack> rack_;
	std::vector<FedInput> inputs;
	std::vector<InputFeed> feeds;
	std::vector<OutputColumn> outputColumns;
	std::vector<WavColumn> columns;
	// Per column: non-finite samples the module sent as 0 V; and light values
	// it showed as 0.
	std::vector<long> nonFinite;
	long nonFiniteLights = 0;
	std::unique_ptr<MidiFeed> midiFeed;
	// The check reads the module's compile and its first control periods,
	// as the run plays them, then speaks.
	std::unique_ptr<ModuleWatch> watch;
	long checkFrame = -1;
	SNDFILE* wav = nullptr;
	std::FILE* lights = nullptr;
	Levels levels;
	size_t nextAction = 0;
	long nextWidgetStep = 0, widgetFrames = 0, nextLightsRow = 0;
	bool compiled = false;
	// The watchdog's step while the run plays.
	CsoundStep* step = nullptr;
	std::string slug;
	int width = 0, height = 0;  // of the picture
};

// A signal (Ctrl-C, a termination request, a closed terminal or pipe) ends
// the run at the next block, so that nothing it was writing is left behind;
// a second one ends it at once (termination.hpp).
int Run::execute() {
	if (!plan() || !checkPlaces() || !openOutputs() || !start() || !bind() || !begin() ||
		!(opt.preview ? drawPreview() : play() && finish()))
		return refuse();
	if (!endSession())
		return refuse();
	summary();
	return compiled || opt.preview ? 0 : 1;
}

// Says why, removes every output not yet in place and ends the session; the
// log keeps what the session printed. After a signal it lists what was
// removed and what was kept.
int Run::refuse() {
	const int signal = terminationSignal();
	std::string why = error;
	if (signal != 0) {
		const std::string what = temporariesReport();
		why = "stopped by " + signalName(signal) + (what.empty() ? "; nothing was written" : "; " + what);
	}
	if (wav) {
		sf_close(wav);
		wav = nullptr;
	}
	wavFile.discard();
	lightsFile.discard();
	pictureFile.discard();
	patchFile.discard();
	presetFile.discard();
	// A log refused with the other outputs is no log.
	if (!logFile.keptHoweverItEnds())
		logFile.discard();
	endSession();
	std::fprintf(stderr, "quorbel %s: %s\n", who, why.c_str());
	return signal != 0 ? statusForSignal(signal) : 2;
}

// The session ends before the log is closed, so that the log holds all it
// printed.
bool Run::endSession() {
	if (rack_ && rack_->session.model)
		slug = rack_->session.model->slug;
	// The watch hands the module back before the module goes.
	watch.reset();
	rack_.reset();
	toStandardError.reset();
	bool ok = true;
	if (messages && !messages->finish()) {
		error = "cannot write " + opt.log + ": " + std::strerror(errno);
		ok = false;
	}
	messages.reset();
	if (logFile.isOpen() && !logFile.commit(error))
		ok = false;
	return ok;
}

// Numbers, inputs and actions, before anything loads.
bool Run::plan() {
	return planLength() && planNumbers() && planInputs() && planMidi() && planActions();
}

// Lengths beyond what a run can count are refused, never saturated.
bool Run::planLength() {
	if (!(opt.rate >= 1.0 && opt.rate <= 1536000.0)) {
		error = "--rate must be between 1 and 1536000 Hz";
		return false;
	}
	const std::string most = std::to_string(kMaxFrames);
	if (!opt.samples.empty()) {
		unsigned long long n;
		if (!parseCount(opt.samples, (unsigned long long)kMaxFrames, n)) {
			error = "--samples " + opt.samples + ": expected a whole number of samples from 0 to " + most;
			return false;
		}
		plan_.frames = (long)n;
	}
	else {
		const std::string option = opt.command == "panel" ? "--after" : "--seconds";
		const double frames = std::round(opt.seconds * opt.rate);
		if (!(opt.seconds >= 0.0) || !std::isfinite(opt.seconds)) {
			error = option + " must be a number of seconds, 0 or more";
			return false;
		}
		if (!(frames <= (double)kMaxFrames)) {
			error = option + " " + shortestDouble(opt.seconds) + " is longer than a run can be: at most " + most +
				" samples, " + shortestDouble(std::floor(kMaxFrames / opt.rate)) + " s at " +
				shortestDouble(opt.rate) + " Hz";
			return false;
		}
		plan_.frames = (long)frames;
	}
	return true;
}

bool Run::planNumbers() {
	if (!opt.seed.empty()) {
		unsigned long long seed;
		if (!parseCount(opt.seed, ~0ULL, seed)) {
			error = "--seed " + opt.seed + ": expected a whole number from 0 to " + std::to_string(~0ULL);
			return false;
		}
		rack::random::seed((uint64_t)seed);
	}
	return opt.panel.empty() || checkZoom(opt.zoom, error);
}

bool Run::planInputs() {
	for (const std::string& spec : opt.inputs) {
		PlannedInput in;
		std::string rest;
		in.text = spec;
		if (!splitAssignment(spec, in.target, rest, error) || !(in.signal = parseSignal(rest, opt.rate, opt.volts, error))) {
			error = "--in " + error;
			return false;
		}
		plan_.inputs.push_back(std::move(in));
	}
	return true;
}

// Every file and note, read and timed before anything loads.
bool Run::planMidi() {
	for (const std::string& file : opt.midiFiles) {
		if (!plan_.midi.addFile(file, opt.rate, error)) {
			error = "--midi " + error;
			return false;
		}
	}
	for (const std::string& note : opt.midiNotes) {
		if (!plan_.midi.addNote(note, opt.rate, error))
			return false;
	}
	plan_.midi.sort();
	return true;
}

bool Run::planActions() {
	if (!parseScript(opt.script, opt.rate, plan_.actions, error))
		return false;
	if (!opt.patch.empty() && !opt.preset.empty()) {
		error = "--patch and --preset both say where to start from: give one";
		return false;
	}
	// Presets go through the panel, as Rack's Preset menu reads and writes them.
	plan_.needsPanel = !opt.panel.empty() || !opt.preset.empty() || !opt.savePreset.empty();
	for (const ScriptAction& a : plan_.actions)
		plan_.needsPanel = plan_.needsPanel || a.needsPanel();
	return true;
}

// The outputs by their options, for the checks.
std::vector<NamedOutput> Run::outputs() const {
	std::vector<NamedOutput> list = {{"--out", opt.out}, {"--lights", opt.lights},
		{opt.command == "panel" ? "--png" : "--panel", opt.panel}, {"--save-patch", opt.savePatch},
		{"--save-preset", presetPath()}, {"--log", opt.log}};
	// With --overwrite the loaded patch is saved whole over itself.
	if (savesOverPatch())
		list.erase(list.begin() + 3);
	return list;
}

bool Run::savesOverPatch() const {
	return opt.overwrite && !opt.patch.empty() && !opt.savePatch.empty() &&
		identityOf(opt.patch) == identityOf(opt.savePatch);
}

// The files named on the command line, which the run reads.
void Run::addNamedReads() {
	std::error_code ec;
	if (!opt.target.empty() && !std::filesystem::is_directory(opt.target, ec))
		reads.add(opt.target, "the instrument");
	for (const PlannedInput& in : plan_.inputs)
		reads.add(signalFile(in.text.substr(in.text.find('=') + 1)), "an --in file");
	reads.add(opt.patch, "the patch --patch loads");
	reads.add(opt.preset, "the preset --preset loads");
	for (const std::string& file : plan_.midi.files())
		reads.add(file, "a --midi file");
}

// No two outputs on one file, and none on a file the run reads, as far as
// the command line names them; bind() looks again once the instrument's
// own files are known.
bool Run::checkPlaces() {
	if (!opt.patch.empty() && !opt.savePatch.empty() && !savesOverPatch() &&
		identityOf(opt.patch) == identityOf(opt.savePatch)) {
		error = "--save-patch " + opt.savePatch + " is the patch --patch loads: pass --overwrite to save the whole " +
			"patch over it, every module it holds, as Rack's Save does";
		return false;
	}
	if (opt.overwrite && !savesOverPatch()) {
		error = "--overwrite saves a patch over the one --patch loads: give --patch and --save-patch the same file";
		return false;
	}
	addNamedReads();
	return checkOutputs(outputs(), reads, error);
}

// Every output is made now, under its temporary name, so that a place the
// run cannot write is found before the run. The log, too, is moved into
// place at the end, and once bind() found that it replaces nothing the run
// reads, however the run ends.
bool Run::openOutputs() {
	if (!opt.out.empty() && !wavFile.open(opt.out, error))
		return false;
	if (!opt.lights.empty() && !lightsFile.open(opt.lights, error))
		return false;
	if (!opt.panel.empty() && !pictureFile.open(opt.panel, error))
		return false;
	if (!opt.savePatch.empty() && !patchFile.open(opt.savePatch, error))
		return false;
	if (!opt.savePreset.empty() && !presetFile.open(presetPath(), error))
		return false;
	if (!opt.log.empty() && !logFile.open(opt.log, error))
		return false;
	return true;
}

// Loads the instrument; the module comes with its panel when the plan needs
// one, as in the rack.
bool Run::start() {
	if (!findToolPaths(paths, error) || !resolvePluginFolder(opt.target, opt.slug, paths, folder, error))
		return false;
	// What the plug-in and Csound print goes to standard error, to the log
	// or nowhere, never to standard output, which a pipe may be reading.
	if (opt.quiet || logFile.isOpen()) {
		const int fd = logFile.isOpen() ? logFile.fd() : ::open("/dev/null", O_WRONLY | O_CLOEXEC);
		messages.reset(new PluginMessagesTo(fd));
		if (!logFile.isOpen())
			::close(fd);
	}
	else {
		toStandardError.reset(new StdoutToStderr);
	}
	rack_.reset(new LoadedRack);
	LoadedRack& r = *rack_;
	r.session.engine.setSampleRate((float)opt.rate);
	if (!r.session.load(folder, opt.module, error)) {
		std::fflush(stdout);
		std::fprintf(stderr, "\n");
		return false;
	}
	std::fflush(stdout);
	if (!resolveNames()) {
		std::fprintf(stderr, "\n");
		return false;
	}
	// A picture needs a drawing context before the panel's widgets load
	// their fonts and images.
	if (!opt.panel.empty()) {
		r.picture = openPanelPicture(paths, error);
		if (!r.picture || !r.picture->attach(r.session, error))
			return false;
	}
	if (opt.preview) {
		r.panel.reset(rack::plugin::createPreview(r.session.model));
		return true;
	}
	if (checking())
		watch.reset(new ModuleWatch(true));
	{
		CsoundStep compiling("compiling the instrument");
		if (plan_.needsPanel) {
			r.panel.reset(rack::plugin::createModuleWithPanel(r.session.model));
			r.module = r.panel ? asQuorbelModule(r.panel->module) : nullptr;
		}
		else {
			r.moduleOnly.reset(r.session.model->createModule());
			r.module = asQuorbelModule(r.moduleOnly.get());
		}
	}
	if (watch)
		watch->made(r.module);
	std::printf("\n");
	std::fflush(stdout);
	if (!r.module) {
		error = folder + " is not a Quorbel Rack module";
		return false;
	}
	if (r.panel)
		r.player.reset(new PanelPlayer(r.panel.get()));
	compiled = r.module->csoundStatus == 0 || r.module->ksmps > 0;
	return true;
}

// The plan against the module: ids and channels it names, and outputs that
// must fit what it has.
bool Run::bind() {
	LoadedRack& r = *rack_;
	addInstrumentReads(reads, r.session.plugin->path, r.session.instrumentFile(), r.session.includes, r.module);
	if (!checkOutputs(outputs(), reads, error))
		return false;
	logFile.keepHoweverItEnds();
	if (opt.preview)
		return pictureSize(r.panel->box.size, opt.zoom, width, height, error);
	QuorbelRackModule* m = r.module;
	planColumns(m);
	bindInputs(m);
	if (!bindMidi(m) || !checkWavFits(m))
		return false;
	if (r.panel && !opt.panel.empty() && !pictureSize(r.panel->box.size, opt.zoom, width, height, error))
		return false;
	if (r.panel && !checkActionsFit(plan_.actions, plan_.frames, opt.rate, r.panel->box.size, error))
		return false;
	if (!opt.patch.empty())
		return readPatchFile(opt.patch, patchBytes, error) && restorePatchBytes(patchBytes, opt.patch, m, error);
	if (!opt.preset.empty()) {
		const std::string preset = findPresetFile(opt.preset, r.session.model, error);
		if (preset.empty() || !r.panel->load(preset, &error)) {
			error = "--preset " + error;
			return false;
		}
	}
	m->id = 0;
	return true;
}

// The jacks and parameters the options name, by number or channel, read
// from the instrument as the module will number them: a mistake is said
// before Csound compiles.
bool Run::resolveNames() {
	const InstrumentControls file = readInstrumentControls(rack_->session.instrumentFile());
	const ControlNames names = file.names();
	return resolveInputs(names) && resolveActions(names);
}

// Each --in to the jacks' voices it names: a number or every CV input with
// the channel, and ".c" for voice c. One voice of a jack takes one --in.
bool Run::resolveInputs(const ControlNames& names) {
	std::map<std::pair<int, int>, size_t> fed;  // (input id, voice) -> plan entry
	const auto isJack = [&](const std::string& text) {
		std::vector<int> ids;
		std::string unused;
		return names.resolveAll(ControlKind::input, text, ids, unused);
	};
	for (size_t k = 0; k < plan_.inputs.size(); k++) {
		const PlannedInput& in = plan_.inputs[k];
		VoiceReference voice;
		std::vector<int> ids;
		std::string why;
		if (!resolveVoice(in.target, isJack, voice, why)) {
			// Not a jack's voice either: the jack's own message.
			if (why.empty())
				names.resolveAll(ControlKind::input, in.target, ids, why);
			error = "--in " + in.text + ": " + why;
			return false;
		}
		names.resolveAll(ControlKind::input, voice.jack, ids, why);
		FedInput f;
		f.signal = in.signal.get();
		f.block.resize(kBlock);
		for (int input : ids) {
			const auto key = std::make_pair(input, voice.voice - 1);
			if (fed.count(key)) {
				error = "--in " + in.text + ": voice " + std::to_string(voice.voice) + " of CV input " +
					std::to_string(input) + " is already fed by --in " + plan_.inputs[fed[key]].text +
					"; give each voice one --in";
				return false;
			}
			fed[key] = k;
			f.voices.push_back({input, voice.voice - 1});
		}
		inputs.push_back(std::move(f));
	}
	return true;
}

// MIDI needs an orchestra that reads it: the module opens its MIDI input
// only for one.
bool Run::bindMidi(QuorbelRackModule* m) {
	if (plan_.midi.empty() || m->usesMidi)
		return true;
	error = std::string(opt.midiFiles.empty() ? "--midi-note" : "--midi") +
		": the instrument does not use MIDI (no MIDI opcode, massign or -M in its <CsOptions>), so the module has no "
		"MIDI input to play into";
	return false;
}

// A fed jack counts as connected, as a cable makes it in the rack; its
// cable carries as many channels as its highest voice given.
void Run::bindInputs(QuorbelRackModule* m) {
	for (const FedInput& f : inputs) {
		for (const FedVoice& v : f.voices) {
			if (v.id >= (int)m->inputs.size())
				continue;
			rack::engine::Input& port = m->inputs[v.id];
			port.channels = (uint8_t)std::max<int>(port.channels, v.channel + 1);
			feeds.push_back({&port.voltages[v.channel], f.block.data()});
		}
	}
}

// The WAV's channels: each output jack in order, with as many as the most
// voices the orchestra declares for it.
void Run::planColumns(QuorbelRackModule* m) {
	columns.clear();
	for (size_t o = 0; o < m->outputs.size(); o++) {
		const bool known = o < m->jacks.outputVoices.size();
		const int voices = known ? m->jacks.outputVoices[o].highest : 1;
		for (int c = 0; c < voices; c++)
			columns.push_back({(int)o, c, known && m->jacks.outputVoices[o].polyphonic});
		// Patched, as to a recorder: Rack counts the channels of a patched
		// output only, and clears those it gives up.
		if (m->outputs[o].channels == 0)
			m->outputs[o].channels = 1;
	}
	nonFinite.assign(columns.size(), 0);
}

bool Run::resolveActions(const ControlNames& names) {
	if (!resolveChannels(plan_.actions, names, error))
		return false;
	// Times now; places once the panel is built (bind).
	if (!checkActionsFit(plan_.actions, plan_.frames, opt.rate, rack::math::Vec(), error))
		return false;
	// The host always holds 1000 slots; only those with a control behind them
	// are parameters a user can mean.
	const int numParameters = names.count(ControlKind::parameter);
	for (const ScriptAction& a : plan_.actions) {
		if (a.kind == ScriptAction::PARAM && (a.paramId < 0 || a.paramId >= numParameters)) {
			error = "--param " + a.text + ": the instrument has " + std::to_string(numParameters) + " parameter" +
				(numParameters == 1 ? "" : "s") + (numParameters > 0 ? " (quorbel inspect shows their ids)" : "");
			return false;
		}
	}
	return true;
}

// A WAV file holds at most 1024 channels and 4 GB: found now, not when
// libsndfile gives up in the middle of the run.
bool Run::checkWavFits(QuorbelRackModule* m) {
	if (opt.out.empty())
		return true;
	const size_t channels = columns.size();
	if (channels == 0) {
		error = "the instrument has no CV outputs, so " + opt.out + " was not written";
		return false;
	}
	if (channels > (size_t)kMaxWavChannels) {
		error = "--out " + opt.out + ": the instrument's " + std::to_string(m->outputs.size()) + " CV outputs have " +
			std::to_string(channels) + " voices, but a WAV file holds at most " + std::to_string(kMaxWavChannels) +
			" channels";
		return false;
	}
	const double bytes = (double)plan_.frames * channels * 4.0;
	if (bytes > kMaxWavBytes) {
		const long most = (long)(kMaxWavBytes / (channels * 4.0));
		error = "--out " + opt.out + ": " + std::to_string(plan_.frames) + " samples of " + std::to_string(channels) +
			" channel(s) are more than the 4 GB a WAV file can hold; at most " + std::to_string(most) + " samples (" +
			shortestDouble(std::floor(most / opt.rate)) + " s) fit in one file";
		return false;
	}
	return true;
}

// The files whose contents start before the run: the WAV's header and the
// lights' column names.
bool Run::begin() {
	if (opt.preview)
		return true;
	// The author hears of a mistake as the run starts: the check reads the
	// run's own compile and first control periods, and speaks once they
	// have played (showCheck). Quiet runs say nothing but errors.
	if (watch)
		checkFrame = watch->remaining();
	QuorbelRackModule* m = rack_->module;
	if (wavFile.isOpen()) {
		SF_INFO info = {};
		info.samplerate = (int)std::lround(opt.rate);
		info.channels = (int)columns.size();
		info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
		struct stat st;
		if (::fstat(wavFile.fd(), &st) == 0 && (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode))) {
			error = "cannot write " + opt.out + ": a WAV file holds its length in its header, written last, which a " +
				"pipe cannot take; write it to a file";
			return false;
		}
		wav = sf_open_fd(wavFile.fd(), SFM_WRITE, &info, SF_FALSE);
		if (!wav) {
			error = "cannot write " + opt.out + ": " + sf_strerror(nullptr);
			return false;
		}
	}
	if (lightsFile.isOpen()) {
		lights = lightsFile.stream();
		if (!lights) {
			error = "cannot write " + opt.lights + ": " + std::strerror(errno);
			return false;
		}
		std::string header = "time";
		for (size_t i = 0; i < m->controls.size(); i++) {
			if (i < m->hostIds.size() && m->hostIds[i].lightId >= 0)
				header += "," + csvField(m->controls[i].channel);
		}
		std::fprintf(lights, "%s\n", header.c_str());
	}
	return true;
}

bool Run::drawPreview() {
	std::fflush(stdout);
	return rack_->picture->writePng(rack_->panel.get(), (float)opt.zoom, pictureFile.writePath(), error) &&
		pictureFile.close(error) && pictureFile.commit(error);
}

void Run::perform(const ScriptAction& a) {
	if (a.kind == ScriptAction::PARAM)
		setParamNow(rack_->module->paramQuantities[a.paramId], a.value);
	else
		rack_->player->perform(a);
}

bool Run::writeLightsRow(long frame) {
	QuorbelRackModule* m = rack_->module;
	std::string row = shortestDouble((double)frame / opt.rate);
	for (size_t l = 0; l < m->lights.size(); l++)
		row += "," + shortestFloat(m->lights[l].getBrightness());
	row += "\n";
	return std::fwrite(row.data(), 1, row.size(), lights) == row.size();
}

// The check speaks once the run has played the control periods it reads;
// a run shorter than them leaves the check a module of its own, so that the
// run's module plays exactly what the run asked for.
void Run::showCheck(long played) {
	watch->played(played);
	const bool whole = watch->remaining() == 0;
	const ModuleRecord record = watch->record();
	watch.reset();
	showFindings(whole ? checkInstrument(rack_->session, record) : checkInstrument(rack_->session));
}

// The run loop, a block at a time: the inputs' block, the block's samples,
// then the block's levels and its write. Out of line, so that a profile
// (and bench_run_loop) finds the loop's cost under its name.
__attribute__((noinline)) bool Run::play() {
	QuorbelRackModule* m = rack_->module;
	rack::engine::Engine& engine = rack_->session.engine;
	const long frames = plan_.frames;
	std::vector<float> buffer((size_t)kBlock * std::max<size_t>(columns.size(), 1));
	levels.reset(columns.size());
	Progress progress(frames, !opt.quiet && isatty(2) && frames > (long)opt.rate);
	const float scale = opt.volts ? 1.f : 0.1f;
	outputColumns.clear();
	for (const WavColumn& c : columns)
		outputColumns.push_back({&m->outputs[c.output], c.channel, c.polyphonic});

	// Every control period is watched: one that never returns ends the run.
	CsoundStep performing("playing the instrument");
	performing.attach(m->csound ? m->csound->GetCsound() : nullptr);
	engine.addModule(m);
	// A new sample rate compiled the orchestra again, in a new engine.
	performing.attach(m->csound ? m->csound->GetCsound() : nullptr);
	step = &performing;
	// After a patch restored the module's own choice of device: the run
	// plays into the loopback.
	if (!plan_.midi.empty())
		midiFeed.reset(new MidiFeed(plan_.midi, m->midiInput, engine));
	bool ok = true;
	for (long start = 0; ok && start < frames; start += kBlock) {
		const long n = std::min(kBlock, frames - start);
		ok = terminationSignal() == 0 && playBlock(start, n, buffer.data());
		if (!ok)
			break;
		levels.add(buffer.data(), n, scale);
		if (wav && sf_writef_float(wav, buffer.data(), n) != n) {
			error = "cannot write " + opt.out + ": " + sf_strerror(wav);
			ok = false;
		}
		progress.update(start + n);
	}
	engine.removeModule(m);
	step = nullptr;
	std::fflush(stdout);
	if (ok && watch)
		showCheck(std::min(frames, checkFrame));
	return ok;
}

// One block's samples into `buffer`, as voltages. Between two frames where
// something falls due (an action, a widget frame, a lights row, MIDI, the
// check), only the engine's steps and the outputs' samples.
bool Run::playBlock(long start, long n, float* buffer) {
	LoadedRack& r = *rack_;
	const int ksmps = r.module->ksmps > 0 ? r.module->ksmps : 1;
	const std::vector<ScriptAction>& actions = plan_.actions;
	for (FedInput& in : inputs)
		in.signal->fill(start, in.block.data(), n);
	for (long i = 0; i < n;) {
		const long frame = start + i;
		if (watch && frame == checkFrame)
			showCheck(checkFrame);
		while (nextAction < actions.size() && actions[nextAction].frame <= frame)
			perform(actions[nextAction++]);
		// The interface thread's frames, at 60 per second of engine time.
		if (r.panel && frame >= nextWidgetStep) {
			r.panel->step();
			widgetFrames++;
			nextWidgetStep = (long)std::ceil(widgetFrames * opt.rate / 60.0 - 1e-9);
		}
		// Up to the next frame where something else falls due; a lights row
		// is due after its frame's step.
		long until = start + n;
		if (nextAction < actions.size())
			until = std::min(until, actions[nextAction].frame);
		if (r.panel)
			until = std::min(until, nextWidgetStep);
		if (lights)
			until = std::min(until, nextLightsRow + 1);
		// MIDI goes to the module after its frame's step.
		if (midiFeed && midiFeed->nextFrame() < until)
			until = std::max(midiFeed->nextFrame(), frame) + 1;
		if (watch && checkFrame > frame)
			until = std::min(until, checkFrame);
		until = std::max(until, frame + 1);
		stepSamples(i, until - start, buffer);
		i = until - start;
		if (midiFeed)
			midiFeed->afterStep(until - 1);
		if (lights && until - 1 == nextLightsRow) {
			nextLightsRow += ksmps;
			if (!writeLightsRow(until - 1)) {
				error = "cannot write " + opt.lights + ": " + std::strerror(errno);
				return false;
			}
		}
	}
	return true;
}

// The engine's steps for the block's samples `from` to `to`, each output's
// voltage into `buffer`: what Rack's one sample a step leaves to do per
// sample, the common shapes (one output, fed by nothing or by one signal)
// without a loop over jacks.
void Run::stepSamples(long from, long to, float* buffer) {
	const size_t numColumns = outputColumns.size();
	const bool counted = numColumns == 1 && outputColumns[0].counted;
	if (numColumns == 1 && feeds.empty())
		return counted ? stepOneOutput<false, true>(from, to, buffer) : stepOneOutput<false, false>(from, to, buffer);
	if (numColumns == 1 && feeds.size() == 1)
		return counted ? stepOneOutput<true, true>(from, to, buffer) : stepOneOutput<true, false>(from, to, buffer);
	rack::engine::Engine& engine = rack_->session.engine;
	const InputFeed* feedsEnd = feeds.data() + feeds.size();
	const OutputColumn* columnsEnd = outputColumns.data() + numColumns;
	for (long i = from; i < to; i++) {
		for (const InputFeed* f = feeds.data(); f != feedsEnd; ++f)
			*f->voltage = f->block[i];
		engine.step();
		step->beat();
		float* out = buffer + (size_t)i * numColumns;
		for (const OutputColumn* c = outputColumns.data(); c != columnsEnd; ++c)
			*out++ = c->voltage();
	}
}

// Four steps at a time: the loop's own count and test cost as much as the
// copy.
template <bool fed, bool counted>
void Run::stepOneOutput(long from, long to, float* buffer) {
	rack::engine::Engine& engine = rack_->session.engine;
	rack::engine::Output* port = outputColumns[0].port;
	const int channel = outputColumns[0].channel;
	float* input = fed ? feeds[0].voltage : nullptr;
	const float* block = fed ? feeds[0].block : nullptr;
	CsoundStep* watched = step;
	auto sample = [&](long i) {
		if (fed)
			*input = block[i];
		engine.step();
		buffer[i] = !counted || channel < port->channels ? port->voltages[channel] : 0.f;
	};
	// The watchdog hears of progress every four steps.
	long i = from;
	for (const long end = from + (to - from) / 4 * 4; i != end; i += 4) {
		sample(i);
		sample(i + 1);
		sample(i + 2);
		sample(i + 3);
		watched->beat();
	}
	for (; i < to; i++) {
		sample(i);
		watched->beat();
	}
}

// Actions at or after the end, the patch and the picture, then every file
// checked and moved into place.
bool Run::finish() {
	LoadedRack& r = *rack_;
	QuorbelRackModule* m = r.module;
	// Actions timed at or after the end still happen, so that the saved
	// patch and the picture show them.
	while (nextAction < plan_.actions.size())
		perform(plan_.actions[nextAction++]);
	if (patchFile.isOpen() && !(savesOverPatch() ? savePatchOver(patchBytes, patchFile.writePath(), m, error)
												   : savePatch(patchFile.writePath(), m, error)))
		return false;
	if (presetFile.isOpen() && !r.panel->save(presetFile.writePath(), &error)) {
		error = "--save-preset " + error;
		return false;
	}
	if (pictureFile.isOpen() && !r.picture->writePng(r.panel.get(), (float)opt.zoom, pictureFile.writePath(), error)) {
		error = opt.panel + ": " + error;
		return false;
	}
	std::fflush(stdout);
	if (wav) {
		const int status = sf_close(wav);
		wav = nullptr;
		if (status != 0) {
			error = "cannot write " + opt.out + ": " + sf_error_number(status);
			return false;
		}
	}
	for (size_t c = 0; c < columns.size(); c++)
		nonFinite[c] = m->nonFiniteSamples(columns[c].output, columns[c].channel + 1);
	nonFiniteLights = m->nonFiniteLightValues;
	// Every write checked before any file moves into place: all of them or
	// none.
	for (OutputFile* f : {&wavFile, &lightsFile, &pictureFile, &patchFile, &presetFile}) {
		if (f->isOpen() && !f->close(error))
			return false;
	}
	for (OutputFile* f : {&wavFile, &lightsFile, &pictureFile, &patchFile, &presetFile}) {
		if (!f->path().empty() && !f->commit(error))
			return false;
	}
	return true;
}

bool Run::silentVoice(size_t column) const {
	return columns[column].polyphonic && levels.peak[column] == 0.0 && nonFinite[column] == 0;
}

void Run::summary() {
	if (opt.quiet)
		return;
	if (opt.preview) {
		std::fprintf(stderr, "%s: wrote the module browser's preview to %s\n", slug.c_str(), opt.panel.c_str());
		return;
	}
	const long frames = plan_.frames;
	std::fprintf(stderr, "%s: %ld samples at %s Hz (%.6g s)%s\n", slug.c_str(), frames, shortestDouble(opt.rate).c_str(),
		frames / opt.rate, compiled ? "" : ", silent: the instrument did not compile");
	for (size_t c = 0; c < columns.size(); c++) {
		// Voices of a jack that stayed silent, two or more in a row (those
		// above the cable's count, mostly), take one line.
		size_t last = c;
		while (last + 1 < columns.size() && silentVoice(c) && silentVoice(last + 1) &&
			columns[last + 1].output == columns[c].output)
			last++;
		if (last > c) {
			std::fprintf(stderr, "  output %d voices %d-%d: silent\n", columns[c].output, columns[c].channel + 1,
				columns[last].channel + 1);
			c = last;
			continue;
		}
		const double rms = frames > 0 ? std::sqrt(levels.sumSquares[c] / frames) : 0.0;
		const std::string voice = columns[c].polyphonic ? " voice " + std::to_string(columns[c].channel + 1) : "";
		const std::string mended = nonFinite[c] > 0
			? ", " + std::to_string(nonFinite[c]) + " non-finite sample" + (nonFinite[c] == 1 ? "" : "s") +
				" sent as 0 V"
			: "";
		std::fprintf(stderr, "  output %d%s: peak %.3f V (%s), rms %.3f V%s\n", columns[c].output, voice.c_str(),
			levels.peak[c], dbText(levels.peak[c] / 10.0).c_str(), rms, mended.c_str());
	}
	if (nonFiniteLights > 0)
		std::fprintf(stderr, "  lights: %ld non-finite value%s shown as 0\n", nonFiniteLights,
			nonFiniteLights == 1 ? "" : "s");
	if (!opt.out.empty())
		std::fprintf(stderr, "  wrote %s (%zu channel%s, 32-bit float, %s)\n", opt.out.c_str(), columns.size(),
			columns.size() == 1 ? "" : "s", opt.volts ? "volts" : "1.0 = 10 V");
	if (!opt.lights.empty())
		std::fprintf(stderr, "  wrote %s\n", opt.lights.c_str());
	if (!opt.panel.empty())
		std::fprintf(stderr, "  wrote %s (%d x %d px at zoom %s)\n", opt.panel.c_str(), width, height,
			shortestDouble(opt.zoom).c_str());
	if (!opt.savePatch.empty())
		std::fprintf(stderr, "  wrote %s\n", opt.savePatch.c_str());
	if (!opt.savePreset.empty())
		std::fprintf(stderr, "  wrote %s\n", presetPath().c_str());
	if (!opt.log.empty())
		std::fprintf(stderr, "  wrote %s (what Csound and the plug-in printed)\n", opt.log.c_str());
}

} // namespace

int runSession(const RunOptions& opt) {
	Run run(opt);
	return run.execute();
}

void addSessionOptions(CLI::App* sub, RunOptions& opt) {
	sub->add_option("target", opt.target, "Plug-in folder or instrument .csd (default: the bundled example)");
	sub->add_option("--slug", opt.slug, "Plug-in slug for an instrument file (default: the file's stem)");
	addModuleOption(sub, opt.module);
	addTimeoutOption(*sub);
}

void addRunCommand(CLI::App& app, int& status) {
	auto opt = std::make_shared<RunOptions>();
	CLI::App* sub = app.add_subcommand("run", "Run an instrument in the headless engine and write what came out");
	addSessionOptions(sub, *opt);
	auto* seconds = sub->add_option("--seconds", opt->seconds, "Length in seconds (default 2)")->check(decimalNumber());
	auto* samples = sub->add_option("--samples", opt->samples, "Length in samples")->check(decimalNumber());
	seconds->excludes(samples);
	sub->add_option("--rate", opt->rate, "Engine sample rate in Hz (default 44100)")->check(decimalNumber());
	sub->add_option("--in", opt->inputs,
		"CV input ID or CHANNEL = const:V | sine:HZ[:AMP] | square:HZ[:AMP] | wav:FILE[:CHANNEL]");
	addScriptOptions(*sub, opt->script, SCRIPT_PARAMS);
	sub->add_option("--midi", opt->midiFiles,
		"Play a Standard MIDI File (format 0 or 1) into the module's MIDI input, from the run's start")
		->check(nonEmptyName());
	sub->add_option("--midi-note", opt->midiNotes,
		"Play NOTE:VEL@START:END into the MIDI input, NOTE a number or a name (C4, F#3), times in seconds");
	sub->add_option("--out", opt->out, "32-bit float WAV, one channel per CV output")->check(nonEmptyName());
	sub->add_flag("--volts", opt->volts, "WAV samples in volts instead of Rack's audio scale (10 V = 1.0)");
	sub->add_option("--lights", opt->lights, "CSV of the lights, one row per control period")->check(nonEmptyName());
	sub->add_option("--panel", opt->panel, "Write the panel as it looks at the end of the run, as RGBA PNG")->check(nonEmptyName());
	addScriptOptions(*sub, opt->script, SCRIPT_MOUSE | SCRIPT_CONTEXT);
	sub->add_option("--seed", opt->seed, "Seed for --randomise, for a repeatable run")->check(decimalNumber());
	sub->add_option("--patch", opt->patch, "Restore parameters from a module object or a patch (.vcv: Rack v1's JSON or Rack 2's archive)")->check(nonEmptyName());
	sub->add_option("--save-patch", opt->savePatch, "Write the module object at the end of the run")->check(nonEmptyName());
	sub->add_flag("--overwrite", opt->overwrite,
		"With --save-patch naming the --patch file: save the whole patch over it, every module it holds");
	sub->add_option("--preset", opt->preset, "Start from a module preset: a .vcvm file, or a factory preset by name")->check(nonEmptyName());
	sub->add_option("--save-preset", opt->savePreset, "Write the module as a preset (.vcvm) at the end of the run")->check(nonEmptyName());
	sub->add_option("--zoom", opt->zoom, "PNG pixels per panel pixel (default 1)")->check(decimalNumber());
	sub->add_flag("--quiet", opt->quiet, "Nothing on standard error but errors: no summary, progress or Csound messages");
	sub->add_option("--log", opt->log, "Write what Csound and the plug-in print to this file")->check(nonEmptyName());
	sub->add_flag("--no-check", opt->noCheck, "Start without printing what quorbel check finds");
	sub->callback([opt, &status]() { status = runSession(*opt); });
}

} // namespace quorbel
