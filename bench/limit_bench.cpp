// One module in the engine against a bare Csound instance of the same
// orchestra in the same process, which only calls PerformKsmps: Csound alone
// is the limit of this job, so the ratio is what the rack costs on top of it.
// Rounds alternate which of the two goes first; each figure is the median of
// the rounds' own ratios, so the machine's drift reaches both alike.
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
#include <regex>

namespace {

const float kRate = 44100.f;
const long kSamples = 2L * 44100;
const int kRounds = 11;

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

struct BareCsound {
	CSOUND* csound;
	int ksmps = 0;
	bool ok;
	explicit BareCsound(const std::string& path) : csound(csoundCreate(nullptr)) {
		csoundSetMessageCallback(csound, quiet);
		ok = QuorbelCsoundSetup::compile(csound, path, kRate) == 0;
		if (ok)
			ksmps = csoundGetKsmps(csound);
	}
	~BareCsound() { csoundDestroy(csound); }
	void run(long samples) {
		for (long n = 0; n < samples; n += ksmps)
			csoundPerformKsmps(csound);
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
	void run(long samples) {
		for (long n = 0; n < samples; n++)
			engine.step();
	}
};

double seconds(const std::function<void()>& f) {
	auto a = std::chrono::steady_clock::now();
	f();
	return std::chrono::duration<double>(std::chrono::steady_clock::now() - a).count();
}

struct Figures {
	double bare;   // median seconds, Csound alone
	double rack;   // median seconds, the module in the engine
	double ratio;  // median of the rounds' ratios
	int controls;  // the knobs and lights the control pass walks
};

// Times `kSamples` of the instrument both ways; false when it does not compile.
bool measure(const std::string& name, const std::string& text, Figures& f) {
	qtest::StagedPlugin staged(name, text);
	Rack rack;
	std::unique_ptr<QuorbelRackModule> module;
	std::unique_ptr<BareCsound> bare;
	{
		Hush hush;
		if (!staged.load())
			return false;
		module = staged.createModule();
		bare.reset(new BareCsound(staged.folder + "/" + name + ".csd"));
		if (module->csoundStatus != 0 || !bare->ok)
			return false;
		// Csound alone hears the controls' values once, as a host that sets
		// them and leaves them would: an orchestra's work can depend on them
		// (a filter at 0 Hz costs less than one at 1800).
		for (const QuorbelControl& c : module->controls) {
			if (c.isParameter || c.isLight)
				csoundSetControlChannel(bare->csound, c.channel.c_str(), (MYFLT)c.value);
		}
		f.controls = (int)module->controlChannels.size();
		rack.engine.addModule(module.get());
		// Both play in their first second untimed: Csound allocates then.
		rack.run((long)kRate);
		bare->run((long)kRate);
	}
	std::vector<double> tb, tr, ratios;
	for (int r = 0; r < kRounds; r++) {
		double b, m;
		if (r % 2 == 0) {
			b = seconds([&] { bare->run(kSamples); });
			m = seconds([&] { rack.run(kSamples); });
		}
		else {
			m = seconds([&] { rack.run(kSamples); });
			b = seconds([&] { bare->run(kSamples); });
		}
		tb.push_back(b);
		tr.push_back(m);
		ratios.push_back(m / b);
	}
	rack.engine.removeModule(module.get());
	{
		Hush hush;
		module.reset();
		bare.reset();
	}
	f.bare = qbench::median(tb);
	f.rack = qbench::median(tr);
	f.ratio = qbench::median(ratios);
	return true;
}

void printRow(const std::string& orchestra, int ksmps, int controls, const Figures& f, double goal) {
	char goalText[32] = "-";
	if (goal > 0)
		std::snprintf(goalText, sizeof(goalText), "%.2f %s", goal, f.ratio <= goal ? "met" : "missed");
	std::printf("%-8s %6d %9d %14.1f %12.1f %8.3f %14.1f   %s\n", orchestra.c_str(), ksmps, controls, f.bare * 1e3,
		f.rack * 1e3, f.ratio, (f.rack - f.bare) / kSamples * 1e9, goalText);
	std::fflush(stdout);
}

} // namespace

// An argument names the one orchestra to time (Empty, Voice, Echo, Heavy or
// Knobs), for a profiler.
int main(int argc, char** argv) {
	const std::string only = argc > 1 ? argv[1] : "";
	csoundInitialize(CSOUNDINIT_NO_SIGNAL_HANDLER | CSOUNDINIT_NO_ATEXIT);
	csoundSetDefaultMessageCallback(quiet);

	std::printf("One module in the engine against Csound alone running the same orchestra (PerformKsmps only),\n"
				"%.0f s of samples at %.0f Hz a round, %d rounds, which goes first alternating.\n"
				"ratio: median of the rounds' time ratios; extra: the module's time beyond Csound's per sample.\n"
				"Goals apply where given: the examples and the empty orchestra at their own ksmps, 1000 knobs at "
				"ksmps 1.\n\n",
		(double)kSamples / kRate, (double)kRate, kRounds);
	std::printf("%-8s %6s %9s %14s %12s %8s %14s   %s\n", "orch", "ksmps", "controls", "Csound (ms)", "module (ms)",
		"ratio", "extra ns/smp", "goal");

	struct Orchestra {
		const char* name;
		std::string file;
		int ownKsmps;
		double goal;
	};
	const std::vector<Orchestra> orchestras = {
		{"Empty", QUORBEL_BENCH_INSTRUMENTS "/Empty.csd", 32, 1.30},
		{"Voice", QUORBEL_EXAMPLES "/Voice/Voice.csd", 32, 1.03},
		{"Echo", QUORBEL_EXAMPLES "/Echo/Echo.csd", 16, 1.10},
		{"Heavy", QUORBEL_BENCH_INSTRUMENTS "/Heavy.csd", 32, 0},
	};
	for (const Orchestra& o : orchestras) {
		if (!only.empty() && only != o.name)
			continue;
		const std::string text = qtest::readFile(o.file);
		for (int ksmps : {1, 16, 32, 128}) {
			Figures f;
			if (!measure(o.name, withKsmps(text, ksmps), f)) {
				std::fprintf(stderr, "%s at ksmps %d does not compile\n", o.file.c_str(), ksmps);
				return 1;
			}
			printRow(o.name, ksmps, f.controls, f, ksmps == o.ownKsmps ? o.goal : 0);
		}
	}
	std::printf("\n");
	for (int count : {10, 100, 1000}) {
		if (!only.empty() && only != "Knobs")
			break;
		for (int ksmps : {1, 16, 32, 128}) {
			Figures f;
			if (!measure("Knobs", knobs(count, ksmps), f)) {
				std::fprintf(stderr, "the %d-knob orchestra does not compile\n", count);
				return 1;
			}
			printRow("Knobs", ksmps, count, f, count == 1000 && ksmps == 1 ? 1.5 : 0);
		}
	}
	return 0;
}
