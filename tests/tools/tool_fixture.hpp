#pragma once
// What the tests of the quorbel command share: a fixture that runs it with a
// cache folder of its own, and readers for the WAV files it writes.
#include <gtest/gtest.h>
#include <sndfile.h>

#include "run_tool.hpp"
#include "signal_figures.hpp"
#include "staged_plugin.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace qtest {

namespace fs = std::filesystem;

using Result = qtest::ToolResult;

// Each test gets its own cache folder, so staged instruments never meet.
class Tool : public ::testing::Test {
protected:
	void SetUp() override {
		dir = qtest::makeTempDir("quorbel-tool");
		setenv("XDG_CACHE_HOME", (dir + "/cache").c_str(), 1);
		setenv("QUORBEL", QUORBEL_TOOL, 1);
	}
	void TearDown() override { qtest::removeTree(dir); }

	Result run(const std::vector<std::string>& args) {
		return qtest::runTool(QUORBEL_TOOL, args, dir);
	}

	// A shell script, run in the test's folder; "$QUORBEL" is the command.
	Result shell(const std::string& script) {
		return qtest::runTool("sh", {"-c", "cd '" + dir + "' || exit 99\n" + script}, dir);
	}

	// The names in the test's folder (hidden ones too), but for what the
	// fixture keeps there itself.
	std::vector<std::string> filesInDir() {
		std::vector<std::string> names;
		for (const auto& e : fs::directory_iterator(dir)) {
			const std::string name = e.path().filename().string();
			if (name != "cache" && name != "stderr.txt")
				names.push_back(name);
		}
		std::sort(names.begin(), names.end());
		return names;
	}

	std::string instrument(const std::string& name, const std::string& text) {
		const std::string path = dir + "/" + name;
		qtest::writeFile(path, text);
		return path;
	}

	// The plug-in folders staged for instruments named `slug`: each source
	// file gets plugins/<slug>-<hash>/<slug>/.
	std::vector<fs::path> stagedFolders(const std::string& slug) {
		std::vector<fs::path> found;
		std::error_code ec;
		for (const auto& e : fs::directory_iterator(dir + "/cache/quorbel/plugins", ec)) {
			const std::string name = e.path().filename().string();
			if (name.rfind(slug + "-", 0) == 0 && fs::is_directory(e.path() / slug))
				found.push_back(e.path() / slug);
		}
		return found;
	}

	std::string dir;
};

// A knob sets the pitch of a sine; a second output gives a fixed 2 V level;
// the light shows the knob.
inline const std::string kSine = qtest::csd(
	"form size(120, 380)\n"
	"rslider bounds(10, 10, 60, 60), channel(\"freq\"), range(20, 2000, 441, 1, 1)\n"
	"light bounds(10, 80, 20, 20), channel(\"seen\")\n"
	"cvoutput bounds(10, 300, 24, 24), channel(\"out\")\n"
	"cvoutput bounds(60, 300, 24, 24), channel(\"level\")\n",
	"sr = 44100\nksmps = 10\nnchnls = 1\n0dbfs = 1\n"
	"instr 1\nkf chnget \"freq\"\na1 poscil 5, kf\nchnset a1, \"out\"\nchnset a(2), \"level\"\n"
	"chnset kf, \"seen\"\nendin\n",
	"i 1 0 z");

struct Wav {
	int rate = 0, channels = 0;
	std::vector<float> samples;  // interleaved
	float at(size_t frame, int channel) const { return samples[frame * channels + channel]; }
	size_t frames() const { return channels ? samples.size() / channels : 0; }
};

inline bool readWav(const std::string& path, Wav& wav) {
	SF_INFO info = {};
	SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
	if (!f)
		return false;
	wav.rate = info.samplerate;
	wav.channels = info.channels;
	wav.samples.resize((size_t)info.frames * info.channels);
	sf_readf_float(f, wav.samples.data(), info.frames);
	EXPECT_EQ(info.format, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
	sf_close(f);
	return true;
}

inline double frequency(const Wav& wav, int channel, size_t from, size_t to) {
	return qtest::risingCrossingFrequency(wav.samples, wav.channels, channel, from, to, wav.rate);
}

inline float peak(const Wav& wav, int channel, size_t from, size_t to) {
	float p = 0;
	for (size_t i = from; i < to; i++)
		p = std::max(p, std::fabs(wav.at(i, channel)));
	return p;
}

} // namespace qtest
