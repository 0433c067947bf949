// The run loop's own cost a sample, in instructions, beside the engine's
// step and the module's process: `quorbel run` under callgrind, a short and
// a long run of each shape, so that the start-up and the end fall out of the
// difference. Instruction counts do not drift with the machine's load, so
// one run of each is enough. The loop's own cost is what callgrind counts
// in Run::play and what it inlined, apart from the functions it calls: the
// engine's step (and the module's process in it), the --in signals' making
// of their samples (another module's work in a rack) and libsndfile's
// writing of the WAV, which Csound writing the same file pays too.
//   build/bench/bench_run_loop        (needs valgrind)
#include "staged_plugin.hpp"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr double kGoal = 10.0;  // instructions a sample of the loop's own

std::string quoted(const std::string& s) {
	std::string q = "'";
	for (char c : s)
		q += c == '\'' ? std::string("'\\''") : std::string(1, c);
	return q + "'";
}

// Inclusive instructions of a run, by what callgrind_annotate names: the
// whole program and the functions the figures take apart.
struct Counts {
	double total = 0, loop = 0, step = 0, writing = 0, signals = 0;
};

double countOn(const std::string& line) {
	std::string digits;
	for (char c : line) {
		if (c >= '0' && c <= '9')
			digits += c;
		else if (c != ',' && c != ' ' && !digits.empty())
			break;
	}
	return digits.empty() ? 0 : std::atof(digits.c_str());
}

bool countRun(const std::string& dir, const std::vector<std::string>& args, Counts& counts) {
	const std::string out = dir + "/callgrind.out";
	std::string command = "valgrind --tool=callgrind --callgrind-out-file=" + quoted(out) + " " + quoted(QUORBEL_TOOL);
	for (const std::string& a : args)
		command += " " + quoted(a);
	if (std::system((command + " >/dev/null 2>&1").c_str()) != 0)
		return false;
	// The list of functions alone, with their own counts (`inclusive`
	// false) or with all they call. A function whose code comes from several
	// files (what headers inlined into it) is listed once per file, even per
	// spelling of a file's name; its own counts add up, but what it calls
	// would be counted in more than one of them, so all it calls is taken
	// from its largest entry.
	std::map<std::string, double> own, all;
	for (const bool inclusive : {false, true}) {
		const std::string annotate = std::string("callgrind_annotate --threshold=100 --auto=no --inclusive=") +
			(inclusive ? "yes " : "no ") + quoted(out) + " 2>/dev/null";
		FILE* list = popen(annotate.c_str(), "r");
		if (!list)
			return false;
		char buf[8192];
		while (std::fgets(buf, sizeof buf, list)) {
			const std::string l = buf;
			const size_t percent = l.find("%)  ");
			if (percent == std::string::npos)
				continue;
			if (l.find("PROGRAM TOTALS") != std::string::npos) {
				counts.total = countOn(l);
				continue;
			}
			const size_t colon = l.find(':', percent + 4);
			if (colon == std::string::npos)
				continue;
			std::string function = l.substr(colon + 1);
			function = function.substr(0, std::min(function.find(" ["), function.find('\n')));
			if (inclusive)
				all[function] = std::max(all[function], countOn(l));
			else
				own[function] += countOn(l);
		}
		pclose(list);
	}
	// The loop and what it inlined, if the compiler kept any of it apart.
	for (const auto& kv : own) {
		const std::string& f = kv.first;
		if (f.find("(anonymous namespace)::Run::play") != std::string::npos ||
			f.find("(anonymous namespace)::Run::stepSamples") != std::string::npos ||
			f.find("(anonymous namespace)::Run::playBlock") != std::string::npos ||
			f.find("(anonymous namespace)::Levels::") != std::string::npos)
			counts.loop += kv.second;
		if (f == "rack::engine::Engine::step()")
			counts.step += kv.second;
	}
	counts.writing = all["sf_writef_float"];
	for (const auto& kv : all) {
		const std::string& f = kv.first;
		if (f.size() > 32 && f.compare(f.size() - 32, 32, "Signal::fill(long, float*, long)") == 0)
			counts.signals += kv.second;
	}
	std::remove(out.c_str());
	return counts.total > 0 && counts.loop > 0 && counts.step > 0;
}

struct Shape {
	const char* name;
	std::string instrument;
	std::vector<std::string> inputs;  // --in arguments
};

std::string instrumentWith(int inputs, int outputs) {
	std::string description = "form size(200, 380)\n", orchestra = "sr = 44100\nksmps = 32\nnchnls = 1\n0dbfs = 1\n";
	orchestra += "instr 1\n";
	for (int i = 0; i < inputs; i++) {
		description += "cvinput bounds(" + std::to_string(10 + 30 * i) + ", 250, 24, 24), channel(\"in" +
			std::to_string(i) + "\")\n";
		orchestra += "a" + std::to_string(i) + " chnget \"in" + std::to_string(i) + "\"\n";
	}
	for (int o = 0; o < outputs; o++) {
		description += "cvoutput bounds(" + std::to_string(10 + 30 * o) + ", 300, 24, 24), channel(\"out" +
			std::to_string(o) + "\")\n";
		orchestra += "chnset " + (inputs > 0 ? "a" + std::to_string(o % inputs) : std::string("a(0)")) + ", \"out" +
			std::to_string(o) + "\"\n";
	}
	return qtest::csd(description, orchestra + "endin\n", "i 1 0 z");
}

} // namespace

int main() {
	if (std::system("valgrind --version >/dev/null 2>&1") != 0 ||
		std::system("command -v callgrind_annotate >/dev/null 2>&1") != 0) {
		std::fprintf(stderr, "valgrind (with callgrind_annotate) is not installed: scripts/install-deps.sh "
							 "valgrind installs it\n");
		return 2;
	}
	const std::string dir = qtest::makeTempDir("quorbel-bench-run-loop");
	setenv("XDG_CACHE_HOME", (dir + "/cache").c_str(), 1);
	const std::vector<Shape> shapes = {
		{"1 out, no inputs", instrumentWith(0, 1), {}},
		{"1 in, 1 out", instrumentWith(1, 1), {"in0=sine:220"}},
		{"1 in, 2 out", instrumentWith(1, 2), {"in0=sine:220"}},
		{"2 in, 3 out", instrumentWith(2, 3), {"in0=sine:220", "in1=square:50"}},
	};
	const long shortRun = 44100, longRun = 4 * 44100;
	std::printf("quorbel run F --samples N --out x.wav --no-check under callgrind: instructions a sample, from the\n"
				"difference of a %ld- and a %ld-sample run (repeatable: counts, not times)\n\n",
		shortRun, longRun);
	std::printf("%-18s %8s %8s %8s %8s %8s %8s  %s\n", "shape", "loop", "engine", "module", "signals", "wav",
		"whole", "goal (loop)");
	bool failed = false;
	for (const Shape& s : shapes) {
		const std::string file = dir + "/Loop.csd";
		qtest::writeFile(file, s.instrument);
		Counts counts[2];
		for (int k = 0; k < 2 && !failed; k++) {
			std::vector<std::string> args = {"run", file, "--samples", std::to_string(k ? longRun : shortRun), "--out",
				dir + "/x.wav", "--no-check"};
			for (const std::string& in : s.inputs) {
				args.push_back("--in");
				args.push_back(in);
			}
			failed = !countRun(dir, args, counts[k]);
		}
		if (failed) {
			std::fprintf(stderr, "%s: the run under callgrind failed\n", s.name);
			break;
		}
		const double n = (double)(longRun - shortRun);
		auto perSample = [&](double Counts::*c) { return (counts[1].*c - counts[0].*c) / n; };
		const double whole = perSample(&Counts::total), loop = perSample(&Counts::loop),
					 engine = perSample(&Counts::step), writing = perSample(&Counts::writing),
					 signals = perSample(&Counts::signals);
		const double module = whole - loop - engine - writing - signals;
		std::printf("%-18s %8.1f %8.1f %8.1f %8.1f %8.1f %8.1f  %.0f %s\n", s.name, loop, engine, module, signals,
			writing, whole, kGoal, loop <= kGoal ? "met" : "missed");
	}
	qtest::removeTree(dir);
	if (failed)
		return 1;
	std::printf("\nloop: the run loop's own instructions (the engine's steps called, inputs set, outputs copied and\n"
				"scaled, levels, blocks); engine: Engine::step's own; module: the module's process with Csound's\n"
				"control periods, and all else a sample costs; signals: the --in sources making their samples;\n"
				"wav: libsndfile's writing (its PEAK chunk's scan, which Csound writing the same file pays too);\n"
				"whole: all of it.\n");
	return 0;
}
