// `quorbel run` as a whole process: what a long WAV input costs a short run,
// in peak memory and time, against the same run fed a one-second WAV (and a
// constant, for scale). The input is read as the run goes, so the file's
// length should cost next to nothing.
//   build/bench/bench_run
#include "bench_util.hpp"
#include "staged_plugin.hpp"

#include <sndfile.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Peak resident memory of one run of the command, in kilobytes; -1 when it
// failed.
long runAndMeasure(const std::vector<std::string>& args) {
	const pid_t pid = fork();
	if (pid == 0) {
		std::vector<char*> argv;
		for (const std::string& a : args)
			argv.push_back(const_cast<char*>(a.c_str()));
		argv.push_back(nullptr);
		freopen("/dev/null", "w", stderr);
		freopen("/dev/null", "w", stdout);
		execv(argv[0], argv.data());
		_exit(127);
	}
	int status = 0;
	struct rusage usage = {};
	if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
		return -1;
	return usage.ru_maxrss;
}

bool writeSilence(const std::string& path, double seconds) {
	SF_INFO info = {};
	info.samplerate = 44100;
	info.channels = 1;
	info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
	SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
	if (!f)
		return false;
	std::vector<float> block(44100, 0.f);
	for (long s = 0; s < (long)seconds; s++)
		sf_writef_float(f, block.data(), 44100);
	return sf_close(f) == 0;
}

} // namespace

int main() {
	const std::string dir = qtest::makeTempDir("quorbel-bench-run");
	setenv("XDG_CACHE_HOME", (dir + "/cache").c_str(), 1);
	const std::string instrument = dir + "/Through.csd";
	qtest::writeFile(instrument,
		qtest::csd("cvinput channel(\"in\")\ncvoutput channel(\"out\")\n",
			"sr = 44100\nksmps = 32\nnchnls = 1\n0dbfs = 1\ninstr 1\na1 chnget \"in\"\nchnset a1, \"out\"\nendin\n",
			"i 1 0 z"));
	const std::string wav = dir + "/twenty-minutes.wav", shortWav = dir + "/one-second.wav";
	if (!writeSilence(wav, 20 * 60) || !writeSilence(shortWav, 1)) {
		std::fprintf(stderr, "cannot write the input files in %s\n", dir.c_str());
		return 1;
	}
	// The long file just written is still going to disk; runs timed now
	// would race the writeback.
	sync();
	const std::string out = dir + "/out.wav";
	const std::vector<std::string> constant = {QUORBEL_TOOL, "run", instrument, "--seconds", "0.01", "--in",
		"0=const:1", "--out", out};
	const std::vector<std::string> fromShortWav = {QUORBEL_TOOL, "run", instrument, "--seconds", "0.01", "--in",
		"0=wav:" + shortWav, "--out", out};
	const std::vector<std::string> fromWav = {QUORBEL_TOOL, "run", instrument, "--seconds", "0.01", "--in",
		"0=wav:" + wav, "--out", out};

	long peakConstant = 0, peakShort = 0, peakWav = 0;
	bool failed = false;
	const std::vector<double> t = qbench::interleavedMedians(9, {
		[&] {
			const long kb = runAndMeasure(constant);
			failed = failed || kb < 0;
			peakConstant = std::max(peakConstant, kb);
		},
		[&] {
			const long kb = runAndMeasure(fromShortWav);
			failed = failed || kb < 0;
			peakShort = std::max(peakShort, kb);
		},
		[&] {
			const long kb = runAndMeasure(fromWav);
			failed = failed || kb < 0;
			peakWav = std::max(peakWav, kb);
		},
	});
	qtest::removeTree(dir);
	if (failed) {
		std::fprintf(stderr, "a run failed\n");
		return 1;
	}
	std::printf("0.01 s run fed a 20-minute WAV vs a 1-second WAV (whole process, medians of 9 interleaved rounds)\n");
	std::printf("  peak memory: %.2fx (%ld kB vs %ld kB; goal: 1.05x or less, the file's length costs nothing)\n",
		(double)peakWav / peakShort, peakWav, peakShort);
	std::printf("  time:        %.2fx (%.1f ms vs %.1f ms; goal: 1.05x or less)\n", t[2] / t[1], t[2] * 1e3,
		t[1] * 1e3);
	std::printf("  for scale, fed a constant: %ld kB, %.1f ms\n", peakConstant, t[0] * 1e3);
	return 0;
}
