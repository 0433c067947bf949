// Files beside the instrument: where relative names resolve, what a packed
// folder carries, and where what the orchestra writes goes.
#include "tool_fixture.hpp"

#include <fstream>

namespace {

using qtest::Result;
using qtest::Wav;
namespace fs = std::filesystem;

class FilesBeside : public qtest::Tool {
protected:
	// A mono float WAV of `seconds` of a constant `level`, at 44100 Hz.
	void writeLevel(const std::string& path, float level, double seconds) {
		fs::create_directories(fs::path(path).parent_path());
		SF_INFO info = {};
		info.samplerate = 44100;
		info.channels = 1;
		info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
		SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
		ASSERT_NE(f, nullptr) << path;
		std::vector<float> samples((size_t)(seconds * 44100), level);
		sf_writef_float(f, samples.data(), (sf_count_t)samples.size());
		sf_close(f);
	}

	// Runs the command with the current folder elsewhere, as from another
	// terminal.
	Result runFrom(const std::string& folder, const std::vector<std::string>& args) {
		fs::create_directories(folder);
		std::string script = "cd '" + folder + "' || exit 99\n\"$QUORBEL\"";
		for (const std::string& a : args)
			script += " '" + a + "'";
		return shell(script);
	}

	std::vector<std::string> namesIn(const std::string& folder) {
		std::vector<std::string> names;
		std::error_code ec;
		for (const auto& e : fs::recursive_directory_iterator(folder, ec))
			names.push_back(fs::relative(e.path(), folder).string());
		std::sort(names.begin(), names.end());
		return names;
	}
};

// Three samples, each read its own way: by soundin, by GEN01 in the score,
// and by a name the orchestra makes as it runs, which only Csound's report
// of what it opened gives. Each reaches a jack at its own level.
const std::string kSamples = qtest::csd(
	"form size(120, 380)\n"
	"cvoutput bounds(10, 300, 24, 24), channel(\"a\")\n"
	"cvoutput bounds(40, 300, 24, 24), channel(\"b\")\n"
	"cvoutput bounds(70, 300, 24, 24), channel(\"c\")\n",
	"sr = 44100\nksmps = 10\nnchnls = 1\n0dbfs = 1\n"
	"instr 1\n"
	"a1 soundin \"samples/hit.wav\"\n"
	"chnset a1, \"a\"\n"
	"a2 loscil 1, 1, 1, 1, 0\n"
	"chnset a2, \"b\"\n"
	"Sname strcat \"made\", \".wav\"\n"
	"a3 diskin2 Sname, 1\n"
	"chnset a3, \"c\"\n"
	"endin\n",
	"f 1 0 0 -1 \"table.wav\" 0 0 0\ni 1 0 z");

TEST_F(FilesBeside, PackedInstrumentCarriesItsSamplesAndPlaysFromAnotherFolder) {
	const std::string src = dir + "/src";
	writeLevel(src + "/samples/hit.wav", 0.25f, 1.0);
	writeLevel(src + "/table.wav", 0.5f, 1.0);
	writeLevel(src + "/made.wav", 0.75f, 1.0);
	writeLevel(src + "/unrelated.wav", 0.1f, 0.1);
	instrument("src/Samples.csd", kSamples);
	const Result packed = run({"pack", src + "/Samples.csd", "--out", dir + "/packs"});
	ASSERT_EQ(packed.exitCode, 0) << packed.err;
	const std::vector<std::string> names = namesIn(dir + "/packs/Samples");
	for (const char* carried : {"samples/hit.wav", "table.wav", "made.wav"})
		EXPECT_NE(std::find(names.begin(), names.end(), carried), names.end()) << carried << " is packed";
	EXPECT_EQ(std::find(names.begin(), names.end(), "unrelated.wav"), names.end()) << "only what the orchestra reads";

	// The source folder is gone: only the packed copies can play.
	fs::remove_all(src);
	const Result played =
		runFrom(dir + "/elsewhere", {"run", dir + "/packs/Samples", "--seconds", "0.2", "--volts", "--out", "x.wav"});
	ASSERT_EQ(played.exitCode, 0) << played.err;
	EXPECT_EQ(played.err.find("cannot open"), std::string::npos) << played.err;
	Wav wav;
	ASSERT_TRUE(qtest::readWav(dir + "/elsewhere/x.wav", wav));
	EXPECT_NEAR(qtest::peak(wav, 0, 100, 4000), 0.25f, 1e-6f) << "soundin";
	EXPECT_NEAR(qtest::peak(wav, 1, 100, 4000), 0.5f, 1e-6f) << "GEN01";
	EXPECT_NEAR(qtest::peak(wav, 2, 100, 4000), 0.75f, 1e-6f) << "a name made as it runs";
}

TEST_F(FilesBeside, RelativeNamesResolveBesideTheInstrumentWhereverTheCommandRuns) {
	writeLevel(dir + "/src/samples/hit.wav", 0.25f, 1.0);
	writeLevel(dir + "/src/table.wav", 0.5f, 1.0);
	writeLevel(dir + "/src/made.wav", 0.75f, 1.0);
	instrument("src/Samples.csd", kSamples);
	const Result r =
		runFrom(dir + "/elsewhere", {"run", dir + "/src/Samples.csd", "--seconds", "0.1", "--volts", "--out", "x.wav"});
	ASSERT_EQ(r.exitCode, 0) << r.err;
	Wav wav;
	ASSERT_TRUE(qtest::readWav(dir + "/elsewhere/x.wav", wav));
	EXPECT_NEAR(qtest::peak(wav, 0, 100, 4000), 0.25f, 1e-6f);
	EXPECT_NEAR(qtest::peak(wav, 1, 100, 4000), 0.5f, 1e-6f);
	EXPECT_NEAR(qtest::peak(wav, 2, 100, 4000), 0.75f, 1e-6f);
}

// fout writes a sound file, dumpk a text file, both by relative names.
const std::string kWriter = qtest::csd("form size(120, 380)\n",
	"sr = 44100\nksmps = 10\nnchnls = 1\n0dbfs = 1\n"
	"instr 1\na1 poscil 0.1, 440\nfout \"written.wav\", 14, a1\nk1 line 0, 1, 1\ndumpk k1, \"dumped.txt\", 8, 0.01\n"
	"endin\n",
	"i 1 0 z");

TEST_F(FilesBeside, TheCheckWritesNothingAndARunWritesSoundFilesBesideTheInstrument) {
	fs::create_directories(dir + "/src");
	instrument("src/Writer.csd", kWriter);
	const std::vector<std::string> before = namesIn(dir + "/src");
	for (const char* command : {"check", "inspect"}) {
		const Result r = runFrom(dir + "/elsewhere", {command, dir + "/src/Writer.csd"});
		EXPECT_EQ(r.exitCode, 0) << command << ": " << r.err;
		EXPECT_EQ(namesIn(dir + "/elsewhere"), std::vector<std::string>()) << command << " wrote where it ran";
		EXPECT_EQ(namesIn(dir + "/src"), before) << command << " wrote beside the instrument";
	}
	const Result r = runFrom(dir + "/elsewhere", {"run", dir + "/src/Writer.csd", "--seconds", "0.2", "--no-check"});
	ASSERT_EQ(r.exitCode, 0) << r.err;
	Wav written;
	ASSERT_TRUE(fs::exists(dir + "/src/written.wav")) << "fout's file goes beside the instrument";
	EXPECT_FALSE(fs::exists(dir + "/elsewhere/written.wav"));
	// Csound opens other written files by their name from the current
	// folder, as csound itself does.
	EXPECT_TRUE(fs::exists(dir + "/elsewhere/dumped.txt"));
}

} // namespace
