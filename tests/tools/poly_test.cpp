// Polyphony through the command: voices fed by --in NAME.c, a WAV channel
// for each declared voice, the summary per voice, what inspect says of each
// jack, examples/Poly playing a chord, and non-finite samples mended and
// counted.
#include "tool_fixture.hpp"

#include <jansson.h>

#include <fstream>
#include <sstream>

using namespace qtest;

namespace {

const std::string kHeader = "sr = 44100\nksmps = 16\nnchnls = 1\n0dbfs = 1\n";

std::string declare(const std::string& name, int mode, int voices) {
	std::string d;
	for (int c = 1; c <= voices; c++)
		d += "chn_a \"" + name + "." + std::to_string(c) + "\", " + std::to_string(mode) + "\n";
	return d + "chn_k \"" + name + ".channels\", " + std::to_string(mode) + "\n";
}

// Input voices 1 to 3 come out on a three-voice output, beside a mono
// output; the cable's count shows on a light.
const std::string kThrough = qtest::csd(
	"cvinput bounds(10, 300, 24, 24), channel(\"in\")\n"
	"cvoutput bounds(40, 300, 24, 24), channel(\"mono\")\n"
	"cvoutput bounds(70, 300, 24, 24), channel(\"out\")\n"
	"light bounds(10, 10, 20, 20), channel(\"count\")\n",
	kHeader + declare("in", 1, 3) + declare("out", 2, 3) +
		"instr 1\nkn chnget \"in.channels\"\nchnset kn, \"count\"\nchnset 3, \"out.channels\"\n"
		"a1 chnget \"in.1\"\na2 chnget \"in.2\"\na3 chnget \"in.3\"\nchnset a1, \"out.1\"\nchnset a2, \"out.2\"\n"
		"chnset a3, \"out.3\"\nchnset a(7), \"mono\"\nendin\n",
	"i 1 0 z");

std::string lastLine(const std::string& path) {
	std::ifstream in(path);
	std::string line, last;
	while (std::getline(in, line))
		if (!line.empty())
			last = line;
	return last;
}

class PolyRun : public Tool {};

TEST_F(PolyRun, VoicesGivenMakeTheCablesCountAndEachVoiceItsWavChannel) {
	const std::string file = instrument("Through.csd", kThrough);
	struct Row {
		std::vector<std::string> inputs;
		int count;
		float voices[3];  // volts on out.1 to out.3 at the end
	} rows[] = {
		{{"in=const:1"}, 1, {1, 1, 1}},                     // mono: every voice hears it
		{{"in.1=const:1", "in.2=const:2"}, 2, {1, 2, 0}},   // voice 3 above the cable's count
		{{"in.3=const:3"}, 3, {0, 0, 3}},                   // voices not given are 0 V
		{{"in=const:1", "in.2=const:-2", "in.3=const:3"}, 3, {1, -2, 3}},
	};
	for (const Row& row : rows) {
		std::vector<std::string> args = {"run", file, "--samples", "200", "--volts", "--out", dir + "/o.wav",
			"--lights", dir + "/l.csv"};
		for (const std::string& in : row.inputs) {
			args.push_back("--in");
			args.push_back(in);
		}
		const Result r = run(args);
		ASSERT_EQ(r.exitCode, 0) << r.err;
		Wav wav;
		ASSERT_TRUE(readWav(dir + "/o.wav", wav));
		ASSERT_EQ(wav.channels, 4) << "one for the mono jack, three for the declared voices";
		EXPECT_EQ(wav.at(199, 0), 7.f);
		for (int c = 0; c < 3; c++)
			EXPECT_EQ(wav.at(199, 1 + c), row.voices[c]) << row.inputs[0] << ", voice " << c + 1;
		EXPECT_EQ(lastLine(dir + "/l.csv").substr(lastLine(dir + "/l.csv").find(',') + 1), std::to_string(row.count))
			<< row.inputs[0];
		EXPECT_NE(r.err.find("output 1 voice 3: peak"), std::string::npos) << r.err;
		EXPECT_NE(r.err.find("output 0: peak 7.000 V"), std::string::npos) << r.err;
		EXPECT_NE(r.err.find("wrote " + dir + "/o.wav (4 channels"), std::string::npos) << r.err;
	}
}

struct BadVoice {
	const char* name;
	std::vector<std::string> inputs;
	const char* says;
};

void PrintTo(const BadVoice& c, std::ostream* os) {
	*os << c.name;
}

class PolyRunErrors : public Tool, public ::testing::WithParamInterface<BadVoice> {};

TEST_P(PolyRunErrors, RefusedNamingTheOption) {
	const BadVoice& c = GetParam();
	const std::string file = instrument("Through.csd", kThrough);
	std::vector<std::string> args = {"run", file, "--samples", "100", "--out", dir + "/never.wav"};
	for (const std::string& in : c.inputs) {
		args.push_back("--in");
		args.push_back(in);
	}
	const Result r = run(args);
	EXPECT_EQ(r.exitCode, 2) << r.err;
	EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
	EXPECT_FALSE(fs::exists(dir + "/never.wav"));
}

const BadVoice kBadVoices[] = {
	{"TwoForOneVoice", {"in.2=const:1", "in.2=const:2"},
		"--in in.2=const:2: voice 2 of CV input 0 is already fed by --in in.2=const:1"},
	{"VoiceOneTwice", {"in=const:1", "in.1=sine:3"}, "--in in.1=sine:3: voice 1 of CV input 0 is already fed"},
	{"ByNumberAndByName", {"0.3=const:1", "in.3=const:2"}, "voice 3 of CV input 0 is already fed by --in 0.3"},
	{"VoiceSeventeen", {"in.17=const:1"}, "--in in.17=const:1: in.17: a cable carries voices 1 to 16"},
	{"VoiceZero", {"in.0=const:1"}, "a cable carries voices 1 to 16"},
	{"NoSuchJack", {"inn.2=const:1"}, "no CV input has the channel \"inn.2\""},
};

INSTANTIATE_TEST_SUITE_P(Voices, PolyRunErrors, ::testing::ValuesIn(kBadVoices),
	[](const ::testing::TestParamInfo<BadVoice>& i) { return std::string(i.param.name); });

TEST_F(PolyRun, InspectSaysWhichJacksArePolyphonicAndTheirVoices) {
	const std::string file = instrument("Through.csd", kThrough);
	const Result r = run({"inspect", "--json", file});
	ASSERT_EQ(r.exitCode, 0) << r.err;
	json_error_t error;
	json_t* root = json_loads(r.out.c_str(), 0, &error);
	ASSERT_NE(root, nullptr) << error.text;
	json_t* controls = json_object_get(root, "controls");
	struct {
		size_t control;
		bool polyphonic;
		int voices;
	} expected[] = {{0, true, 3}, {1, false, 0}, {2, true, 3}};
	for (const auto& e : expected) {
		json_t* voices = json_object_get(json_array_get(controls, e.control), "voices");
		ASSERT_TRUE(json_is_object(voices)) << e.control;
		EXPECT_EQ(json_is_true(json_object_get(voices, "polyphonic")), e.polyphonic) << e.control;
		EXPECT_EQ(json_array_size(json_object_get(voices, "declared")), (size_t)e.voices) << e.control;
		EXPECT_EQ(json_is_true(json_object_get(voices, "countChannel")), e.polyphonic) << e.control;
	}
	EXPECT_EQ(json_object_get(json_array_get(controls, 3), "voices"), nullptr) << "a light has no voices";
	json_decref(root);
	const Result text = run({"inspect", file});
	EXPECT_NE(text.out.find("input 0 \"in\": polyphonic, voices 1-3, count in \"in.channels\""), std::string::npos)
		<< text.out;
}

TEST_F(PolyRun, PolyPlaysAChordFromOneCableEachWithEveryNotesRelease) {
	// C4, E4 and G4 held for 1.25 s, then released: the gates' square wave
	// falls there. A low cutoff leaves each voice near a sine.
	const std::string wavPath = dir + "/chord.wav";
	std::vector<std::string> args = {"run", std::string(QUORBEL_EXAMPLES) + "/Poly", "--seconds", "2.5", "--param",
		"cutoff=0.3", "--param", "resonance=0", "--out", wavPath};
	const char* voct[] = {"0", "0.3333333", "0.5833333"};
	for (int c = 0; c < 3; c++) {
		args.push_back("--in");
		args.push_back("voct." + std::to_string(c + 1) + "=const:" + voct[c]);
		args.push_back("--in");
		args.push_back("gate." + std::to_string(c + 1) + "=square:0.4:10");
	}
	const Result r = run(args);
	ASSERT_EQ(r.exitCode, 0) << r.err;
	Wav wav;
	ASSERT_TRUE(readWav(wavPath, wav));
	ASSERT_EQ(wav.channels, 17) << "16 declared voices and the mix";
	const double expected[] = {261.626, 329.628, 391.995};
	auto rms = [&](int channel, double from, double to) {
		double sum = 0;
		const size_t a = (size_t)(from * wav.rate), b = (size_t)(to * wav.rate);
		for (size_t i = a; i < b; i++)
			sum += (double)wav.at(i, channel) * wav.at(i, channel);
		return std::sqrt(sum / (double)(b - a));
	};
	for (int c = 0; c < 3; c++) {
		SCOPED_TRACE("voice " + std::to_string(c + 1));
		EXPECT_NEAR(frequency(wav, c, (size_t)(0.3 * wav.rate), (size_t)(1.2 * wav.rate)), expected[c],
			expected[c] * 0.005);
		const double held = rms(c, 0.5, 1.0);
		EXPECT_GT(held, 0.01);
		// The release (0.8 s) sounds after the gate falls, then ends.
		EXPECT_GT(rms(c, 1.3, 1.6), held * 0.2);
		EXPECT_LT(rms(c, 1.8, 2.0), rms(c, 1.3, 1.6));
		EXPECT_LT(rms(c, 2.2, 2.5), held * 1e-3);
	}
	for (int c = 3; c < 16; c++)
		EXPECT_EQ(peak(wav, c, 0, wav.frames()), 0.f) << "voice " << c + 1 << " has no note";
	EXPECT_NE(r.err.find("output 0 voice 3: peak"), std::string::npos) << r.err;
	EXPECT_NE(r.err.find("output 0 voices 4-16: silent\n  output 1: peak"), std::string::npos)
		<< "the silent voices take one line\n" << r.err;
	EXPECT_GT(rms(16, 0.5, 1.0), 0.01) << "the mix";
}

TEST_F(PolyRun, NewNoteOnAVoiceStillReleasingLetsTheOldOneFinish) {
	// Voice 1's gate falls at 0.5 s and rises again at 0.6 s, in the
	// middle of the first note's 0.8 s release, on another pitch.
	const std::string gate = dir + "/gate.wav";
	{
		SF_INFO info = {};
		info.samplerate = 44100;
		info.channels = 2;
		info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
		SNDFILE* f = sf_open(gate.c_str(), SFM_WRITE, &info);
		ASSERT_NE(f, nullptr);
		std::vector<float> frames;
		for (int i = 0; i < 2 * 44100; i++) {
			const double t = i / 44100.0;
			frames.push_back(t < 0.5 || t >= 0.6 ? 1.f : 0.f);    // gate, 10 V
			frames.push_back(t < 0.6 ? 0.f : 1.f / 12.f / 10.f);  // one semitone up
		}
		sf_writef_float(f, frames.data(), 2 * 44100);
		sf_close(f);
	}
	const Result r = run({"run", std::string(QUORBEL_EXAMPLES) + "/Poly", "--seconds", "2", "--param",
		"cutoff=0.3", "--param", "resonance=0", "--in", "gate.1=wav:" + gate + ":0", "--in",
		"voct.1=wav:" + gate + ":1", "--out", dir + "/o.wav"});
	ASSERT_EQ(r.exitCode, 0) << r.err;
	Wav wav;
	ASSERT_TRUE(readWav(dir + "/o.wav", wav));
	auto rms = [&](double from, double to) {
		double sum = 0;
		const size_t a = (size_t)(from * wav.rate), b = (size_t)(to * wav.rate);
		for (size_t i = a; i < b; i++)
			sum += (double)wav.at(i, 0) * wav.at(i, 0);
		return std::sqrt(sum / (double)(b - a));
	};
	// No sample-to-sample jump where the new note comes in, and no dip:
	// the first note sounds on while the second starts from nothing.
	float jump = 0, level = 0;
	for (size_t i = (size_t)(0.55 * wav.rate); i < (size_t)(0.65 * wav.rate); i++) {
		jump = std::max(jump, std::fabs(wav.at(i, 0) - wav.at(i - 1, 0)));
		level = std::max(level, std::fabs(wav.at(i, 0)));
	}
	EXPECT_GT(level, 0.02f);
	EXPECT_LT(jump, level * 0.5f) << "the first note is not cut off";
	EXPECT_GT(rms(0.6, 0.605), rms(0.594, 0.599) * 0.7);
	// The first note's release ends at 1.3 s; then the second is alone.
	EXPECT_NEAR(frequency(wav, 0, (size_t)(1.4 * wav.rate), wav.frames()), 277.18, 277.18 * 0.005)
		<< "the new note plays C#4";
}

// The voice instrument the format's page shows, with voices.inc beside it,
// plays a note on each voice of its cable, as an author who copies it hears.
TEST_F(PolyRun, TheFormatDocumentsPolyphonicInstrumentPlays) {
	const std::string page = qtest::readFile(QUORBEL_FORMAT_DOCUMENT);
	const size_t start = page.find("```csound\n");
	ASSERT_NE(start, std::string::npos);
	const size_t end = page.find("```", start + 10);
	const std::string orchestra = page.substr(start + 10, end - start - 10);
	ASSERT_NE(orchestra.find("#include \"voices.inc\""), std::string::npos);
	fs::copy_file(std::string(QUORBEL_EXAMPLES) + "/Poly/voices.inc", dir + "/voices.inc");
	const std::string file = instrument("Copied.csd",
		"<Quorbel>\nform size(120, 380)\ncvinput bounds(10, 300, 24, 24), channel(\"voct\")\n"
		"cvinput bounds(40, 300, 24, 24), channel(\"gate\")\ncvoutput bounds(70, 300, 24, 24), channel(\"out\")\n"
		"</Quorbel>\n<CsoundSynthesizer>\n<CsInstruments>\n" +
			orchestra + "</CsInstruments>\n<CsScore>\ni \"Voices\" 0 z\n</CsScore>\n</CsoundSynthesizer>\n");
	const Result check = run({"check", file});
	EXPECT_EQ(check.out, "0 errors, 0 warnings, 0 notes\n") << check.out;
	const Result r = run({"run", file, "--seconds", "1", "--in", "voct.1=const:0", "--in", "voct.2=const:0.5", "--in",
		"gate.1=const:10", "--in", "gate.2=const:10", "--out", dir + "/o.wav"});
	ASSERT_EQ(r.exitCode, 0) << r.err;
	Wav wav;
	ASSERT_TRUE(readWav(dir + "/o.wav", wav));
	ASSERT_EQ(wav.channels, 16);
	EXPECT_NEAR(frequency(wav, 0, 4410, wav.frames()), 261.626, 261.626 * 0.005);
	EXPECT_NEAR(frequency(wav, 1, 4410, wav.frames()), 369.994, 369.994 * 0.005);
	EXPECT_EQ(peak(wav, 2, 0, wav.frames()), 0.f);
}

TEST_F(PolyRun, NonFiniteSamplesAreMendedCountedAndNeverPrinted) {
	// +inf on the output from the first period on, NaN on the light.
	const std::string file = instrument("Divide.csd",
		qtest::csd("cvoutput bounds(10, 300, 24, 24), channel(\"out\")\nlight bounds(10, 10, 20, 20), channel(\"lamp\")\n",
			kHeader + "instr 1\nkz = 0\naout upsamp 1 / kz\nchnset aout, \"out\"\nchnset kz / kz, \"lamp\"\nendin\n",
			"i 1 0 z"));
	const Result r = run({"run", file, "--samples", "40", "--out", dir + "/o.wav", "--lights", dir + "/l.csv"});
	ASSERT_EQ(r.exitCode, 0) << r.err;
	// Two periods went out whole (16 samples each) and 8 of the third.
	EXPECT_NE(r.err.find("output 0: peak 0.000 V (-inf dBFS), rms 0.000 V, 24 non-finite samples sent as 0 V"),
		std::string::npos)
		<< r.err;
	EXPECT_NE(r.err.find("lights: 2 non-finite values shown as 0"), std::string::npos) << r.err;
	// The module says it where the plug-in prints (standard error, as
	// standard output may be a pipe), once for the run of them.
	EXPECT_NE(r.err.find("output 0 \"out\": non-finite samples from 0.000363 s (sample 16) on are sent as 0 V"),
		std::string::npos)
		<< r.err;
	EXPECT_EQ((r.out + r.err).find("nan"), std::string::npos) << r.out << r.err;
	const std::string csv = qtest::readFile(dir + "/l.csv");
	EXPECT_EQ(csv.find("null"), std::string::npos) << csv;
	EXPECT_EQ(csv.find("nan"), std::string::npos) << csv;
	Wav wav;
	ASSERT_TRUE(readWav(dir + "/o.wav", wav));
	for (float s : wav.samples)
		ASSERT_TRUE(std::isfinite(s));
}

} // namespace
