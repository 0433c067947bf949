// The module against a real Csound: what the host is given, what reaches the
// orchestra and when, and what comes back out of it.
#include <QuorbelRackModule.hpp>
#include <gtest/gtest.h>

#include "signal_figures.hpp"
#include "staged_plugin.hpp"

#include <jansson.h>

#include <cmath>
#include <filesystem>
#include <cstdlib>
#include <vector>

using qtest::csd;
using qtest::processSamples;
using qtest::StagedPlugin;

namespace {

std::string header(int ksmps, double zeroDbfs = 1) {
	return "sr = 44100\nksmps = " + std::to_string(ksmps) + "\nnchnls = 1\n0dbfs = " + std::to_string(zeroDbfs) +
		"\n";
}

const char* kForever = "i 1 0 z";

// The staged plug-in's module, made while its standard output is read into
// `printed`.
std::unique_ptr<QuorbelRackModule> createPrinting(StagedPlugin& staged, std::string& printed) {
	::testing::internal::CaptureStdout();
	std::unique_ptr<QuorbelRackModule> m = staged.createModule();
	printed = ::testing::internal::GetCapturedStdout();
	return m;
}

struct Loaded {
	std::unique_ptr<StagedPlugin> staged;
	std::unique_ptr<QuorbelRackModule> module;
};

Loaded load(const std::string& instrument, const std::string& folder = "Test") {
	Loaded l;
	l.staged.reset(new StagedPlugin(folder, instrument));
	std::string error;
	EXPECT_TRUE(l.staged->load(&error)) << error;
	l.module = l.staged->createModule();
	return l;
}

double channel(QuorbelRackModule& m, const char* name) {
	return m.csound->GetChannel(name, nullptr);
}

TEST(ModuleSetup, NumbersParametersPortsAndLightsInFileOrder) {
	Loaded l = load(csd(
		"form size(200, 380)\n"
		"rslider bounds(0, 0, 50, 50), channel(\"a\"), range(0, 10, 2)\n"
		"cvinput bounds(0, 60, 24, 24), channel(\"in\")\n"
		"label bounds(0, 90, 40, 20), text(\"x\")\n"
		"rslider bounds(60, 0, 50, 50), channel(\"b\"), range(-1, 1, 0.5)\n"
		"cvoutput bounds(0, 120, 24, 24), channel(\"out1\")\n"
		"light bounds(0, 150, 10, 10), channel(\"lamp\")\n"
		"cvoutput bounds(30, 120, 24, 24), channel(\"out2\")\n"
		"rslider bounds(120, 0, 50, 50), channel(\"c\"), range(5, 6, 5.5)\n",
		header(32) + "instr 1\nendin\n", kForever));
	QuorbelRackModule& m = *l.module;
	EXPECT_EQ(m.csoundStatus, 0);
	EXPECT_EQ(m.params.size(), 1000u);
	// Saving and restoring a patch reads a quantity at every parameter index.
	ASSERT_EQ(m.paramQuantities.size(), m.params.size());
	for (auto* q : m.paramQuantities)
		ASSERT_NE(q, nullptr);
	EXPECT_EQ(m.inputs.size(), 1u);
	EXPECT_EQ(m.outputs.size(), 2u);
	EXPECT_EQ(m.lights.size(), 1u);
	EXPECT_EQ(m.numberOfLights, 1);

	struct Expect {
		int id;
		float min, max, def;
	} expected[] = {{0, 0, 10, 2}, {1, -1, 1, 0.5}, {2, 5, 6, 5.5}};
	for (const Expect& e : expected) {
		SCOPED_TRACE(e.id);
		auto* q = m.paramQuantities[e.id];
		EXPECT_FLOAT_EQ(q->minValue, e.min);
		EXPECT_FLOAT_EQ(q->maxValue, e.max);
		EXPECT_FLOAT_EQ(q->defaultValue, e.def);
		EXPECT_FLOAT_EQ(m.params[e.id].getValue(), e.def);
	}
	ASSERT_EQ(m.cvOutputs.size(), 2u);
	EXPECT_EQ(m.cvOutputs[0].channel, "out1");
	EXPECT_EQ(m.cvOutputs[1].channel, "out2");
	ASSERT_EQ(m.cvInputs.size(), 1u);
	EXPECT_EQ(m.cvInputs[0].channel, "in");

	ASSERT_EQ(m.hostIds.size(), m.controls.size());
	EXPECT_EQ(m.hostIds[1].paramId, 0);
	EXPECT_EQ(m.hostIds[4].paramId, 1);
	EXPECT_EQ(m.hostIds[8].paramId, 2);
	EXPECT_EQ(m.hostIds[2].inputId, 0);
	EXPECT_EQ(m.hostIds[5].outputId, 0);
	EXPECT_EQ(m.hostIds[7].outputId, 1);
	EXPECT_EQ(m.hostIds[6].lightId, 0);
	EXPECT_EQ(m.hostIds[3].paramId, -1);
}

TEST(ModuleSetup, ChannelsStartAtTheControlValueUntilTheFirstControlPass) {
	Loaded l = load(csd(
		"rslider channel(\"knob\"), range(0, 1, 0.2), value(0.5)\n"
		"combobox channel(\"menu\"), text(\"a\", \"b\")\n"
		"combobox channel(\"plain\")\n"
		"label channel(\"note\"), value(7)\n",
		header(8) + "chn_k \"knob\", 3\nchn_k \"menu\", 3\nchn_k \"plain\", 3\nchn_k \"note\", 3\ninstr 1\nendin\n",
		kForever));
	QuorbelRackModule& m = *l.module;
	ASSERT_EQ(m.csoundStatus, 0);
	EXPECT_DOUBLE_EQ(channel(m, "knob"), 0.5);
	EXPECT_DOUBLE_EQ(channel(m, "menu"), 1.0);
	EXPECT_DOUBLE_EQ(channel(m, "plain"), 1.0);
	EXPECT_DOUBLE_EQ(channel(m, "note"), 7.0);
	// A combo box without items keeps its constructor range.
	EXPECT_FLOAT_EQ(m.paramQuantities[2]->minValue, 1);
	EXPECT_FLOAT_EQ(m.paramQuantities[2]->maxValue, 2);
	EXPECT_FLOAT_EQ(m.paramQuantities[2]->defaultValue, 1);

	processSamples(m, 8);  // fills the first period; no pass yet
	EXPECT_DOUBLE_EQ(channel(m, "knob"), 0.5);
	processSamples(m, 1);  // first pass, then the parameters go in
	EXPECT_DOUBLE_EQ(channel(m, "knob"), 0.2f);
	EXPECT_DOUBLE_EQ(channel(m, "menu"), 0.0);
	EXPECT_DOUBLE_EQ(channel(m, "note"), 7.0);  // a label is no parameter
}

// A constant input copied straight to the output shows the bridge's delay
// and scaling: the orchestra's first pass runs on call ksmps + 1.
struct LatencyCase {
	int ksmps;
	double zeroDbfs;
	float expected;
};

void PrintTo(const LatencyCase& c, std::ostream* os) {
	*os << "ksmps " << c.ksmps << ", 0dBFS " << c.zeroDbfs;
}

class ModuleLatency : public ::testing::TestWithParam<LatencyCase> {};

TEST_P(ModuleLatency, InputReachesOutputAfterOneControlPeriod) {
	const LatencyCase c = GetParam();
	Loaded l = load(csd("cvinput channel(\"in\")\ncvoutput channel(\"out\")\n",
		header(c.ksmps, c.zeroDbfs) + "instr 1\na1 chnget \"in\"\nchnset a1 * 0dbfs, \"out\"\nendin\n", kForever));
	QuorbelRackModule& m = *l.module;
	ASSERT_EQ(m.csoundStatus, 0);
	ASSERT_EQ(m.ksmps, c.ksmps);
	EXPECT_FLOAT_EQ(m.zeroDBFS, (float)c.zeroDbfs);
	m.inputs[0].setVoltage(1.f);
	for (int n = 1; n <= 4 * c.ksmps; n++) {
		processSamples(m, 1);
		const float expected = n <= c.ksmps ? 0.f : c.expected;
		ASSERT_FLOAT_EQ(m.outputs[0].getVoltage(), expected) << "sample " << n;
	}
}

INSTANTIATE_TEST_SUITE_P(Periods, ModuleLatency,
	::testing::Values(LatencyCase{1, 1, 1.f}, LatencyCase{32, 1, 1.f}, LatencyCase{32, 2, 1.f},
		LatencyCase{7, 5, 1.f}),
	[](const ::testing::TestParamInfo<LatencyCase>& i) {
		return "ksmps" + std::to_string(i.param.ksmps) + "_0dbfs" + std::to_string((int)i.param.zeroDbfs);
	});

TEST(ModuleProcess, OutputSampleIsDividedByZeroDbfs) {
	// The orchestra writes the raw sample 5 with 0dBFS at 5, which is 1 V;
	// and 0.5 with 0dBFS at 1, which is 0.5 V.
	for (double zero : {5.0, 1.0}) {
		const double sample = zero == 5.0 ? 5.0 : 0.5;
		Loaded l = load(csd("cvoutput channel(\"out\")\n",
			header(4, zero) + "instr 1\nchnset a(" + std::to_string(sample) + "), \"out\"\nendin\n", kForever));
		processSamples(*l.module, 9);
		EXPECT_FLOAT_EQ(l.module->outputs[0].getVoltage(), (float)(sample / zero)) << "0dBFS " << zero;
	}
}

TEST(ModuleProcess, ParameterMovesReachTheOrchestraOnlyAtTheNextBoundary) {
	// The light shows what the orchestra read from the knob's channel.
	Loaded l = load(csd("rslider channel(\"k\"), range(0, 10, 1)\nlight channel(\"seen\")\n",
		header(16) + "instr 1\nk1 chnget \"k\"\nchnset k1, \"seen\"\nendin\n", kForever));
	QuorbelRackModule& m = *l.module;
	processSamples(m, 17);  // pass 1 (nothing set yet), then k = 1
	processSamples(m, 16);  // pass 2 reads 1
	EXPECT_FLOAT_EQ(m.lights[0].getBrightness(), 1.f);

	processSamples(m, 5);
	m.params[0].setValue(3.f);
	processSamples(m, 3);
	m.params[0].setValue(4.f);  // the later of two moves in one period wins
	processSamples(m, 8);       // still inside the period: no pass yet
	EXPECT_FLOAT_EQ(m.lights[0].getBrightness(), 1.f);
	processSamples(m, 1);  // pass 3 reads 1 again; 4 goes in after it
	EXPECT_FLOAT_EQ(m.lights[0].getBrightness(), 1.f);
	processSamples(m, 16);  // pass 4 reads 4
	EXPECT_FLOAT_EQ(m.lights[0].getBrightness(), 4.f);
}

TEST(ModuleProcess, ControlsSharingAChannelWriteItInFileOrder) {
	Loaded l = load(csd("rslider range(0, 1, 0.25)\nrslider range(0, 1, 0.75)\nlight channel(\"seen\")\n",
		header(4) + "instr 1\nk1 chnget \"rslider_\"\nchnset k1, \"seen\"\nendin\n", kForever));
	QuorbelRackModule& m = *l.module;
	processSamples(m, 9);
	EXPECT_FLOAT_EQ(m.lights[0].getBrightness(), 0.75f);
	m.params[1].setValue(0.5f);
	processSamples(m, 8);
	EXPECT_FLOAT_EQ(m.lights[0].getBrightness(), 0.5f);
}

TEST(ModuleProcess, ScoreEndFreezesOutputsAndLights) {
	// A ramp that goes on rising while the instrument plays; the score ends
	// after 0.01 s, that is 441 samples.
	Loaded l = load(csd("cvoutput channel(\"out\")\nlight channel(\"lamp\")\n",
		header(10) + "instr 1\nkt timeinsts\naRamp line 0, 1, 1\nchnset aRamp, \"out\"\nchnset kt + 0.5, \"lamp\"\nendin\n",
		"i 1 0 0.01"));
	QuorbelRackModule& m = *l.module;
	int samples = 0;
	while (m.csoundStatus == 0 && samples < 44100) {
		processSamples(m, 1);
		samples++;
	}
	ASSERT_NE(m.csoundStatus, 0) << "the score never ended";
	EXPECT_GT(samples, 400);
	EXPECT_LT(samples, 2000);
	const float out = m.outputs[0].getVoltage();
	const float lamp = m.lights[0].getBrightness();
	EXPECT_GT(lamp, 0.5f);
	processSamples(m, 1000);
	EXPECT_EQ(m.outputs[0].getVoltage(), out);
	EXPECT_EQ(m.lights[0].getBrightness(), lamp);
}

TEST(ModuleProcess, ModuleWithoutPortsStillRunsItsPasses) {
	Loaded l = load(csd("light channel(\"count\")\n",
		header(8) + "instr 1\nkn init 0\nkn += 1\nchnset kn, \"count\"\nendin\n", kForever));
	processSamples(*l.module, 8 * 10 + 1);
	EXPECT_FLOAT_EQ(l.module->lights[0].getBrightness(), 10.f);
}

// Many modules of one instrument live side by side, each with its own Csound,
// and go again without leaving anything behind (the sanitizer build checks
// the leaks at exit).
TEST(ModuleProcess, SixtyFourModulesRunSideBySideAndEachPlaysItsOwnKnob) {
	StagedPlugin staged("Many64", csd("rslider channel(\"level\"), range(0, 100, 0, 1, 1)\n"
									  "cvoutput channel(\"out\")\n",
							 header(32) + "instr 1\nk1 chnget \"level\"\nchnset a(k1), \"out\"\nendin\n", kForever));
	ASSERT_TRUE(staged.load());
	for (int cycle = 0; cycle < 2; cycle++) {
		std::vector<std::unique_ptr<QuorbelRackModule>> modules;
		for (int i = 0; i < 64; i++) {
			modules.push_back(staged.createModule());
			ASSERT_EQ(modules.back()->csoundStatus, 0) << "module " << i;
			modules.back()->params[0].setValue((float)i);
		}
		// 0.1 s each, interleaved sample by sample as the engine runs them.
		rack::engine::Module::ProcessArgs args;
		args.sampleRate = 44100.f;
		args.sampleTime = 1.f / 44100.f;
		for (int n = 0; n < 4410; n++)
			for (auto& m : modules)
				m->process(args);
		for (int i = 0; i < 64; i++)
			EXPECT_FLOAT_EQ(modules[i]->outputs[0].getVoltage(), (float)i) << "module " << i;
	}
}

// A control pass through the bound channels does what one through channel
// names did: written in file order, so a light placed after a knob on the
// same channel shows the knob, one placed before shows what the orchestra
// left there; and the knob's value wins over what the orchestra wrote.
TEST(ModuleChannels, ControlPassWritesOverTheOrchestraInFileOrder) {
	Loaded l = load(csd("light channel(\"k\")\n"
						"rslider channel(\"k\"), range(0, 10, 4)\n"
						"light channel(\"k\")\n"
						"light channel(\"heard\")\n",
		header(8) + "instr 1\nk1 chnget \"k\"\nchnset k1, \"heard\"\nk99 init 99\nchnset k99, \"k\"\nendin\n",
			kForever));
	QuorbelRackModule& m = *l.module;
	ASSERT_EQ(m.csoundStatus, 0);
	processSamples(m, 8 * 3 + 1);
	EXPECT_FLOAT_EQ(m.lights[0].getBrightness(), 99.f) << "read before the knob writes";
	EXPECT_FLOAT_EQ(m.lights[1].getBrightness(), 4.f) << "read after the knob writes";
	EXPECT_FLOAT_EQ(m.lights[2].getBrightness(), 4.f) << "the orchestra hears the knob, not its own 99";
	m.params[0].setValue(6.f);
	processSamples(m, 16);
	EXPECT_FLOAT_EQ(m.lights[1].getBrightness(), 6.f);
	EXPECT_FLOAT_EQ(m.lights[2].getBrightness(), 6.f);
}

// Csound's front-end opcodes reach the same controls: invalue reads a knob,
// outvalue drives a light, and the light shows what either way wrote last.
TEST(ModuleChannels, InvalueReadsControlsAndOutvalueDrivesLights) {
	Loaded l = load(csd("rslider channel(\"cutoff\"), range(0, 1, 0.3)\n"
						"light channel(\"env\")\n"
						"light channel(\"volts\")\n"
						"light channel(\"both\")\n",
		header(16) + "instr 1\nkc invalue \"cutoff\"\nkv invalue \"nothing\"\nSs invalue \"name\"\n"
					 "outvalue \"env\", kc * 2\noutvalue \"volts\", kv + 2.5\noutvalue \"text\", \"words\"\n"
					 "if timeinsts() < 0.01 then\nchnset k(5), \"both\"\nelse\noutvalue \"both\", k(7)\nendif\nendin\n",
		kForever));
	QuorbelRackModule& m = *l.module;
	ASSERT_EQ(m.csoundStatus, 0);
	processSamples(m, 16 * 4);
	EXPECT_FLOAT_EQ(m.lights[0].getBrightness(), 0.6f);
	EXPECT_FLOAT_EQ(m.lights[1].getBrightness(), 2.5f) << "a channel no control has reads 0";
	EXPECT_FLOAT_EQ(m.lights[2].getBrightness(), 5.f);
	m.params[0].setValue(0.45f);
	processSamples(m, 44100 / 50);
	EXPECT_FLOAT_EQ(m.lights[0].getBrightness(), 0.9f);
	EXPECT_FLOAT_EQ(m.lights[2].getBrightness(), 7.f);
}

// In Rack the files an orchestra writes by a relative name go to a folder
// of the instrument in Rack's user folder, unless SFDIR says otherwise.
TEST(ModuleChannels, WrittenSoundFilesGoToTheUserFolderUnderTheSlug) {
	const std::string user = qtest::makeTempDir("quorbel-user");
	setenv("QUORBEL_USER_DIR", user.c_str(), 1);
	StagedPlugin staged("Writer", csd("", header(16) + "instr 1\nfout \"taken.wav\", 14, poscil(0.1, 440)\nendin\n",
									  kForever));
	ASSERT_TRUE(staged.load());
	unsetenv("SFDIR");
	{
		std::unique_ptr<QuorbelRackModule> m = staged.createModule();
		ASSERT_EQ(m->csoundStatus, 0);
		processSamples(*m, 1000);
	}
	unsetenv("QUORBEL_USER_DIR");
	EXPECT_TRUE(std::filesystem::exists(user + "/Writer/taken.wav"));
	EXPECT_FALSE(std::filesystem::exists(staged.folder + "/taken.wav"));
	qtest::removeTree(user);
}

TEST(ModuleChannels, ChannelsThatAreNoControlChannelsAreSkippedWithALineEach) {
	// "wave" and "meter" are audio channels in the orchestra; the knob and
	// light beside them still work.
	StagedPlugin staged("Skip", csd("rslider channel(\"wave\"), range(0, 1, 0.5)\n"
									"rslider channel(\"k\"), range(0, 10, 3)\n"
									"light channel(\"meter\")\n"
									"light channel(\"seen\")\n",
									header(4) + "chn_a \"wave\", 1\nchn_a \"meter\", 2\n"
												"instr 1\nk1 chnget \"k\"\nchnset k1, \"seen\"\nendin\n",
									kForever));
	ASSERT_TRUE(staged.load());
	std::string printed;
	auto m = createPrinting(staged, printed);
	ASSERT_EQ(m->csoundStatus, 0);
	EXPECT_NE(printed.find("rslider channel \"wave\" is not a control channel in the orchestra: parameter 0"),
		std::string::npos)
		<< printed;
	EXPECT_NE(printed.find("light channel \"meter\" is not a control channel in the orchestra: light 0"),
		std::string::npos)
		<< printed;
	EXPECT_EQ(printed.find("\"k\""), std::string::npos) << printed;
	EXPECT_EQ(printed.find("\"seen\""), std::string::npos) << printed;
	EXPECT_EQ(m->controlChannels.size(), 2u);
	processSamples(*m, 9);
	EXPECT_FLOAT_EQ(m->lights[0].getBrightness(), 0.f);
	EXPECT_FLOAT_EQ(m->lights[1].getBrightness(), 3.f);
}

TEST(ModuleChannels, JacksWhoseChannelsAreNoAudioChannelsStayQuietWithALineEach) {
	// "kin" and "kout" are control channels in the orchestra; the jacks
	// beside them still carry their signals.
	StagedPlugin staged("JackSkip", csd("cvinput channel(\"kin\")\n"
										"cvinput channel(\"in\")\n"
										"cvoutput channel(\"kout\")\n"
										"cvoutput channel(\"out\")\n",
										header(4) + "chn_k \"kin\", 1\nchn_k \"kout\", 2\nchn_a \"in\", 1\nchn_a \"out\", 2\n"
													"instr 1\na1 chnget \"in\"\nchnset a1, \"out\"\nendin\n",
										kForever));
	ASSERT_TRUE(staged.load());
	std::string printed;
	auto m = createPrinting(staged, printed);
	ASSERT_EQ(m->csoundStatus, 0);
	EXPECT_NE(printed.find("cvinput channel \"kin\" is not an audio channel in the orchestra: input 0 is not read\n"),
		std::string::npos)
		<< printed;
	EXPECT_NE(
		printed.find("cvoutput channel \"kout\" is not an audio channel in the orchestra: output 0 stays at 0 V\n"),
		std::string::npos)
		<< printed;
	EXPECT_EQ(printed.find("\"in\""), std::string::npos) << printed;
	EXPECT_EQ(printed.find("\"out\""), std::string::npos) << printed;
	ASSERT_EQ(m->jacks.inputLinks.size(), 1u);
	EXPECT_EQ(m->jacks.inputLinks[0].voltage, &m->inputs[1].voltages[0]);
	ASSERT_EQ(m->jacks.outputVoiceLinks.size(), 1u);
	EXPECT_EQ(m->jacks.outputVoiceLinks[0].jack, 1);
	m->inputs[0].setVoltage(3.f);
	m->inputs[1].setVoltage(0.25f);
	processSamples(*m, 4 * 3);
	EXPECT_FLOAT_EQ(m->outputs[0].getVoltage(), 0.f);
	EXPECT_FLOAT_EQ(m->outputs[1].getVoltage(), 0.25f);
}

// Rack's context with an engine at a rate, as a module finds it when it is
// created; the context before comes back at the end.
struct RackAt {
	rack::engine::Engine engine;
	rack::App app;
	rack::App* before;
	explicit RackAt(float rate) : before(rack::appGet()) {
		engine.setSampleRate(rate);
		app.engine = &engine;
		rack::appSet(&app);
	}
	~RackAt() { rack::appSet(before); }
};

// The output's samples over `seconds` of engine time.
std::vector<float> record(QuorbelRackModule& m, double seconds, float rate) {
	std::vector<float> out;
	for (long n = 0; n < (long)(seconds * rate); n++) {
		processSamples(m, 1, rate);
		out.push_back(m.outputs[0].getVoltage());
	}
	return out;
}

// A 440 Hz sine and the orchestra's own clock, whatever rate it declares.
std::string tunedInstrument(int declaredRate, int ksmps) {
	return csd("cvoutput channel(\"out\")\nlight channel(\"clock\")\nlight channel(\"sr\")\n",
		"sr = " + std::to_string(declaredRate) + "\nksmps = " + std::to_string(ksmps) +
			"\nnchnls = 1\n0dbfs = 1\n"
			"instr 1\na1 poscil 1, 440\nchnset a1, \"out\"\nchnset timeinsts(), \"clock\"\nchnset sr, \"sr\"\nendin\n",
		kForever);
}

struct RateCase {
	int declared;
	float engine;
};

void PrintTo(const RateCase& c, std::ostream* os) {
	*os << "sr " << c.declared << " at " << c.engine << " Hz";
}

class ModuleSampleRate : public ::testing::TestWithParam<RateCase> {};

TEST_P(ModuleSampleRate, OrchestraPlaysInTuneAndInTimeAtTheEnginesRate) {
	const RateCase c = GetParam();
	RackAt rack(c.engine);
	Loaded l = load(tunedInstrument(c.declared, 16));
	QuorbelRackModule& m = *l.module;
	ASSERT_EQ(m.csoundStatus, 0);
	EXPECT_EQ(m.ksmps, 16) << "the orchestra's ksmps stays";
	EXPECT_DOUBLE_EQ(m.csoundSampleRate, c.engine);
	const std::vector<float> out = record(m, 1.0, c.engine);
	EXPECT_NEAR(qtest::risingCrossingFrequency(out, 1, 0, out.size() / 10, out.size(), c.engine), 440.0, 0.2);
	// After one second of engine samples the orchestra has played for one
	// second, less the period that runs next.
	EXPECT_NEAR(m.lights[0].getBrightness(), 1.0, 16.0 / c.engine + 1e-4);
	EXPECT_FLOAT_EQ(m.lights[1].getBrightness(), c.engine);
}

INSTANTIATE_TEST_SUITE_P(Rates, ModuleSampleRate,
	::testing::Values(RateCase{48000, 44100.f}, RateCase{44100, 48000.f}, RateCase{44100, 96000.f},
		RateCase{96000, 22050.f}),
	[](const ::testing::TestParamInfo<RateCase>& i) {
		return "sr" + std::to_string(i.param.declared) + "_at" + std::to_string((int)i.param.engine);
	});

// The file's <CsOptions> with the given options.
std::string withOptions(const std::string& instrument, const std::string& options) {
	const std::string tag = "<CsoundSynthesizer>\n";
	std::string text = instrument;
	text.insert(text.find(tag) + tag.size(), "<CsOptions>\n" + options + "\n</CsOptions>\n");
	return text;
}

// Options that name a rate, a device or a buffer give way to the engine:
// the orchestra plays in tune at the engine's rate, with its own ksmps.
TEST(ModuleSampleRate, OptionsGiveWayToTheEnginesRate) {
	const char* options[] = {"-r 22050 -k 441", "--sample-rate=96000 --control-rate=100", "-r22050 -k4410",
		"-odac -iadc -M0 -+rtmidi=alsa -+rtaudio=jack -b 64 -B 256", "-o out.wav -i in.wav"};
	for (float engine : {44100.f, 48000.f}) {
		for (const char* o : options) {
			SCOPED_TRACE(std::string(o) + " at " + std::to_string(engine));
			RackAt rack(engine);
			Loaded l = load(withOptions(tunedInstrument(44100, 16), o));
			QuorbelRackModule& m = *l.module;
			ASSERT_EQ(m.csoundStatus, 0);
			EXPECT_EQ(m.ksmps, 16);
			EXPECT_DOUBLE_EQ(m.csoundSampleRate, engine);
			const std::vector<float> out = record(m, 0.5, engine);
			EXPECT_NEAR(qtest::risingCrossingFrequency(out, 1, 0, out.size() / 10, out.size(), engine), 440.0, 0.2);
			EXPECT_FALSE(std::filesystem::exists(l.staged->folder + "/out.wav"));
		}
	}
	// An orchestra that gives kr rather than ksmps keeps its own period too.
	RackAt rack(48000.f);
	Loaded l = load(withOptions(csd("cvoutput channel(\"out\")\n",
									"sr = 44100\nkr = 4410\nnchnls = 1\n0dbfs = 1\ninstr 1\nendin\n", kForever),
		"-k 441"));
	EXPECT_EQ(l.module->ksmps, 10) << "-k would make it 108";
}

std::string patchText(QuorbelRackModule& m) {
	json_t* j = m.toJson();
	char* text = json_dumps(j, JSON_SORT_KEYS);
	const std::string s = text ? text : "";
	std::free(text);
	json_decref(j);
	return s;
}

TEST(ModuleSampleRate, RateChangeCompilesAgainKeepingTheParametersAndThePatch) {
	RackAt rack(44100.f);
	Loaded l = load(csd("rslider channel(\"a\"), range(0, 10, 1), value(1)\n"
						"rslider channel(\"b\"), range(0, 10, 2), value(2)\n"
						"cvoutput channel(\"out\")\n"
						"light channel(\"heardAtStart\")\n"
						"light channel(\"b\")\n"
						"light channel(\"sr\")\n",
		header(32) + "instr 1\ni1 chnget \"a\"\nchnset i1, \"heardAtStart\"\nchnset sr, \"sr\"\n"
					 "a1 poscil 1, 440\nchnset a1, \"out\"\nendin\n",
		kForever));
	QuorbelRackModule& m = *l.module;
	ASSERT_EQ(m.csoundStatus, 0);
	m.params[0].setValue(7.f);
	m.params[1].setValue(3.5f);
	processSamples(m, 1000);
	EXPECT_FLOAT_EQ(m.lights[0].getBrightness(), 1.f) << "the first pass hears the file's value";
	const std::string patch = patchText(m);

	rack.engine.addModule(&m);
	Csound* const before = m.csound;
	rack.engine.setSampleRate(44100.f);
	EXPECT_EQ(m.csound, before) << "the same rate needs no new compile";
	rack.engine.setSampleRate(48000.f);
	EXPECT_DOUBLE_EQ(m.csoundSampleRate, 48000.0);
	EXPECT_EQ(m.ksmps, 32);
	EXPECT_FLOAT_EQ(m.params[0].getValue(), 7.f);
	EXPECT_FLOAT_EQ(m.params[1].getValue(), 3.5f);
	EXPECT_EQ(patchText(m), patch);

	// The orchestra starts again and hears the parameters from its first
	// pass on; it plays at the new rate.
	processSamples(m, 33, 48000.f);
	EXPECT_FLOAT_EQ(m.lights[0].getBrightness(), 7.f);
	EXPECT_FLOAT_EQ(m.lights[1].getBrightness(), 3.5f);
	EXPECT_FLOAT_EQ(m.lights[2].getBrightness(), 48000.f);
	const std::vector<float> out = record(m, 0.5, 48000.f);
	EXPECT_NEAR(qtest::risingCrossingFrequency(out, 1, 0, 0, out.size(), 48000.0), 440.0, 0.2);
	rack.engine.removeModule(&m);
}

TEST(ModuleFailure, UncompilableInstrumentIsSilentButKeepsItsControls) {
	const std::string bad = csd("rslider channel(\"k\"), range(0, 5, 3)\ncvinput channel(\"in\")\ncvoutput channel(\"out\")\n",
		header(8) + "instr 1\nthis is not an opcode\nendin\n", kForever);
	StagedPlugin staged("Broken", bad);
	ASSERT_TRUE(staged.load());
	::testing::internal::CaptureStdout();
	auto first = staged.createModule();
	auto second = staged.createModule();
	const std::string printed = ::testing::internal::GetCapturedStdout();
	size_t count = 0;
	for (size_t at = printed.find("Csound could not compile\n"); at != std::string::npos;
		at = printed.find("Csound could not compile\n", at + 1))
		count++;
	EXPECT_EQ(count, 2u) << printed;

	EXPECT_NE(first->csoundStatus, 0);
	EXPECT_EQ(first->cvInputBuffers, nullptr);
	EXPECT_EQ(first->cvOutputBuffers, nullptr);
	EXPECT_EQ(first->inputs.size(), 1u);
	EXPECT_EQ(first->outputs.size(), 1u);
	EXPECT_FLOAT_EQ(first->params[0].getValue(), 3.f);
	first->inputs[0].setVoltage(2.f);
	first->outputs[0].setVoltage(0.f);
	processSamples(*first, 100);
	EXPECT_EQ(first->outputs[0].getVoltage(), 0.f);
}

TEST(ModuleFailure, MissingInstrumentFileDoesNotCompileAndHasNoControls) {
	StagedPlugin staged("NoFile", "", "NoFile");
	qtest::removeTree(staged.folder + "/NoFile.csd");
	ASSERT_TRUE(staged.load());
	auto m = staged.createModule();
	EXPECT_NE(m->csoundStatus, 0);
	EXPECT_TRUE(m->controls.empty());
	EXPECT_EQ(m->inputs.size(), 0u);
	processSamples(*m, 10);
}

TEST(ModuleFailure, PortWhoseChannelIsNotAnAudioChannelStaysAtZero) {
	// "out" is a control channel in the orchestra, so it cannot be bound as
	// the jack's audio channel; the good jack beside it still works.
	Loaded l = load(csd("cvoutput channel(\"out\")\ncvoutput channel(\"good\")\ncvinput channel(\"kin\")\n",
		header(4) + "chn_k \"out\", 2\nchn_k \"kin\", 1\ninstr 1\nchnset 3, \"out\"\nchnset a(2), \"good\"\nendin\n",
		kForever));
	QuorbelRackModule& m = *l.module;
	ASSERT_EQ(m.csoundStatus, 0);
	EXPECT_EQ(m.cvOutputBuffers[0], nullptr);
	EXPECT_NE(m.cvOutputBuffers[1], nullptr);
	EXPECT_EQ(m.cvInputBuffers[0], nullptr);
	m.inputs[0].setVoltage(1.f);
	processSamples(m, 20);
	EXPECT_EQ(m.outputs[0].getVoltage(), 0.f);
	EXPECT_FLOAT_EQ(m.outputs[1].getVoltage(), 2.f);
}

TEST(ModuleFailure, ParametersBeyondTheHostsSlotsAreRefusedWithOneLine) {
	std::string description;
	for (int i = 0; i < 1003; i++)
		description += "rslider channel(\"k" + std::to_string(i) + "\"), range(0, 1, 0.5)\n";
	StagedPlugin staged("Many", csd(description, header(32) + "instr 1\nendin\n", kForever));
	ASSERT_TRUE(staged.load());
	std::string printed;
	auto m = createPrinting(staged, printed);
	EXPECT_NE(printed.find("3 parameter controls beyond the first 1000"), std::string::npos) << printed;
	EXPECT_EQ(m->params.size(), 1000u);
	EXPECT_EQ(m->hostIds[999].paramId, 999);
	EXPECT_EQ(m->hostIds[1000].paramId, -1);
	processSamples(*m, 33);  // the control pass must stop at the last slot
	EXPECT_DOUBLE_EQ(channel(*m, "k999"), 0.5f);
}

TEST(ModuleLifetime, ModulesOfOneModelRunIndependently) {
	StagedPlugin staged("Twice", csd("rslider channel(\"k\"), range(0, 10, 1)\ncvoutput channel(\"out\")\n",
		header(4) + "instr 1\nk1 chnget \"k\"\nchnset a(k1), \"out\"\nendin\n", kForever));
	ASSERT_TRUE(staged.load());
	auto a = staged.createModule();
	auto b = staged.createModule();
	b->params[0].setValue(7.f);
	processSamples(*a, 20);
	processSamples(*b, 20);
	EXPECT_FLOAT_EQ(a->outputs[0].getVoltage(), 1.f);
	EXPECT_FLOAT_EQ(b->outputs[0].getVoltage(), 7.f);
	a.reset();  // one module's end leaves the other running
	processSamples(*b, 20);
	EXPECT_FLOAT_EQ(b->outputs[0].getVoltage(), 7.f);
}

} // namespace
