// The module's per-sample bridge against a raw loop that drives the same
// orchestra directly; heap allocations while it runs; many modules at once;
// the examples' real-time factors.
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
static std::atomic<bool> counting{false};
static std::atomic<long> allocations{0};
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

// What the module does, written out by hand against a Csound of its own.
struct RawLoop {
	Csound csound;
	MYFLT* in[2] = {nullptr, nullptr};
	MYFLT* out[2] = {nullptr, nullptr};
	int ksmps = 0;
	double zero = 1;
	float params[8];
	float lights[2];
	const char* paramNames[8] = {"p0", "p1", "p2", "p3", "p4", "p5", "p6", "p7"};
	bool ok = false;

	explicit RawLoop(const std::string& path) {
		csound.SetMessageCallback(quiet);
		csound.SetOption((char*)"-n");
		csound.SetOption((char*)"-d");
		csound.SetHostImplementedAudioIO(1, 0);
		if (csound.Compile(path.c_str()) != 0)
			return;
		ksmps = csound.GetKsmps();
		const char* ins[2] = {"in1", "in2"};
		const char* outs[2] = {"out1", "out2"};
		for (int i = 0; i < 2; i++) {
			csoundGetChannelPtr(csound.GetCsound(), &in[i], ins[i], CSOUND_AUDIO_CHANNEL | CSOUND_INPUT_CHANNEL);
			csoundGetChannelPtr(csound.GetCsound(), &out[i], outs[i], CSOUND_AUDIO_CHANNEL | CSOUND_OUTPUT_CHANNEL);
		}
		zero = csound.Get0dBFS();
		for (float& p : params)
			p = 0.5f;
		ok = true;
	}
	// One sample's work, folded into whichever loop calls it.
	__attribute__((always_inline)) inline void sample(float* sink) {
		if (index == ksmps) {
			index = 0;
			csound.PerformKsmps();
			for (int i = 0; i < 8; i++)
				csound.SetChannel(paramNames[i], params[i]);
			lights[0] = (float)csound.GetChannel("l1", nullptr);
			lights[1] = (float)csound.GetChannel("l2", nullptr);
		}
		in[0][index] = 1.0;
		in[1][index] = -1.0;
		sink[0] = (float)(out[0][index] / zero);
		sink[1] = (float)(out[1][index] / zero);
		index++;
	}
	// The same work behind a call the compiler cannot fold into its caller's
	// loop, as an engine calls each module.
	__attribute__((noinline)) void step(float* sink) { sample(sink); }
	void run(long samples, float* sink) {
		for (long n = 0; n < samples; n++)
			sample(sink);
	}
	int index = 0;
};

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

	std::printf("Bridge cost: 10 s of engine samples, 2 CV in, 2 CV out, 8 parameters, 2 lights\n");
	std::printf("%8s %14s %14s %8s %16s %8s %14s\n", "ksmps", "process (ms)", "raw loop (ms)", "ratio",
		"raw, a call (ms)", "ratio", "extra ns/sample");
	for (int ksmps : {1, 8, 32, 128}) {
		qtest::StagedPlugin staged("Bench", instrument(ksmps));
		if (!staged.load()) {
			std::fprintf(stderr, "cannot load the bench plug-in\n");
			return 1;
		}
		auto m = staged.createModule();
		RawLoop raw(staged.folder + "/Bench.csd");
		if (!raw.ok || m->csoundStatus != 0) {
			std::fprintf(stderr, "the bench orchestra does not compile\n");
			return 1;
		}
		float sink[2];
		// Warm both up, then alternate so drift hits both alike.
		runModule(*m, kRate);
		raw.run(kRate, sink);
		const std::vector<double> t = qbench::interleavedMedians(7,
			{[&] { raw.run(samples, sink); }, [&] { runModule(*m, samples); },
				[&] {
					for (long n = 0; n < samples; n++)
						raw.step(sink);
				}});
		const double tr = t[0], tm = t[1], tc = t[2];
		std::printf("%8d %14.1f %14.1f %8.3f %16.1f %8.3f %14.1f\n", ksmps, tm * 1e3, tr * 1e3, tm / tr, tc * 1e3,
			tm / tc, (tm - tr) / samples * 1e9);
	}

	{
		qtest::StagedPlugin staged("Bench", instrument(32));
		staged.load();
		auto m = staged.createModule();
		runModule(*m, kRate);  // start-up done
		rack::engine::Module::ProcessArgs args;
		args.sampleRate = kRate;
		args.sampleTime = 1.f / kRate;
		long bridge = 0, pass = 0, passCalls = 0;
		for (long n = 0; n < samples; n++) {
			const bool runsPass = m->sampleIndex == m->ksmps;
			allocations = 0;
			counting = true;
			m->process(args);
			counting = false;
			(runsPass ? pass : bridge) += allocations;
			passCalls += runsPass;
		}
		std::printf("\nHeap allocations over 10 s at ksmps 32, after start-up:\n");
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
			auto t = qbench::medianSeconds(1, [&] {
				std::vector<std::unique_ptr<QuorbelRackModule>> modules;
				for (int i = 0; i < count; i++)
					modules.push_back(staged.createModule());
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
		std::printf("  %-6s %.1f\n", name, 10.0 / t);
	}
	return 0;
}
