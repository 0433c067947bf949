// Polyphonic cables through the module: each voice of an input reaches the
// orchestra's NAME.c and each voice it writes reaches an output, exactly and
// one control period late; counts go both ways; a file without voices
// plays as Csound alone plays it; non-finite samples never leave the
// module; and the host's cables carry channels as each Rack's do.
#include <QuorbelCsoundSetup.hpp>
#include <QuorbelRackModule.hpp>
#include <gtest/gtest.h>

#include "rack_flavour.hpp"
#include "staged_plugin.hpp"

#include <cmath>
#include <functional>
#include <memory>
#include <string>

using qtest::csd;
using qtest::processSamples;
using qtest::StagedPlugin;

namespace {

const int kKsmps = 8;

std::string header(int ksmps = kKsmps, double zeroDbfs = 1) {
	return "sr = 44100\nksmps = " + std::to_string(ksmps) + "\nnchnls = 1\n0dbfs = " + std::to_string(zeroDbfs) +
		"\n";
}

// chn_a lines for NAME.first .. NAME.last, and NAME.channels.
std::string declareVoices(const std::string& name, int mode, int first = 1, int last = 16, bool count = true) {
	std::string d;
	for (int c = first; c <= last; c++)
		d += "chn_a \"" + name + "." + std::to_string(c) + "\", " + std::to_string(mode) + "\n";
	if (count)
		d += "chn_k \"" + name + ".channels\", " + std::to_string(mode) + "\n";
	return d;
}

// What the module prints while it lives, released however the test ends.
class Printed {
public:
	Printed() { ::testing::internal::CaptureStdout(); }
	~Printed() {
		if (!taken)
			::testing::internal::GetCapturedStdout();
	}
	std::string text() {
		taken = true;
		return ::testing::internal::GetCapturedStdout();
	}

private:
	bool taken = false;
};

struct Loaded {
	std::unique_ptr<StagedPlugin> staged;
	std::unique_ptr<QuorbelRackModule> module;
};

Loaded load(const std::string& instrument, const std::string& folder = "Voices") {
	Loaded l;
	l.staged.reset(new StagedPlugin(folder, instrument));
	std::string error;
	EXPECT_TRUE(l.staged->load(&error)) << error;
	Printed printed;
	l.module = l.staged->createModule();
	return l;
}

// A different value for every voice and sample, exact as a float.
float voltageAt(int voice, long sample) {
	return (float)voice + (float)(sample % 1000) / 1024.f;
}

// One sample with `channels` voices on input 0, as a cable leaves them: the
// voices past the count are 0 V.
void feed(QuorbelRackModule& m, int channels, long sample) {
	m.inputs[0].channels = (uint8_t)channels;
	for (int c = 0; c < 16; c++)
		m.inputs[0].voltages[c] = c < channels ? voltageAt(c + 1, sample) : 0.f;
}

// Every input voice straight to the output voice of its number, the output
// at 16 voices, and the input's count on a light.
std::string voicesThrough() {
	std::string o = header() + declareVoices("in", 1) + declareVoices("out", 2) + "instr 1\n";
	for (int c = 1; c <= 16; c++) {
		const std::string v = std::to_string(c);
		o += "a" + v + " chnget \"in." + v + "\"\nchnset a" + v + ", \"out." + v + "\"\n";
	}
	o += "chnset 16, \"out.channels\"\nkn chnget \"in.channels\"\nchnset kn, \"count\"\nendin\n";
	return csd("cvinput channel(\"in\")\ncvoutput channel(\"out\")\nlight channel(\"count\")\n", o, "i 1 0 z");
}

class CableVoices : public ::testing::TestWithParam<int> {};

TEST_P(CableVoices, EachVoiceReachesItsChannelExactlyOnePeriodLate) {
	const int channels = GetParam();
	Loaded l = load(voicesThrough());
	QuorbelRackModule& m = *l.module;
	ASSERT_EQ(m.csoundStatus, 0);
	ASSERT_TRUE(m.jacks.inputVoices[0].polyphonic);
	EXPECT_EQ(m.jacks.inputVoices[0].highest, 16);
	EXPECT_TRUE(m.jacks.outputVoices[0].countChannel);
	m.outputs[0].channels = 1;  // patched
	const long samples = 5 * kKsmps;
	for (long n = 0; n < samples; n++) {
		feed(m, channels, n);
		processSamples(m, 1);
		if (n < 2 * kKsmps)
			continue;
		ASSERT_EQ(m.outputs[0].channels, 16) << "sample " << n;
		for (int c = 1; c <= 16; c++) {
			// A mono cable gives every voice its one voltage; past a
			// polyphonic cable's count a voice reads 0 V.
			const float expected = channels == 1 ? voltageAt(1, n - kKsmps)
				: c <= channels                  ? voltageAt(c, n - kKsmps)
												 : 0.f;
			ASSERT_EQ(m.outputs[0].voltages[c - 1], expected) << "voice " << c << ", sample " << n;
		}
	}
	EXPECT_FLOAT_EQ(m.lights[0].getBrightness(), (float)channels) << "in.channels";
}

INSTANTIATE_TEST_SUITE_P(Counts, CableVoices, ::testing::Values(0, 1, 2, 4, 16),
	[](const ::testing::TestParamInfo<int>& i) { return std::to_string(i.param) + "_channels"; });

TEST(OutputVoices, CountFollowsWhatTheOrchestraWritesEachPeriod) {
	// The count steps 1, 2, 3, 4, 1, ... a period at a time; voice c plays c.
	std::string o = header() + declareVoices("out", 2, 1, 4) + "instr 1\nkperiod init 0\n";
	for (int c = 1; c <= 4; c++)
		o += "chnset a(" + std::to_string(c) + "), \"out." + std::to_string(c) + "\"\n";
	o += "chnset 1 + kperiod % 4, \"out.channels\"\nkperiod += 1\nendin\n";
	Loaded l = load(csd("cvoutput channel(\"out\")\n", o, "i 1 0 z"));
	QuorbelRackModule& m = *l.module;
	ASSERT_EQ(m.csoundStatus, 0);
	EXPECT_EQ(m.jacks.outputVoices[0].highest, 4);
	m.outputs[0].channels = 1;
	processSamples(m, kKsmps);
	for (int period = 0; period < 8; period++) {
		processSamples(m, kKsmps);
		const int count = 1 + period % 4;
		ASSERT_EQ(m.outputs[0].getChannels(), count) << "period " << period;
		for (int c = 0; c < 16; c++)
			ASSERT_EQ(m.outputs[0].voltages[c], c < count ? (float)(c + 1) : 0.f) << "voice " << c + 1;
	}
}

TEST(OutputVoices, CountIsTheHighestDeclaredVoiceWhenTheOrchestraWritesNone) {
	// out.2 is not declared: that voice is silent, but the count is 3.
	Loaded l = load(csd("cvoutput channel(\"out\")\n",
		header() + "chn_a \"out.1\", 2\nchn_a \"out.3\", 2\ninstr 1\nchnset a(5), \"out\"\nchnset a(1), \"out.1\"\n"
				   "chnset a(3), \"out.3\"\nendin\n",
		"i 1 0 z"));
	QuorbelRackModule& m = *l.module;
	ASSERT_EQ(m.csoundStatus, 0);
	m.outputs[0].channels = 1;
	processSamples(m, 3 * kKsmps);
	EXPECT_EQ(m.outputs[0].getChannels(), 3);
	EXPECT_EQ(m.outputs[0].voltages[0], 1.f) << "voice 1 from out.1, not out";
	EXPECT_EQ(m.outputs[0].voltages[1], 0.f);
	EXPECT_EQ(m.outputs[0].voltages[2], 3.f);
}

TEST(OutputVoices, AJackWithoutVoiceChannelsStaysMonoAndSetsNoCount) {
	Loaded l = load(csd("cvoutput channel(\"out\")\n",
		header() + "chn_a \"out.1\", 2\ninstr 1\nchnset a(2), \"out.1\"\nchnset a(7), \"out\"\nendin\n", "i 1 0 z"));
	QuorbelRackModule& m = *l.module;
	EXPECT_FALSE(m.jacks.outputVoices[0].polyphonic);
	m.outputs[0].channels = 0;  // unpatched: Rack counts no channels there
	processSamples(m, 3 * kKsmps);
	EXPECT_EQ(m.outputs[0].getChannels(), 0);
	EXPECT_EQ(m.outputs[0].voltages[0], 2.f) << "NAME.1 is voice 1, mono or not";
}

TEST(InputVoices, ChannelsThatInstrumentsAtTimeZeroReadAreBoundAfterTheFirstPeriod) {
	// Nothing declares in.2 or out.3: chnget and chnset make them as the
	// note starts.
	Loaded l = load(csd("cvinput channel(\"in\")\ncvoutput channel(\"out\")\n",
		header() + "instr 1\na2 chnget \"in.2\"\nchnset a2, \"out.3\"\nkn chnget \"in.channels\"\nchnset kn, \"n\"\nendin\n",
		"i 1 0 z"));
	QuorbelRackModule& m = *l.module;
	ASSERT_EQ(m.csoundStatus, 0);
	EXPECT_FALSE(m.jacks.inputVoices[0].polyphonic) << "unknown before the first period";
	m.outputs[0].channels = 1;
	for (long n = 0; n < 6 * kKsmps; n++) {
		feed(m, 4, n);
		processSamples(m, 1);
		// Period 1's samples went to no channel; from period 2 on voice 2
		// arrives one period late.
		if (n >= 3 * kKsmps) {
			ASSERT_EQ(m.outputs[0].getChannels(), 3);
			ASSERT_EQ(m.outputs[0].voltages[2], voltageAt(2, n - kKsmps)) << "sample " << n;
		}
	}
	EXPECT_TRUE(m.jacks.inputVoices[0].polyphonic);
	EXPECT_TRUE(m.jacks.inputVoices[0].countChannel);
	EXPECT_DOUBLE_EQ(m.csound->GetChannel("n", nullptr), 4.0);
}

// ---- non-finite samples -------------------------------------------------------

TEST(NonFinite, OutputsAndLightsNeverCarryThemAndEachRunIsToldOnce) {
	// Periods 3 to 5 divide by zero (+inf, -inf and NaN in turn), then 6 to 9
	// are fine, 10 and 11 are NaN again; the light is NaN while the output
	// is.
	const std::string orchestra = header(kKsmps, 2) +
		"instr 1\nkp init 0\nkp += 1\nkbad = (kp >= 3 && kp < 6) || (kp >= 10 && kp < 12) ? 1 : 0\n"
		"kzero = 0\nkv = kbad == 1 ? (kp % 3 == 0 ? 1 / kzero : (kp % 3 == 1 ? -1 / kzero : kzero / kzero)) : kp\n"
		"aout upsamp kv\nagood upsamp 0.5\nchnset aout, \"out\"\nchnset agood, \"good\"\nchnset kv, \"lamp\"\nendin\n";
	StagedPlugin staged("NonFinite",
		csd("cvoutput channel(\"out\")\ncvoutput channel(\"good\")\nlight channel(\"lamp\")\n", orchestra, "i 1 0 z"));
	ASSERT_TRUE(staged.load());
	// Failures are told once the module's lines are in.
	Printed printing;
	std::unique_ptr<QuorbelRackModule> m = staged.createModule();
	std::vector<float> out, good, lamp;
	for (int n = 0; m->csoundStatus == 0 && n < 14 * kKsmps; n++) {
		processSamples(*m, 1);
		out.push_back(m->outputs[0].getVoltage());
		good.push_back(m->outputs[1].getVoltage());
		lamp.push_back(m->lights[0].getBrightness());
	}
	const std::string printed = printing.text();
	ASSERT_EQ(out.size(), 14u * kKsmps) << printed;
	long zeros = 0;
	for (size_t n = 0; n < out.size(); n++) {
		ASSERT_TRUE(std::isfinite(out[n])) << "sample " << n;
		ASSERT_TRUE(std::isfinite(lamp[n])) << "sample " << n;
		ASSERT_EQ(good[n], n < (size_t)kKsmps ? 0.f : 0.25f) << "a good jack beside it, at 0dBFS 2";
		zeros += n >= 2 * (size_t)kKsmps && out[n] == 0.f;
	}
	EXPECT_EQ(zeros, 5 * kKsmps);
	EXPECT_EQ(m->nonFiniteSamples(), 5L * kKsmps);
	EXPECT_EQ(m->nonFiniteSamples(0, 1), 5L * kKsmps);
	EXPECT_EQ(m->nonFiniteSamples(1, 1), 0L);
	EXPECT_EQ(m->nonFiniteLightValues, 5L);
	size_t told = 0, lights = 0;
	for (size_t at = printed.find("output 0 \"out\": non-finite samples from"); at != std::string::npos;
		at = printed.find("output 0 \"out\": non-finite samples from", at + 1))
		told++;
	for (size_t at = printed.find("light 0 \"lamp\": non-finite values from"); at != std::string::npos;
		at = printed.find("light 0 \"lamp\": non-finite values from", at + 1))
		lights++;
	EXPECT_EQ(told, 2u) << printed;
	EXPECT_EQ(lights, 2u) << printed;
	// Period 3's samples go out from engine sample 3 * ksmps on.
	EXPECT_NE(printed.find("from 0.000544 s (sample 24) on are sent as 0 V"), std::string::npos) << printed;
}

// outvalue drives a light as chnset does, and is mended the same way.
TEST(NonFinite, ALightThatOutvalueDrivesShowsZero) {
	const std::string orchestra = header() +
		"instr 1\nkp init 0\nkp += 1\nkz = 0\nkv = kp >= 3 && kp < 5 ? log(kz) : 0.5\noutvalue \"lamp\", kv\nendin\n";
	StagedPlugin staged("Outvalue", csd("light channel(\"lamp\")\n", orchestra, "i 1 0 z"));
	ASSERT_TRUE(staged.load());
	Printed printing;
	std::unique_ptr<QuorbelRackModule> m = staged.createModule();
	std::vector<float> lamp;
	for (int p = 0; m->csoundStatus == 0 && p < 7; p++) {
		processSamples(*m, kKsmps);
		lamp.push_back(m->lights[0].getBrightness());
	}
	const std::string printed = printing.text();
	EXPECT_EQ(lamp, (std::vector<float>{0.f, 0.5f, 0.5f, 0.f, 0.f, 0.5f, 0.5f})) << printed;
	EXPECT_EQ(m->nonFiniteLightValues, 2L);
	EXPECT_NE(printed.find("light 0 \"lamp\": non-finite values from"), std::string::npos) << printed;
}

// ---- a file without voices ----------------------------------------------------------

// An example against a bare Csound of its orchestra handed the same samples
// a period at a time: every output sample is Csound's, divided by 0dBFS, one
// period late, as the module has always given it.
void expectPlaysAsCsoundAlone(const std::string& example, const std::function<float(int, long)>& input) {
	SCOPED_TRACE(example);
	const std::string path = std::string(QUORBEL_EXAMPLES) + "/" + example + "/" + example + ".csd";
	Loaded l = load(qtest::readFile(path), example);
	QuorbelRackModule& m = *l.module;
	ASSERT_EQ(m.csoundStatus, 0);
	for (const QuorbelJackVoices& v : m.jacks.inputVoices)
		ASSERT_FALSE(v.polyphonic);
	CSOUND* bare = csoundCreate(nullptr);
	csoundSetMessageCallback(bare, [](CSOUND*, int, const char*, va_list) {});
	ASSERT_EQ(QuorbelCsoundSetup::compile(bare, l.staged->folder + "/" + example + ".csd", 44100.f), 0);
	const int ksmps = m.ksmps;
	for (const QuorbelControl& c : m.controls)
		csoundSetControlChannel(bare, c.channel.c_str(), c.value);
	std::vector<MYFLT*> ins, outs;
	for (const QuorbelControl& c : m.cvInputs) {
		MYFLT* p = nullptr;
		csoundGetChannelPtr(bare, &p, c.channel.c_str(), CSOUND_AUDIO_CHANNEL | CSOUND_INPUT_CHANNEL);
		ins.push_back(p);
	}
	for (const QuorbelControl& c : m.cvOutputs) {
		MYFLT* p = nullptr;
		csoundGetChannelPtr(bare, &p, c.channel.c_str(), CSOUND_AUDIO_CHANNEL | CSOUND_OUTPUT_CHANNEL);
		outs.push_back(p);
	}
	std::vector<std::vector<float>> expected(outs.size(), std::vector<float>(ksmps, 0.f));
	const double gain = 1.0 / csoundGet0dBFS(bare);
	float peak = 0.f;
	for (long n = 0; n < 44100; n++) {
		const int k = (int)(n % ksmps);
		if (k == 0 && n > 0) {
			csoundPerformKsmps(bare);
			for (size_t i = 0; i < m.controls.size(); i++)
				if (m.hostIds[i].paramId >= 0)
					csoundSetControlChannel(bare, m.controls[i].channel.c_str(), m.params[m.hostIds[i].paramId].getValue());
			for (size_t o = 0; o < outs.size(); o++)
				for (int j = 0; j < ksmps; j++)
					expected[o][j] = (float)(outs[o][j] * gain);
		}
		for (size_t i = 0; i < ins.size(); i++) {
			m.inputs[i].setVoltage(input((int)i, n));
			ins[i][k] = input((int)i, n);
		}
		processSamples(m, 1);
		for (size_t o = 0; o < outs.size(); o++)
			ASSERT_EQ(m.outputs[o].getVoltage(), expected[o][k]) << "output " << o << ", sample " << n;
		peak = std::max(peak, std::fabs(m.outputs[0].getVoltage()));
	}
	EXPECT_GT(peak, 0.5f) << "it played";
	csoundDestroy(bare);
}

TEST(NoVoices, ExamplesPlayAsCsoundAlone) {
	// The Voice's V/OCT wanders, its gate pulses; the Echo hears a sine.
	expectPlaysAsCsoundAlone("Voice", [](int input, long n) {
		return input == 0 ? (float)std::sin(n * 0.0003) : (n / 5000) % 2 ? 10.f : 0.f;
	});
	expectPlaysAsCsoundAlone("Echo", [](int, long n) { return 3.f * (float)std::sin(n * 0.05); });
}

// ---- cables ----------------------------------------------------------------------

// A module that plays fixed voltages on its output, as many channels as
// asked.
struct Source : rack::engine::Module {
	int channels = 0;
	float first = 0.f;
	Source() { config(0, 0, 1, 0); }
	void process(const ProcessArgs&) override {
		outputs[0].setChannels(channels);
		for (int c = 0; c < channels; c++)
			outputs[0].setVoltage(first + (float)c, c);
	}
};

struct Sink : rack::engine::Module {
	Sink() { config(0, 1, 0, 0); }
};

TEST(Cables, CarryTheOutputsCountAndVoltagesByEachRacksRule) {
	rack::engine::Engine engine;
	Source source;
	Sink sink;
	engine.addModule(&source);
	engine.addModule(&sink);
	EXPECT_EQ(source.outputs[0].getChannels(), 0);
	source.channels = 4;
	source.process({});
	EXPECT_EQ(source.outputs[0].getChannels(), 0) << "an unpatched output keeps no count";
	rack::engine::Cable cable;
	cable.outputModule = &source;
	cable.outputId = 0;
	cable.inputModule = &sink;
	cable.inputId = 0;
	engine.addCable(&cable);
	EXPECT_EQ(source.outputs[0].getChannels(), 1) << "patched, it has one";
	EXPECT_EQ(sink.inputs[0].getChannels(), 1);
	engine.step();  // the cable moves before the module sets its count
	engine.step();
	ASSERT_EQ(sink.inputs[0].getChannels(), 4);
	for (int c = 0; c < 4; c++)
		EXPECT_EQ(sink.inputs[0].getVoltage(c), (float)c);

	// Fewer channels clear the ones given up; a NaN passes in v1 and is 0 V
	// in Rack 2.
	source.channels = 2;
	source.first = NAN;
	engine.step();
	engine.step();
	EXPECT_EQ(sink.inputs[0].getChannels(), 2);
	EXPECT_EQ(sink.inputs[0].getVoltage(2), 0.f);
	EXPECT_EQ(sink.inputs[0].getVoltage(3), 0.f);
	EXPECT_EQ(std::isnan(sink.inputs[0].getVoltage(0)), !qtest::kRack2);
	if (qtest::kRack2)
		EXPECT_EQ(sink.inputs[0].getVoltage(0), 0.f);
	EXPECT_TRUE(std::isnan(sink.inputs[0].getPolyVoltage(5)) == false);

	engine.removeCable(&cable);
	EXPECT_EQ(sink.inputs[0].getChannels(), 0);
	EXPECT_EQ(source.outputs[0].getChannels(), 0);
	for (int c = 0; c < 16; c++)
		EXPECT_EQ(sink.inputs[0].voltages[c], 0.f);
	engine.removeModule(&source);
	engine.removeModule(&sink);
}

TEST(Cables, OneModulesPolyphonicOutputPlaysAnothersVoices) {
	// The first plays 1, 2, 3 V on three voices; the second adds 10 V to
	// each voice it hears and follows the count.
	StagedPlugin first("PolySource", csd("cvoutput channel(\"out\")\n",
										  header() + declareVoices("out", 2, 1, 3, false) +
											  "instr 1\nchnset a(1), \"out.1\"\nchnset a(2), \"out.2\"\n"
											  "chnset a(3), \"out.3\"\nendin\n",
										  "i 1 0 z"));
	std::string o = header() + declareVoices("in", 1, 1, 4) + declareVoices("out", 2, 1, 4) + "instr 1\n";
	for (int c = 1; c <= 4; c++) {
		const std::string v = std::to_string(c);
		o += "a" + v + " chnget \"in." + v + "\"\nchnset a" + v + " + 10, \"out." + v + "\"\n";
	}
	o += "kn chnget \"in.channels\"\nchnset kn, \"out.channels\"\nendin\n";
	StagedPlugin second("PolySink", csd("cvinput channel(\"in\")\ncvoutput channel(\"out\")\n", o, "i 1 0 z"));
	ASSERT_TRUE(first.load());
	ASSERT_TRUE(second.load());
	rack::engine::Engine engine;
	std::unique_ptr<QuorbelRackModule> a, b;
	{
		Printed quiet;
		a = first.createModule();
		b = second.createModule();
	}
	Sink recorder;
	engine.addModule(a.get());
	engine.addModule(b.get());
	engine.addModule(&recorder);
	rack::engine::Cable ab, out;
	ab.outputModule = a.get();
	ab.outputId = 0;
	ab.inputModule = b.get();
	ab.inputId = 0;
	out.outputModule = b.get();
	out.outputId = 0;
	out.inputModule = &recorder;
	out.inputId = 0;
	engine.addCable(&ab);
	engine.addCable(&out);
	engine.stepFrames(6 * kKsmps);
	ASSERT_EQ(recorder.inputs[0].getChannels(), 3);
	for (int c = 0; c < 3; c++)
		EXPECT_EQ(recorder.inputs[0].getVoltage(c), 11.f + c) << "voice " << c + 1;
	engine.removeCable(&ab);
	engine.removeCable(&out);
	engine.removeModule(a.get());
	engine.removeModule(b.get());
	engine.removeModule(&recorder);
}

} // namespace
