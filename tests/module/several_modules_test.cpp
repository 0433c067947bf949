// A plug-in of several instruments in the host: one model per module its
// manifest lists, each playing its own file; a listed module without its
// file; a patch holding modules of several of its models; Rack 2's bypass
// routes.
#include <QuorbelRackModule.hpp>
#include <gtest/gtest.h>

#include "common/patch_file.hpp"
#include "rack_flavour.hpp"
#include "staged_plugin.hpp"

#include <jansson.h>

#include <cmath>
#include <string>

using qtest::StagedPlugin;

namespace {

const std::string kHeader = "sr = 44100\nksmps = 16\nnchnls = 1\n0dbfs = 1\n";

// An instrument whose output is `volts` times its knob: which file a module
// plays shows at its jack.
std::string levelInstrument(int volts) {
	return qtest::csd("rslider channel(\"k\"), range(0, 10, 1)\ncvoutput channel(\"out\")\n",
		kHeader + "instr 1\nk1 chnget \"k\"\nchnset a(k1 * " + std::to_string(volts) + "), \"out\"\nendin\n",
		"i 1 0 z");
}

float levelAfterAWhile(QuorbelRackModule& m) {
	qtest::processSamples(m, 64);
	return m.outputs.empty() ? NAN : m.outputs[0].getVoltage();
}

std::vector<std::string> slugsOf(const rack::plugin::Plugin* plugin) {
	std::vector<std::string> slugs;
	for (const rack::plugin::Model* m : plugin->models)
		slugs.push_back(m->slug);
	return slugs;
}

// Rack refuses the plug-in when init leaves out a listed module, and Rack 2
// also when it adds one the manifest does not list: that the folder loads
// in either host says init added exactly the listed ones.
TEST(SeveralModules, EachListedModuleHasAModelPlayingItsOwnFile) {
	StagedPlugin staged("Trio", {{"Low", levelInstrument(1)}, {"Mid", levelInstrument(2)},
									{"High", levelInstrument(3)}, {"Sketch", levelInstrument(4), false}});
	std::string error;
	ASSERT_TRUE(staged.load(&error)) << error;
	EXPECT_EQ(slugsOf(staged.plugin), (std::vector<std::string>{"Low", "Mid", "High"}));
	EXPECT_EQ(staged.plugin->getModel("Sketch"), nullptr) << "an unlisted instrument is not loaded";
	const struct {
		const char* slug;
		float volts;
	} modules[] = {{"Low", 1.f}, {"Mid", 2.f}, {"High", 3.f}};
	for (const auto& c : modules) {
		std::unique_ptr<QuorbelRackModule> m = staged.createModule(c.slug);
		ASSERT_TRUE(m) << c.slug;
		EXPECT_EQ(m->instrumentFile, staged.folder + "/" + c.slug + ".csd");
		EXPECT_EQ(m->model->slug, c.slug);
		EXPECT_FLOAT_EQ(levelAfterAWhile(*m), c.volts) << c.slug;
	}
}

TEST(SeveralModules, ListedModuleWithoutItsFileIsAddedSilentAndNamedOnceInTheLog) {
	StagedPlugin staged("Duo", {{"Here", levelInstrument(2)}, {"Gone", ""}});
	::testing::internal::CaptureStdout();
	std::string error;
	const bool loaded = staged.load(&error);
	const std::string log = ::testing::internal::GetCapturedStdout();
	ASSERT_TRUE(loaded) << error;
	EXPECT_EQ(slugsOf(staged.plugin), (std::vector<std::string>{"Here", "Gone"}));
	const std::string file = staged.folder + "/Gone.csd";
	const std::string::size_type at = log.find(file);
	ASSERT_NE(at, std::string::npos) << log;
	EXPECT_EQ(log.find(file, at + 1), std::string::npos) << "one line: " << log;
	EXPECT_EQ(log.find("Here.csd"), std::string::npos) << log;

	std::unique_ptr<QuorbelRackModule> gone = staged.createModule("Gone");
	EXPECT_NE(gone->csoundStatus, 0);
	EXPECT_TRUE(gone->controls.empty());
	EXPECT_TRUE(gone->outputs.empty());
	qtest::processSamples(*gone, 64);
	std::unique_ptr<QuorbelRackModule> here = staged.createModule("Here");
	EXPECT_FLOAT_EQ(levelAfterAWhile(*here), 2.f) << "its neighbour plays";
}

// A patch holds modules of several models of the plug-in, and of other
// plug-ins: each module takes its own object's values and id.
TEST(SeveralModules, PatchOfSeveralModelsRestoresEachModule) {
	StagedPlugin staged("Trio", {{"Low", levelInstrument(1)}, {"Mid", levelInstrument(2)}, {"High", levelInstrument(3)}});
	ASSERT_TRUE(staged.load());
	json_t* modulesJ = json_array();
	json_t* coreJ = json_pack("{s:i, s:s, s:s}", "id", 1, "plugin", "Core", "model", "AudioInterface2");
	json_array_append_new(modulesJ, coreJ);
	const char* slugs[] = {"Low", "Mid", "High"};
	for (int i = 0; i < 3; i++) {
		std::unique_ptr<QuorbelRackModule> m = staged.createModule(slugs[i]);
		m->id = 10 + i;
		m->params[0].setValue(4.f + i);
		json_array_append_new(modulesJ, m->toJson());
	}
	json_t* patchJ = json_pack("{s:s, s:o}", "version", "2.4.1", "modules", modulesJ);
	const std::string patch = staged.root + "/all.vcv";
	ASSERT_EQ(json_dump_file(patchJ, patch.c_str(), 0), 0);
	json_decref(patchJ);

	for (int i = 2; i >= 0; i--) {
		std::unique_ptr<QuorbelRackModule> m = staged.createModule(slugs[i]);
		std::string error;
		ASSERT_TRUE(quorbel::restorePatch(patch, m.get(), error)) << error;
		EXPECT_FLOAT_EQ(m->params[0].getValue(), 4.f + i) << slugs[i];
		EXPECT_EQ(m->id, 10 + i);
		EXPECT_FLOAT_EQ(levelAfterAWhile(*m), (4.f + i) * (i + 1)) << slugs[i];
	}
}

// ---- bypass routes ----------------------------------------------------------

const std::string kEffect = qtest::csd("form size(120, 380), bypass(\"in\", \"out\")\n"
									   "cvinput bounds(10, 200, 24, 24), channel(\"in\")\n"
									   "cvoutput bounds(10, 300, 24, 24), channel(\"out\")\n"
									   "cvoutput bounds(60, 300, 24, 24), channel(\"side\")\n",
	kHeader + "instr 1\nchnset a(3), \"out\"\nchnset a(4), \"side\"\nendin\n", "i 1 0 z");

// Bypassed in Rack 2 (Ctrl+E), the effect passes its input to the output the
// form names, sample for sample and channel for channel; the other output
// falls silent. Rack v1 has no routes: a disabled module is silent.
TEST(Bypass, RoutesTheInputToItsOutputExactlyInRack2AndNowhereInRackV1) {
	StagedPlugin staged("Effect", kEffect);
	ASSERT_TRUE(staged.load());
	std::unique_ptr<QuorbelRackModule> m = staged.createModule();
	ASSERT_EQ(m->csoundStatus, 0);
	rack::engine::Engine engine;
	engine.addModule(m.get());
	m->inputs[0].channels = 1;
	m->outputs[0].channels = 1;
	engine.stepFrames(64);
	EXPECT_FLOAT_EQ(m->outputs[0].getVoltage(), 3.f);

	engine.bypassModule(m.get(), true);
	for (int i = 0; i < 200; i++) {
		const float v = std::sin(i * 0.37f) * 7.3f + (i % 3 == 0 ? 1e-7f : 0.f);
		m->inputs[0].setVoltage(v);
		engine.step();
		ASSERT_EQ(m->outputs[0].getVoltage(), qtest::kRack2 ? v : 0.f) << "frame " << i;
		ASSERT_EQ(m->outputs[1].getVoltage(), 0.f) << "an output without a route is silent";
	}
	// Polyphonic cables keep their channels through the route.
	m->inputs[0].channels = 3;
	for (int c = 0; c < 3; c++)
		m->inputs[0].voltages[c] = -1.5f * (c + 1);
	engine.step();
	EXPECT_EQ(m->outputs[0].getChannels(), qtest::kRack2 ? 3 : 1);
	for (int c = 0; c < 3; c++)
		EXPECT_EQ(m->outputs[0].getVoltage(c), qtest::kRack2 ? -1.5f * (c + 1) : 0.f) << c;

	m->inputs[0].channels = 1;
	engine.bypassModule(m.get(), false);
	engine.stepFrames(64);
	EXPECT_FLOAT_EQ(m->outputs[0].getVoltage(), 3.f) << "the module plays again";
	engine.removeModule(m.get());
}

// A pair that names no input, no output, or an output routed already makes
// no route, and the log says which and why; the good pair still routes.
TEST(Bypass, RoutesOfJacksThatAreNotThereAreLeftOutWithALine) {
	StagedPlugin staged("Routes",
		qtest::csd("form size(120, 380), bypass(\"out\", \"in\", \"in\", \"nowhere\", \"in\", \"out\", \"in\", "
				   "\"out\")\n"
				   "cvinput bounds(10, 200, 24, 24), channel(\"in\")\n"
				   "cvoutput bounds(10, 300, 24, 24), channel(\"out\")\n",
			kHeader + "instr 1\nendin\n", "i 1 0 z"));
	ASSERT_TRUE(staged.load());
	::testing::internal::CaptureStdout();
	std::unique_ptr<QuorbelRackModule> m = staged.createModule();
	const std::string log = ::testing::internal::GetCapturedStdout();
	EXPECT_NE(log.find("bypass(\"out\", \"in\") is left out: no CV input has the first channel"), std::string::npos)
		<< log;
	EXPECT_NE(log.find("bypass(\"in\", \"nowhere\") is left out: no CV output has the second channel"),
		std::string::npos)
		<< log;
	EXPECT_NE(log.find("bypass(\"in\", \"out\") is left out: that output already has a route"), std::string::npos)
		<< log;
#if QUORBEL_HOST_RACK >= 2
	ASSERT_EQ(m->bypassRoutes.size(), 1u);
	EXPECT_EQ(m->bypassRoutes[0].inputId, 0);
	EXPECT_EQ(m->bypassRoutes[0].outputId, 0);
#endif
}

} // namespace
