// The run loop steps the engine between the frames where something falls
// due, has loops of its own for the common shapes and scales and measures
// the outputs a block at a time: what it writes must be what the plainest
// loop writes, one sample at a time, byte for byte (but the time libsndfile
// stamps into the PEAK chunk), and its summary must give that loop's levels.
#include "common/signals.hpp"
#include "tool_fixture.hpp"

#include <QuorbelRackModule.hpp>

#include <cstdio>

namespace {

using namespace qtest;

struct Shape {
	const char* name;
	int inputs, outputs;
	std::vector<std::string> feeds;  // --in, by input number
	long samples;
	bool volts;
	std::vector<std::string> more;  // further options of the run, which change no sample
};

void PrintTo(const Shape& s, std::ostream* os) {
	*os << s.name;
}

// Each output a different mix of the inputs and an oscillator, at a ksmps
// that divides neither the block nor four.
std::string instrumentFor(const Shape& s) {
	std::string description = "form size(300, 380)\nlight bounds(200, 10, 20, 20), channel(\"lit\")\n";
	std::string orchestra = "sr = 44100\nksmps = 7\nnchnls = 1\n0dbfs = 2\ninstr 1\nasum = 0\n";
	for (int i = 0; i < s.inputs; i++) {
		const std::string n = std::to_string(i);
		description += "cvinput bounds(" + std::to_string(10 + 30 * i) + ", 250, 24, 24), channel(\"in" + n + "\")\n";
		orchestra += "a" + n + " chnget \"in" + n + "\"\nasum = asum + a" + n + " * " + std::to_string(i + 1) + "\n";
	}
	for (int o = 0; o < s.outputs; o++) {
		const std::string n = std::to_string(o);
		description += "cvoutput bounds(" + std::to_string(10 + 30 * o) + ", 300, 24, 24), channel(\"out" + n + "\")\n";
		orchestra += "chnset asum * " + std::to_string(o + 1) + " - poscil(1.5, " + std::to_string(110 * (o + 1)) +
			"), \"out" + n + "\"\n";
	}
	orchestra += "chnset rms(asum) + 0.25, \"lit\"\nendin\n";
	return qtest::csd(description, orchestra, "i 1 0 z");
}

// The file as libsndfile writes it for these samples, but for the PEAK
// chunk's time stamp.
std::string wavBytes(const std::string& path, int channels, const std::vector<float>& samples) {
	SF_INFO info = {};
	info.samplerate = 44100;
	info.channels = channels;
	info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
	SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
	EXPECT_NE(f, nullptr) << path;
	if (!f)
		return "";
	sf_writef_float(f, samples.data(), (sf_count_t)(samples.size() / channels));
	sf_close(f);
	return readFile(path);
}

std::string unstamped(std::string bytes) {
	const size_t peak = bytes.find("PEAK");
	if (peak != std::string::npos && peak + 16 <= bytes.size())
		bytes.replace(peak + 12, 4, 4, '\0');
	return bytes;
}

class RunLoop : public Tool, public ::testing::WithParamInterface<Shape> {};

TEST_P(RunLoop, WritesWhatTheSampleBySampleLoopWrites) {
	const Shape& s = GetParam();
	const std::string file = instrument("Shape.csd", instrumentFor(s));
	std::vector<std::string> args = {"run", file, "--samples", std::to_string(s.samples), "--out", dir + "/run.wav"};
	for (size_t i = 0; i < s.feeds.size(); i++) {
		args.push_back("--in");
		args.push_back(std::to_string(i) + "=" + s.feeds[i]);
	}
	if (s.volts)
		args.push_back("--volts");
	for (const std::string& m : s.more)
		args.push_back(m == "#lights" ? dir + "/lights.csv" : m);
	const Result r = run(args);
	ASSERT_EQ(r.exitCode, 0) << r.err;

	// The reference: the module of the same file, one process call a
	// sample, each input set from its signal first.
	StagedPlugin staged("Shape", readFile(file));
	ASSERT_TRUE(staged.load());
	std::unique_ptr<QuorbelRackModule> m = staged.createModule();
	ASSERT_TRUE(m);
	ASSERT_EQ((int)m->outputs.size(), s.outputs);
	std::vector<std::unique_ptr<quorbel::Signal>> signals;
	for (const std::string& feed : s.feeds) {
		std::string error;
		signals.push_back(quorbel::parseSignal(feed, 44100, s.volts, error));
		ASSERT_TRUE(signals.back()) << error;
	}
	const float scale = s.volts ? 1.f : 0.1f;
	std::vector<float> samples, in(1);
	std::vector<double> peak(s.outputs, 0.0), sum(s.outputs, 0.0);
	rack::engine::Module::ProcessArgs a;
	a.sampleRate = 44100;
	a.sampleTime = 1.f / 44100;
	for (long i = 0; i < s.samples; i++) {
		for (size_t k = 0; k < signals.size(); k++) {
			signals[k]->fill(i, in.data(), 1);
			m->inputs[k].setVoltage(in[0]);
		}
		m->process(a);
		for (int o = 0; o < s.outputs; o++) {
			const float v = m->outputs[o].getVoltage() * scale;
			samples.push_back(v);
			peak[o] = std::max(peak[o], (double)std::fabs(v) / scale);
			sum[o] += (double)v * v / ((double)scale * scale);
		}
	}
	EXPECT_TRUE(unstamped(readFile(dir + "/run.wav")) == unstamped(wavBytes(dir + "/plain.wav", s.outputs, samples)))
		<< "the run's WAV differs from the sample-by-sample loop's";
	for (int o = 0; o < s.outputs; o++) {
		char line[128];
		std::snprintf(line, sizeof line, "  output %d: peak %.3f V", o, peak[o]);
		EXPECT_NE(r.err.find(line), std::string::npos) << line << "\n" << r.err;
		std::snprintf(line, sizeof line, "rms %.3f V", std::sqrt(sum[o] / s.samples));
		EXPECT_NE(r.err.find(line), std::string::npos) << line << "\n" << r.err;
	}
}

const Shape kShapes[] = {
	{"OneOutputAlone", 0, 1, {}, 10007, false, {}},
	{"OneOutputFedByOne", 1, 1, {"sine:50:4"}, 9001, false, {}},
	{"TwoOutputsInVolts", 1, 2, {"square:30:3"}, 8193, true, {}},
	{"ThreeOutputsTwoInputs", 2, 3, {"sine:20", "const:1.5"}, 4099, false, {}},
	// Due frames every control period and sixty times a second split the
	// loop's stretches; none of them changes a sample.
	{"SplitByLightsAndWidgetFrames", 1, 1, {"sine:70:2"}, 6003, false, {"--lights", "#lights", "--press", "5,5@0.05"}},
	{"ShorterThanABlockOfFour", 0, 2, {}, 3, false, {}},
};

INSTANTIATE_TEST_SUITE_P(Shapes, RunLoop, ::testing::ValuesIn(kShapes),
	[](const ::testing::TestParamInfo<Shape>& i) { return std::string(i.param.name); });

} // namespace
