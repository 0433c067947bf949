// Heap allocations while the module runs; many modules at once; the
// examples' real-time factors. What the module costs beside Csound alone is
// limit_bench's.
#include <QuorbelRackModule.hpp>

#include "bench_util.hpp"
#include "staged_plugin.hpp"

#include <csound/csound.h>
#include <malloc.h>

#include <atomic>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fstream>

// Every heap allocation in the process is counted while `counting` is set,
// Csound's and the C library's included.
extern "C" void* __libc_malloc(size_t);
extern "C" void* __libc_calloc(size_t, size_t);
extern "C" void* __libc_realloc(void*, size_t);
extern "C" void* __libc_memalign(size_t, size_t);
// Both atomics are constant-initialised, so they are ready even for allocations made before main
// runs. They are atomic because malloc may be entered from any thread.
static std::atomic<bool> counting{false};
static std::atomic<long> allocations{0};
// This definition takes the place of the C library's malloc for the whole process. It forwards to
// __libc_malloc because calling malloc here would recurse. free needs no counterpart, since each
// block still comes from the C library's own allocator.
extern "C" void* malloc(size_t n) {
	if (counting.load(std::memory_order_relaxed))
		allocations++;
	return __libc_malloc(n);
}
extern "C" void* calloc(size_t a, size_t b) {
	if (counting.load(std::memory_order_relaxed))
		allocations++;
	return __libc_calloc(a, b);
}
extern "C" void* realloc(void* p, size_t n) {
	if (counting.load(std::memory_order_relaxed))
		allocations++;
	return __libc_realloc(p, n);
}
extern "C" void* memalign(size_t a, size_t n) {
	if (counting.load(std::memory_order_relaxed))
		allocations++;
	return __libc_memalign(a, n);
}
// Unlike memalign, this reports failure through its return value, with 0 for success, and hands
// the block back through `out`.
extern "C" int posix_memalign(void** out, size_t a, size_t n) {
	if (counting.load(std::memory_order_relaxed))
		allocations++;
	*out = __libc_memalign(a, n);
	return *out ? 0 : 12;
}
extern "C" void* aligned_alloc(size_t a, size_t n) {
	if (counting.load(std::memory_order_relaxed))
		allocations++;
	return __libc_memalign(a, n);
}

namespace {

const int kRate = 44100;

// Gives every knob work to do: k0 to k4 shape the two outputs, k5 to k7 drive the two lights. A
// control pass therefore has both values to read and values to write back.
std::string instrument(int ksmps) {
	std::string d;
	d += "cvinput channel(\"in1\")\ncvinput channel(\"in2\")\ncvoutput channel(\"out1\")\ncvoutput channel(\"out2\")\n";
	for (int i = 0; i < 8; i++)
		d += "rslider channel(\"p" + std::to_string(i) + "\"), range(0, 1, 0.5)\n";
	d += "light channel(\"l1\")\nlight channel(\"l2\")\n";
	std::string o = "sr = 44100\nksmps = " + std::to_string(ksmps) + "\nnchnls = 1\n0dbfs = 1\n"
		"instr 1\na1 chnget \"in1\"\na2 chnget \"in2\"\n";
	for (int i = 0; i < 8; i++)
		o += "k" + std::to_string(i) + " chnget \"p" + std::to_string(i) + "\"\n";
	o += "asin poscil 0.5 + k0, 220 + 100 * k1\n"
		 "chnset a1 * k2 + asin, \"out1\"\nchnset a2 * k3 - asin * k4, \"out2\"\n"
		 "chnset k5 + k6, \"l1\"\nchnset k7, \"l2\"\nendin\n";
	return qtest::csd(d, o, "i 1 0 z");
}

void quiet(CSOUND*, int, const char*, va_list) {}

// Plays `samples` samples, one process call each. The module must have at least two inputs, as
// both are set by index before every call.
void runModule(QuorbelRackModule& m, long samples) {
	rack::engine::Module::ProcessArgs args;
	args.sampleRate = kRate;
	args.sampleTime = 1.f / kRate;
	for (long n = 0; n < samples; n++) {
		m.inputs[0].setVoltage(1.f);
		m.inputs[1].setVoltage(-1.f);
		m.process(args);
	}
}

// Returns -1 when no VmRSS line is found. atol skips the blanks after the six-character label and
// stops at the unit.
long residentKiB() {
	std::ifstream status("/proc/self/status");
	std::string line;
	while (std::getline(status, line))
		if (line.compare(0, 6, "VmRSS:") == 0)
			return std::atol(line.c_str() + 6);
	return -1;
}

} // namespace

int main() {
	csoundInitialize(CSOUNDINIT_NO_SIGNAL_HANDLER | CSOUNDINIT_NO_ATEXIT);
	csoundSetDefaultMessageCallback(quiet);
	const long samples = 10L * kRate;

	{
		// `m` is declared after `staged`, so it is destroyed first, while the staged plug-in still
		// exists.
		qtest::StagedPlugin staged("Bench", instrument(32));
		staged.load();
		auto m = staged.createModule();
		runModule(*m, kRate);  // start-up done
		rack::engine::Module::ProcessArgs args;
		args.sampleRate = kRate;
		args.sampleTime = 1.f / kRate;
		long bridge = 0, pass = 0, passCalls = 0;
		for (long n = 0; n < samples; n++) {
			// Read before the call, because process itself moves sampleIndex on. An index equal to
			// ksmps means the period is used up and this call performs the next one, about 441000
			// / 32 = 13781 times in the run.
			const bool runsPass = m->sampleIndex == m->ksmps;
			allocations = 0;
			// Set last and cleared straight after process, so the loop's own work stays out of the
			// count.
			counting = true;
			m->process(args);
			counting = false;
			(runsPass ? pass : bridge) += allocations;
			passCalls += runsPass;
		}
		std::printf("Heap allocations over 10 s at ksmps 32, after start-up:\n");
		std::printf("  calls without a performance pass: %ld allocations in %ld calls\n", bridge, samples - passCalls);
		std::printf("  calls with a performance pass:    %ld allocations in %ld passes\n", pass, passCalls);
	}

	{
		const int count = 64;
		qtest::StagedPlugin staged("Many", instrument(32));
		staged.load();
		long rss0 = residentKiB(), rss1 = 0;
		double first = 0, last = 0;
		for (int cycle = 0; cycle < 3; cycle++) {
			// With one run the median is that run's time. The vector lives inside the lambda, so
			// destroying the modules is timed too, and the memory reading below comes after they
			// are gone.
			auto t = qbench::medianSeconds(1, [&] {
				std::vector<std::unique_ptr<QuorbelRackModule>> modules;
				for (int i = 0; i < count; i++)
					modules.push_back(staged.createModule());
				// A separate loop, so that all 64 modules are alive before the first one runs.
				for (auto& m : modules)
					runModule(*m, kRate / 10);
			});
			if (cycle == 0) {
				first = t;
				rss1 = residentKiB();
			}
			last = t;
		}
		long rss3 = residentKiB();
		std::printf("\n%d modules created, run 0.1 s each and destroyed, three times:\n", count);
		std::printf("  third cycle / first cycle time: %.3f\n", last / first);
		// With 100000 KiB before, 150000 after the first cycle and 151000 after the third, the
		// growth is 1000 / 50000 = 0.020. If the first cycle adds nothing, 0 is printed instead of
		// dividing by zero.
		std::printf("  resident memory: %ld KiB before, %ld after the first cycle, %ld after the third "
					"(growth after the first: %.3f of the first cycle's)\n",
			rss0, rss1, rss3, rss1 > rss0 ? (double)(rss3 - rss1) / (rss1 - rss0) : 0.0);
	}

	std::printf("\nReal-time factor of the examples (seconds of sound per second of processing):\n");
	for (const char* name : {"Voice", "Echo"}) {
		const std::string text = qtest::readFile(std::string(QUORBEL_EXAMPLES) + "/" + name + "/" + name + ".csd");
		qtest::StagedPlugin staged(name, text);
		if (!staged.load())
			continue;
		auto m = staged.createModule();
		double t = qbench::medianSeconds(3, [&] { runModule(*m, samples); });
		// The 10.0 is the length of `samples` in seconds and must change with it: a median of 0.05
		// s gives a factor of 200.
		std::printf("  %-6s %.1f\n", name, 10.0 / t);
	}
	return 0;
}
