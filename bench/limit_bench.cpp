// One module in the engine against two baselines in the same process:
// a bare Csound instance of the same orchestra, which only calls
// PerformKsmps (Csound alone is the limit of this job), and the floor of
// Rack's one-call-per-sample design, a module that only copies its inputs to
// its outputs in the engine beside a bare Csound. The module's ratio to
// Csound is what the rack costs on top of Csound; its ratio to the floor is
// what the module costs beyond what any module in the engine costs.
// Rounds rotate which of the three goes first; each figure is the median
// of the rounds' own ratios, so the machine's drift reaches all alike.
#include <QuorbelCsoundSetup.hpp>
#include <QuorbelRackModule.hpp>

#include "bench_util.hpp"
#include "staged_plugin.hpp"

#include <csound/csound.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <regex>

namespace {

const float kRate = 44100.f;

void quiet(CSOUND*, int, const char*, va_list) {}

// The instrument with its orchestra's ksmps replaced.
std::string withKsmps(const std::string& text, int ksmps) {
	static const std::regex line("^([ \\t]*ksmps[ \\t]*=)[ \\t]*[0-9]+", std::regex::multiline);
	return std::regex_replace(text, line, "$1 " + std::to_string(ksmps));
}

// `count` knobs, each read by the orchestra every control period.
std::string knobs(int count, int ksmps) {
	std::string d = "cvoutput channel(\"out\")\n";
	std::string o = "sr = 44100\nksmps = " + std::to_string(ksmps) + "\nnchnls = 1\n0dbfs = 1\ninstr 1\nksum = 0\n";
	for (int i = 0; i < count; i++) {
		const std::string k = std::to_string(i);
		d += "rslider channel(\"p" + k + "\"), range(0, 1, 0.5)\n";
		o += "k" + k + " chnget \"p" + k + "\"\nksum = ksum + k" + k + "\n";
	}
	o += "aout oscili 0.1, 100 + ksum\nchnset aout, \"out\"\nendin\n";
	return qtest::csd(d, o, "i 1 0 z");
}

// Standard output goes nowhere while it lives: Csound's start-up lines
// would bury the table.
struct Hush {
	int saved;
	Hush() {
		std::fflush(stdout);
		saved = dup(1);
		const int null = open("/dev/null", O_WRONLY);
		dup2(null, 1);
		close(null);
	}
	~Hush() {
		std::fflush(stdout);
		dup2(saved, 1);
		close(saved);
	}
};

// Csound alone. Its input channels, if any, get the samples the module's
// jacks give the module's Csound, once a period, as a host that hands
// Csound whole periods would.
struct BareCsound {
	struct Feed {
		MYFLT* buffer;
		float value;
		bool audio;
	};
	CSOUND* csound;
	int ksmps = 0;
	bool ok;
	std::vector<Feed> feeds;
	explicit BareCsound(const std::string& path) : csound(csoundCreate(nullptr)) {
		csoundSetMessageCallback(csound, quiet);
		ok = QuorbelCsoundSetup::compile(csound, path, kRate) == 0;
		if (ok)
			ksmps = csoundGetKsmps(csound);
	}
	~BareCsound() { csoundDestroy(csound); }
	void feed(const std::string& channel, float value, bool audio) {
		MYFLT* p = nullptr;
		const int type = (audio ? CSOUND_AUDIO_CHANNEL : CSOUND_CONTROL_CHANNEL) | CSOUND_INPUT_CHANNEL;
		if (csoundGetChannelPtr(csound, &p, channel.c_str(), type) == 0 && p)
			feeds.push_back({p, value, audio});
	}
	void period() {
		for (const Feed& f : feeds) {
			if (!f.audio) {
				*f.buffer = f.value;
				continue;
			}
			for (int k = 0; k < ksmps; k++)
				f.buffer[k] = f.value;
		}
		csoundPerformKsmps(csound);
	}
};

// The floor: copies each input's channels to the output of its number.
struct CopyModule : rack::engine::Module {
	CopyModule(int numInputs, int numOutputs) { config(0, numInputs, numOutputs, 0); }
	void process(const ProcessArgs&) override {
		const size_t n = std::min(inputs.size(), outputs.size());
		for (size_t i = 0; i < n; i++) {
			const int channels = inputs[i].getChannels();
			if (channels <= 1) {
				outputs[i].setVoltage(inputs[i].getVoltage());
				continue;
			}
			outputs[i].setChannels(channels);
			for (int c = 0; c < channels; c++)
				outputs[i].setVoltage(inputs[i].getVoltage(c), c);
		}
	}
};

// Rack's context with an engine, so the module compiles at its rate.
struct Rack {
	rack::engine::Engine engine;
	rack::App app;
	Rack() {
		engine.setSampleRate(kRate);
		app.engine = &engine;
		rack::appSet(&app);
	}
	~Rack() { rack::appSet(nullptr); }
};

// Each contestant plays its samples in a function of its own, so that a
// profiler gives each its own line (bench/README.md: instructions a sample).
__attribute__((noinline)) void playBare(BareCsound& bare, long samples) {
	for (long n = 0; n < samples; n += bare.ksmps)
		bare.period();
}

__attribute__((noinline)) void playFloor(rack::engine::Engine& engine, BareCsound& bare, long samples) {
	for (long n = 0; n < samples; n += bare.ksmps) {
		for (int k = 0; k < bare.ksmps; k++)
			engine.step();
		bare.period();
	}
}

__attribute__((noinline)) void playModule(rack::engine::Engine& engine, long samples) {
	for (long n = 0; n < samples; n++)
		engine.step();
}

double seconds(const std::function<void()>& f) {
	auto a = std::chrono::steady_clock::now();
	f();
	return std::chrono::duration<double>(std::chrono::steady_clock::now() - a).count();
}

struct Figures {
	double bare;         // median seconds, Csound alone
	double rack;         // median seconds, the module in the engine
	double ratio;        // median of the rounds' module / Csound
	double floor;        // median of the rounds' floor / Csound
	double aboveFloor;   // median of the rounds' module / floor
	int controls;        // the knobs and lights the control pass walks
};

struct Plan {
	long samples = 2L * 44100;
	int rounds = 11;
	// A cable of this many channels, each at its own voltage, into every
	// input (and the gates' at 10 V); 0 leaves the inputs unpatched.
	int voices = 0;
};

// The module's jacks and the bare Csound's channels given the same
// voltages: a cable of `voices` channels into each input.
void patchInputs(QuorbelRackModule& module, BareCsound& bare, BareCsound& floorCsound, int voices) {
	for (size_t i = 0; i < module.cvInputs.size(); i++) {
		const std::string& name = module.cvInputs[i].channel;
		rack::engine::Input& port = module.inputs[i];
		port.channels = (uint8_t)voices;
		for (int c = 0; c < voices; c++)
			port.voltages[c] = name == "gate" ? 10.f : (float)c / 12.f;
		for (BareCsound* b : {&bare, &floorCsound}) {
			b->feed(name, port.voltages[0], true);
			for (int c = 1; c <= QuorbelJackVoices::MAX_VOICES; c++) {
				if (module.jacks.inputVoices[i].declares(c))
					b->feed(QuorbelJackVoices::voiceChannel(name, c), c <= voices ? port.voltages[c - 1] : 0.f, true);
			}
			if (module.jacks.inputVoices[i].countChannel)
				b->feed(QuorbelJackVoices::countChannelOf(name), (float)voices, false);
		}
	}
}

// Csound alone hears the values the module's control pass writes, once, as
// a host that sets them and leaves them would: an orchestra's work can
// depend on them (a filter at 0 Hz costs less than one at 1800).
void setControls(const QuorbelRackModule& module, BareCsound& bare) {
	for (size_t i = 0; i < module.controls.size(); i++) {
		const QuorbelControl& c = module.controls[i];
		const int paramId = module.hostIds[i].paramId;
		if (c.isParameter || c.isLight)
			csoundSetControlChannel(bare.csound, c.channel.c_str(),
				paramId >= 0 ? (MYFLT)const_cast<QuorbelRackModule&>(module).params[paramId].getValue() : (MYFLT)c.value);
	}
}

// Times the instrument the three ways; false when it does not compile.
bool measure(const std::string& name, const std::string& text, const Plan& plan, Figures& f) {
	qtest::StagedPlugin staged(name, text);
	Rack rack;
	rack::engine::Engine floorEngine;
	floorEngine.setSampleRate(kRate);
	std::unique_ptr<QuorbelRackModule> module;
	std::unique_ptr<BareCsound> bare, floorCsound;
	std::unique_ptr<CopyModule> copy;
	{
		Hush hush;
		if (!staged.load())
			return false;
		module = staged.createModule();
		const std::string path = staged.folder + "/" + name + ".csd";
		bare.reset(new BareCsound(path));
		floorCsound.reset(new BareCsound(path));
		if (module->csoundStatus != 0 || !bare->ok || !floorCsound->ok)
			return false;
		setControls(*module, *bare);
		setControls(*module, *floorCsound);
		if (plan.voices > 0)
			patchInputs(*module, *bare, *floorCsound, plan.voices);
		copy.reset(new CopyModule((int)module->inputs.size(), (int)module->outputs.size()));
		for (size_t i = 0; i < copy->inputs.size(); i++)
			copy->inputs[i] = module->inputs[i];
		f.controls = (int)module->controlChannels.size();
		rack.engine.addModule(module.get());
		floorEngine.addModule(copy.get());
		// All play their first second untimed: Csound allocates then.
		playModule(rack.engine, (long)kRate);
		playBare(*bare, (long)kRate);
		playFloor(floorEngine, *floorCsound, (long)kRate);
	}
	std::vector<double> tb, tr, ratios, floors, aboveFloor;
	for (int r = 0; r < plan.rounds; r++) {
		double b = 0, m = 0, fl = 0;
		const std::function<void()> runs[3] = {[&] { b = seconds([&] { playBare(*bare, plan.samples); }); },
			[&] { m = seconds([&] { playModule(rack.engine, plan.samples); }); },
			[&] { fl = seconds([&] { playFloor(floorEngine, *floorCsound, plan.samples); }); }};
		for (int k = 0; k < 3; k++)
			runs[(r + k) % 3]();
		tb.push_back(b);
		tr.push_back(m);
		ratios.push_back(m / b);
		floors.push_back(fl / b);
		aboveFloor.push_back(m / fl);
	}
	rack.engine.removeModule(module.get());
	floorEngine.removeModule(copy.get());
	{
		Hush hush;
		module.reset();
		bare.reset();
		floorCsound.reset();
	}
	f.bare = qbench::median(tb);
	f.rack = qbench::median(tr);
	f.ratio = qbench::median(ratios);
	f.floor = qbench::median(floors);
	f.aboveFloor = qbench::median(aboveFloor);
	return true;
}

// A goal is held against the floor ("floor") or against Csound alone.
struct Goal {
	double value = 0;
	bool againstFloor = true;
};

void printRow(const std::string& orchestra, int ksmps, int controls, const Figures& f, const Plan& plan, Goal goal) {
	char goalText[64] = "-";
	if (goal.value > 0) {
		const double figure = goal.againstFloor ? f.aboveFloor : f.ratio;
		std::snprintf(goalText, sizeof(goalText), "%.3f <= %.2f x %s: %s", figure, goal.value,
			goal.againstFloor ? "floor" : "Csound", figure <= goal.value ? "met" : "missed");
	}
	std::printf("%-8s %6d %9d %12.1f %12.1f %7.3f %7.3f %8.3f %10.1f   %s\n", orchestra.c_str(), ksmps, controls,
		f.bare * 1e3, f.rack * 1e3, f.ratio, f.floor, f.aboveFloor, (f.rack - f.bare) / plan.samples * 1e9, goalText);
	std::fflush(stdout);
}

struct Orchestra {
	const char* name;
	std::string file;
	int ownKsmps;
	Goal goal;
	int voices;
	bool everyKsmps;
};

// The instrument's text with the files it #includes from its folder in
// place, since it is staged alone.
std::string withIncludes(const std::string& file) {
	std::string text = qtest::readFile(file);
	static const std::regex include("^#include \"([^\"/]+)\"[ \t]*$", std::regex::multiline);
	std::smatch m;
	const std::string folder = file.substr(0, file.rfind('/') + 1);
	while (std::regex_search(text, m, include))
		text = m.prefix().str() + qtest::readFile(folder + m[1].str()) + m.suffix().str();
	return text;
}

bool measureOrchestra(const Orchestra& o, const Plan& base, int onlyKsmps) {
	const std::string text = withIncludes(o.file);
	for (int ksmps : {1, 16, 32, 128}) {
		if ((onlyKsmps > 0 && ksmps != onlyKsmps) || (!o.everyKsmps && ksmps != o.ownKsmps && onlyKsmps <= 0))
			continue;
		Plan plan = base;
		plan.voices = o.voices;
		Figures f;
		if (!measure(o.name, withKsmps(text, ksmps), plan, f)) {
			std::fprintf(stderr, "%s at ksmps %d does not compile\n", o.file.c_str(), ksmps);
			return false;
		}
		printRow(o.name, ksmps, f.controls, f, plan, ksmps == o.ownKsmps ? o.goal : Goal());
	}
	return true;
}

} // namespace

// Arguments, for a profiler: the one orchestra to time (Empty, Voice, Echo,
// Heavy, Poly16 or Knobs), then one ksmps, then the number of rounds.
int main(int argc, char** argv) {
	const std::string only = argc > 1 ? argv[1] : "";
	const int onlyKsmps = argc > 2 ? std::atoi(argv[2]) : 0;
	Plan base;
	if (argc > 3)
		base.rounds = std::max(1, std::atoi(argv[3]));
	csoundInitialize(CSOUNDINIT_NO_SIGNAL_HANDLER | CSOUNDINIT_NO_ATEXIT);
	csoundSetDefaultMessageCallback(quiet);

	std::printf(
		"One module in the engine against Csound alone running the same orchestra (PerformKsmps only) and against\n"
		"the floor: a module that only copies its inputs to its outputs, in the engine, beside a bare Csound.\n"
		"%.0f s of samples at %.0f Hz a round, %d rounds, which goes first rotating.\n"
		"ratio: module / Csound; floor: floor / Csound; /floor: module / floor (each the median of the rounds');\n"
		"extra: the module's time beyond Csound's per sample. Goals at each orchestra's own ksmps: the examples and\n"
		"the empty orchestra against the floor, 16 voices in and out and 1000 knobs against Csound alone (given the\n"
		"same input samples).\n\n",
		(double)base.samples / kRate, (double)kRate, base.rounds);
	std::printf("%-8s %6s %9s %12s %12s %7s %7s %8s %10s   %s\n", "orch", "ksmps", "controls", "Csound (ms)",
		"module (ms)", "ratio", "floor", "/floor", "extra ns", "goal");

	Goal floorGoal;
	floorGoal.value = 1.05;
	Goal polyGoal;
	polyGoal.value = 1.10;
	polyGoal.againstFloor = false;
	const std::vector<Orchestra> orchestras = {
		{"Empty", QUORBEL_BENCH_INSTRUMENTS "/Empty.csd", 32, floorGoal, 0, true},
		{"Voice", QUORBEL_EXAMPLES "/Voice/Voice.csd", 32, floorGoal, 0, true},
		{"Echo", QUORBEL_EXAMPLES "/Echo/Echo.csd", 16, floorGoal, 0, true},
		{"Heavy", QUORBEL_BENCH_INSTRUMENTS "/Heavy.csd", 32, Goal(), 0, true},
		{"Poly16", QUORBEL_EXAMPLES "/Poly/Poly.csd", 32, polyGoal, 16, false},
	};
	for (const Orchestra& o : orchestras) {
		if (!only.empty() && only != o.name)
			continue;
		if (!measureOrchestra(o, base, onlyKsmps))
			return 1;
	}
	std::printf("\n");
	Goal knobGoal;
	knobGoal.value = 1.5;
	knobGoal.againstFloor = false;
	for (int count : {10, 100, 1000}) {
		if (!only.empty() && only != "Knobs")
			break;
		for (int ksmps : {1, 16, 32, 128}) {
			if (onlyKsmps > 0 && ksmps != onlyKsmps)
				continue;
			Figures f;
			if (!measure("Knobs", knobs(count, ksmps), base, f)) {
				std::fprintf(stderr, "the %d-knob orchestra does not compile\n", count);
				return 1;
			}
			printRow("Knobs", ksmps, count, f, base, count == 1000 && ksmps == 1 ? knobGoal : Goal());
		}
	}
	return 0;
}
