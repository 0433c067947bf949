// The panel played with the mouse through the host's event routing, the
// module's context actions, and patches saved and restored.
#include <QuorbelRackModule.hpp>
#include <gtest/gtest.h>
#include <jansson.h>

#include "common/patch_file.hpp"
#include "gfx/nvg_record.hpp"
#include "rack_flavour.hpp"
#include "staged_plugin.hpp"

#include <cmath>
#include <cstdlib>
#include <filesystem>

using qtest::csd;

namespace {

const std::string kHeader = "sr = 44100\nksmps = 32\nnchnls = 1\n0dbfs = 1\n";

// Widget boxes, in panel pixels, that the tests aim at.
const std::string kPanel =
	"form size(300, 380)\n"
	"rslider bounds(0, 0, 80, 80), channel(\"smooth\"), range(0, 10, 0, 1, 0.01)\n"     // param 0
	"rslider bounds(100, 0, 80, 80), channel(\"stepped\"), range(0, 10, 0, 1, 1)\n"     // param 1
	"checkbox bounds(0, 100, 80, 30), channel(\"check\")\n"                             // param 2
	"button bounds(100, 100, 80, 30), channel(\"button\"), range(0, 2, 0, 1, 1)\n"      // param 3
	"combobox bounds(0, 150, 80, 30), channel(\"menu\"), text(\"x\", \"y\", \"z\")\n"   // param 4
	"label bounds(100, 150, 80, 30), text(\"alone\")\n"
	"rslider bounds(200, 0, 80, 80), channel(\"under\"), range(0, 10, 5, 1, 0.01)\n"    // param 5
	"label bounds(210, 30, 60, 20), text(\"over\")\n"
	"checkbox bounds(200, 100, 80, 30), channel(\"lit\")\n"                             // param 6
	"light bounds(230, 105, 20, 20), channel(\"check\")\n"
	"rslider bounds(0, 200, 80, 80), channel(\"reversed\"), range(10, 2, 6, 1, 1)\n";  // param 7

// How far a 100-pixel drag turns a knob of range 0..10 (Rack v1: 1.5,
// Rack 2: 1).
const float kHundredPixels = 100 * qtest::kKnobPerPixel * 10;

const std::string kOrchestra = kHeader + "instr 1\nk1 chnget \"check\"\nchnset k1, \"check\"\nendin\n";

class Playing : public ::testing::Test {
protected:
	void SetUp() override {
		app.engine = &engine;
		app.window = &window;
		app.event = &state;
		rack::appSet(&app);
		window.vg = quorbel::nvgrec::context();
		staged.reset(new qtest::StagedPlugin("Panel", csd(kPanel, kOrchestra, "i 1 0 z")));
		std::string error;
		ASSERT_TRUE(staged->load(&error)) << error;
		panel.reset(rack::plugin::createModuleWithPanel(staged->model));
		module = static_cast<QuorbelRackModule*>(panel->module);
		ASSERT_EQ(module->csoundStatus, 0);
		engine.addModule(module);
		state.rootWidget = panel.get();
		frame();
	}
	void TearDown() override {
		state.finalizeWidget(panel.get());
		state.hoveredWidget = state.draggedWidget = state.selectedWidget = state.lastClickedWidget = nullptr;
		state.rootWidget = nullptr;
		if (module)
			engine.removeModule(module);
		panel.reset();
		staged.reset();
		rack::appSet(nullptr);
	}

	// One interface frame: the engine runs a 60th of a second, then the
	// widgets step.
	void frame() {
		engine.stepFrames(44100 / 60);
		state.time += 1.0 / 60;
		panel->step();
	}
	void settle() {
		for (int i = 0; i < 60; i++)
			frame();
	}
	void moveTo(float x, float y) {
		rack::math::Vec p(x, y);
		state.handleHover(p, p.minus(mouse));
		mouse = p;
	}
	void press(float x, float y) {
		moveTo(x, y);
		state.handleButton(mouse, rack::event::MOUSE_BUTTON_LEFT, rack::event::ACTION_PRESS, window.mods);
		state.handleButton(mouse, rack::event::MOUSE_BUTTON_LEFT, rack::event::ACTION_RELEASE, window.mods);
		frame();
	}
	void drag(float x, float y, float dy) {
		moveTo(x, y);
		state.handleButton(mouse, rack::event::MOUSE_BUTTON_LEFT, rack::event::ACTION_PRESS, window.mods);
		moveTo(x, y + dy);
		state.handleButton(mouse, rack::event::MOUSE_BUTTON_LEFT, rack::event::ACTION_RELEASE, window.mods);
		settle();
	}
	float param(int id) { return module->params[id].getValue(); }

	rack::App app;
	rack::engine::Engine engine;
	rack::Window window;
	rack::event::State state;
	std::unique_ptr<qtest::StagedPlugin> staged;
	std::unique_ptr<rack::app::ModuleWidget> panel;
	QuorbelRackModule* module = nullptr;
	rack::math::Vec mouse{-1000, -1000};
};

TEST_F(Playing, DragUpMovesAKnobByItsHostsShareOfTheRangePerPixel) {
	drag(40, 40, -100);
	EXPECT_NEAR(param(0), kHundredPixels, 1e-4f);
	drag(40, 40, 50);  // down again
	EXPECT_NEAR(param(0), kHundredPixels / 2, 1e-4f);
	drag(40, 40, 1000);  // far past the minimum: the target is clamped to 0
	EXPECT_NEAR(param(0), 0.f, 1e-6f);
	EXPECT_GE(param(0), 0.f);
}

// The engine glides a knob's move over a few frames; a module taken out of
// the engine (as a live host does when the file is reloaded) is never the
// target of that glide again, so nothing writes into it after it goes.
TEST_F(Playing, KnobMovesGlideInTheEngineAndStopAtAModulesRemoval) {
	auto dragOnly = [&](float dy) {
		moveTo(40, 40);
		state.handleButton(mouse, rack::event::MOUSE_BUTTON_LEFT, rack::event::ACTION_PRESS, window.mods);
		moveTo(40, 40 + dy);
		state.handleButton(mouse, rack::event::MOUSE_BUTTON_LEFT, rack::event::ACTION_RELEASE, window.mods);
	};
	dragOnly(-100);
	EXPECT_EQ(param(0), 0.f) << "the target is set, the value not yet";
	frame();
	const float part = param(0);
	EXPECT_GT(part, 0.f);
	EXPECT_LT(part, kHundredPixels) << "one frame moves part of the way";
	settle();
	EXPECT_NEAR(param(0), kHundredPixels, 1e-4f);

	dragOnly(-100);  // towards twice as far, then the module leaves mid-glide
	frame();
	engine.removeModule(module);
	const float left = param(0);
	EXPECT_GT(left, kHundredPixels);
	EXPECT_LT(left, 2 * kHundredPixels);
	engine.stepFrames(44100);
	EXPECT_EQ(param(0), left) << "the glide ends with the module's removal";
	// A move on the panel of a module outside the engine sets the value at
	// once: nothing would step it there. (A second later, so the press is
	// not taken for the second half of a double click.)
	state.time += 1.0;
	dragOnly(-100);
	EXPECT_NEAR(param(0), left + kHundredPixels, 1e-4f);
	engine.stepFrames(100);
	EXPECT_NEAR(param(0), left + kHundredPixels, 1e-4f);
	engine.addModule(module);
}

TEST_F(Playing, ControlAndShiftSlowTheDragDown) {
	struct Case {
		int mods;
		float expected;
	} cases[] = {{rack::event::MOD_CONTROL, kHundredPixels / qtest::kKnobControlDivisor},
		{rack::event::MOD_CONTROL | rack::event::MOD_SHIFT, kHundredPixels / qtest::kKnobControlShiftDivisor}};
	for (const Case& c : cases) {
		module->params[0].setValue(0.f);
		window.mods = c.mods;
		drag(40, 40, -100);
		EXPECT_NEAR(param(0), c.expected, 1e-5f) << "mods " << c.mods;
	}
	window.mods = 0;
}

TEST_F(Playing, KnobWithWholeIncrementsMovesInWholeSteps) {
	// A drag short of a step leaves it; a longer one lands on a whole value.
	float expected = 0.f;
	for (float dy : {-100.f, -20.f, -50.f, -250.f, 130.f}) {
		SCOPED_TRACE(dy);
		expected = qtest::snappedDrag(expected, -dy * qtest::kKnobPerPixel * 10);
		drag(140, 40, dy);
		EXPECT_FLOAT_EQ(param(1), expected);
		EXPECT_EQ(param(1), std::round(param(1)));
	}
	EXPECT_GE(param(1), 2.f);
}

TEST_F(Playing, SteppedKnobWithItsRangeReversedClampsAsItsRackDoes) {
	// Rack v1 clamps the snapped value without putting the limits in order,
	// which gives the minimum whatever the drag. Rack 2 puts them in order
	// first, and the knob moves by the whole steps a drag gathers, its range
	// (2 - 10) counted downwards.
	const struct {
		const char* name;
		float dy;
	} cases[] = {{"up", -100}, {"down", 100}, {"a pixel", -1}, {"far up", -1500}};
	for (const auto& c : cases) {
		module->params[7].setValue(6.f);
		drag(40, 240, c.dy);
		const float rack2 = rack::math::clamp(qtest::snappedDrag(6.f, -c.dy * qtest::kKnobPerPixel * (2.f - 10.f)), 2.f, 10.f);
		EXPECT_FLOAT_EQ(param(7), qtest::kRack2 ? rack2 : 10.f) << c.name;
	}
}

TEST_F(Playing, PressInTheKnobsCornerOutsideItsCircleDoesNothing) {
	drag(3, 3, -100);
	EXPECT_FLOAT_EQ(param(0), 0.f);
	drag(78, 78, -100);
	EXPECT_FLOAT_EQ(param(0), 0.f);
}

TEST_F(Playing, SwitchesStepAndWrapAtTheirMaximum) {
	struct Case {
		const char* name;
		int id;
		float x, y;
		std::vector<float> values;
	} cases[] = {
		{"checkbox", 2, 40, 115, {1, 0, 1}},
		{"button 0..2", 3, 140, 115, {1, 2, 0, 1}},
		{"combo box of three", 4, 40, 165, {1, 2, 3, 0}},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		EXPECT_FLOAT_EQ(param(c.id), 0.f);
		for (float expected : c.values) {
			press(c.x, c.y);
			// Presses a second apart: never a double click.
			engine.stepFrames(44100);
			state.time += 1.0;
			EXPECT_FLOAT_EQ(param(c.id), expected);
		}
	}
}

TEST_F(Playing, ComboBoxShowsTheItemOfItsValue) {
	// Values 0 and 1 both show the first item; 3 shows the last of three.
	const char* shown[] = {"x", "x", "y", "z", "x"};
	rack::app::ParamWidget* menu = panel->getParam(4);
	ASSERT_NE(menu, nullptr);
	for (int step = 0; step < 5; step++) {
		SCOPED_TRACE(step);
		quorbel::nvgrec::clear();
		rack::widget::Widget::DrawArgs args;
		args.vg = window.vg;
		args.clipBox = rack::math::Rect(rack::math::Vec(0, 0), menu->box.size);
		menu->draw(args);
		std::vector<quorbel::nvgrec::Call> texts = quorbel::nvgrec::callsNamed("nvgTextBox");
		ASSERT_EQ(texts.size(), 1u);
		EXPECT_EQ(texts[0].text, shown[step]);
		press(40, 165);
		state.time += 1.0;
	}
}

TEST_F(Playing, PressesOnLabelsAndLightsReachTheWidgetUnderThemOrNothing) {
	// A label alone: nothing changes anywhere.
	std::vector<float> before;
	for (int i = 0; i < 7; i++)
		before.push_back(param(i));
	press(140, 165);
	for (int i = 0; i < 7; i++)
		EXPECT_FLOAT_EQ(param(i), before[i]) << "param " << i;
	// A label over a knob: the drag turns the knob.
	drag(240, 40, -100);
	EXPECT_NEAR(param(5), 5.f + kHundredPixels, 1e-4f);
	// A light over a checkbox: the press switches the checkbox.
	state.time += 1.0;
	press(240, 115);
	EXPECT_FLOAT_EQ(param(6), 1.f);
}

TEST_F(Playing, DoubleClickResetsAKnobAndStepsASwitchTwice) {
	module->params[0].setValue(7.f);
	module->params[2].setValue(0.f);
	frame();
	for (float x : {40.f})
		for (int i = 0; i < 2; i++) {
			moveTo(x, 40);
			state.handleButton(mouse, rack::event::MOUSE_BUTTON_LEFT, rack::event::ACTION_PRESS, 0);
			state.handleButton(mouse, rack::event::MOUSE_BUTTON_LEFT, rack::event::ACTION_RELEASE, 0);
		}
	EXPECT_FLOAT_EQ(param(0), 0.f) << "back to the knob's default";
	state.time += 1.0;
	for (int i = 0; i < 2; i++) {
		moveTo(40, 115);
		state.handleButton(mouse, rack::event::MOUSE_BUTTON_LEFT, rack::event::ACTION_PRESS, 0);
		state.handleButton(mouse, rack::event::MOUSE_BUTTON_LEFT, rack::event::ACTION_RELEASE, 0);
	}
	EXPECT_FLOAT_EQ(param(2), 0.f) << "two presses: on, then off";
}

TEST_F(Playing, NewValueReachesCsoundAtTheNextControlPeriodBoundary) {
	// The orchestra echoes the checkbox's channel into the light's.
	auto seen = [&] { return module->csound->GetChannel("check", nullptr); };
	while (module->sampleIndex != module->ksmps)
		engine.step();
	engine.step();  // a boundary has just passed
	ASSERT_EQ(seen(), 0.0);
	press(40, 115);  // press() runs a frame; step to just before the next boundary instead
	ASSERT_FLOAT_EQ(param(2), 1.f);
	module->params[2].setValue(0.f);
	while (module->sampleIndex != module->ksmps)
		engine.step();
	engine.step();
	ASSERT_EQ(seen(), 0.0);

	moveTo(40, 115);
	state.time += 1.0;
	state.handleButton(mouse, rack::event::MOUSE_BUTTON_LEFT, rack::event::ACTION_PRESS, 0);
	state.handleButton(mouse, rack::event::MOUSE_BUTTON_LEFT, rack::event::ACTION_RELEASE, 0);
	ASSERT_FLOAT_EQ(param(2), 1.f);
	const int left = module->ksmps - module->sampleIndex;
	for (int i = 0; i < left; i++) {
		engine.step();
		ASSERT_EQ(seen(), 0.0) << "before the boundary, " << i;
	}
	engine.step();
	EXPECT_EQ(seen(), 1.0);
}

TEST_F(Playing, InitialiseSetsEveryParameterToItsDefault) {
	rack::random::seed(7);
	panel->randomizeAction();
	int moved = 0;
	for (int i = 0; i < 7; i++)
		moved += param(i) != module->paramQuantities[i]->getDefaultValue();
	EXPECT_GE(moved, 4) << "randomise should move most parameters";
	panel->resetAction();
	for (int i = 0; i < 7; i++)
		EXPECT_FLOAT_EQ(param(i), module->paramQuantities[i]->getDefaultValue()) << "param " << i;
}

TEST_F(Playing, RandomiseWithOneSeedIsRepeatable) {
	rack::random::seed(42);
	panel->randomizeAction();
	std::vector<float> first;
	for (int i = 0; i < 7; i++)
		first.push_back(param(i));
	rack::random::seed(42);
	panel->randomizeAction();
	for (int i = 0; i < 7; i++)
		EXPECT_EQ(param(i), first[i]);
	EXPECT_EQ(param(1), std::round(param(1))) << "a stepped knob randomises to whole values";
}

// Only parameters with a control change: the other slots keep what they
// hold, and switches and the stepped knob take whole values in their range.
TEST_F(Playing, InitialiseAndRandomiseLeaveSlotsWithoutAControlAlone) {
	const int used = 8;
	for (int i = used; i < QuorbelRackModule::MAX_PARAMETERS; i++)
		module->params[i].setValue(0.5f);
	const int whole[] = {1, 2, 3, 4, 6, 7};
	rack::random::seed(3);
	for (int round = 0; round < 8; round++) {
		SCOPED_TRACE(round);
		panel->randomizeAction();
		for (int id : whole) {
			EXPECT_EQ(param(id), std::round(param(id))) << "param " << id;
			// (A range may be given from its maximum down.)
			const float a = module->paramQuantities[id]->getMinValue(), b = module->paramQuantities[id]->getMaxValue();
			EXPECT_GE(param(id), std::min(a, b)) << "param " << id;
			EXPECT_LE(param(id), std::max(a, b)) << "param " << id;
		}
		panel->resetAction();
		for (int i = 0; i < used; i++)
			EXPECT_EQ(param(i), module->paramQuantities[i]->getDefaultValue()) << "param " << i;
	}
	int moved = 0;
	for (int i = used; i < QuorbelRackModule::MAX_PARAMETERS; i++)
		moved += param(i) != 0.5f;
	EXPECT_EQ(moved, 0) << "slots without a control changed";
}

TEST_F(Playing, PatchRoundTripKeepsEveryParameter) {
	for (int i = 0; i < 7; i++)
	{
		float v = module->paramQuantities[i]->getMinValue() + 0.37f * (i + 1) / 7 * module->paramQuantities[i]->getRange();
		// Switches and the stepped knob hold whole values (Rack 2 rounds
		// them as it loads).
		if (i != 0 && i != 5)
			v = std::round(v);
		module->params[i].setValue(v);
	}
	const std::string path = staged->root + "/patch.json";
	std::string error;
	module->id = 12;
	ASSERT_TRUE(quorbel::savePatch(path, module, error)) << error;

	std::unique_ptr<rack::engine::Module> other(staged->model->createModule());
	ASSERT_TRUE(quorbel::restorePatch(path, other.get(), error)) << error;
	for (int i = 0; i < 1000; i++)
		ASSERT_EQ(other->params[i].getValue(), module->params[i].getValue()) << "param " << i;
	EXPECT_EQ(other->id, 12);
}

// Rack 2 saves a patch as a zstd tar of its folder: ./patch.json beside each
// module's storage. Made here with the tar and zstd commands, as Rack's own
// archive is a plain POSIX tar compressed in one frame.
std::string rack2Archive(const std::string& folder, const std::string& name) {
	const std::string archive = folder + "/../" + name;
	const std::string command = "tar -C '" + folder + "' -c . | zstd -q -f -o '" + archive + "'";
	return std::system(command.c_str()) == 0 ? archive : "";
}

TEST_F(Playing, Rack2PatchArchivesLoadAndDamagedOnesAreRefusedByName) {
	const std::string patch = R"({"version": "2.4.1", "modules": [
		{"id": 1, "plugin": "Core", "model": "AudioInterface2", "params": []},
		{"id": 9, "plugin": "Panel", "version": "2.0.0", "model": "Panel", "pos": [0, 0],
		 "params": [{"value": 6.25, "id": 0}, {"value": 1.0, "id": 2}]}], "cables": []})";
	const std::string good = staged->root + "/good", none = staged->root + "/none";
	std::filesystem::create_directories(good + "/modules/9");
	std::filesystem::create_directories(none + "/modules/9");
	qtest::writeFile(good + "/patch.json", patch);
	qtest::writeFile(good + "/modules/9/notes.txt", "patch storage");
	qtest::writeFile(none + "/modules/9/notes.txt", "patch storage only");
	const std::string goodVcv = rack2Archive(good, "good.vcv"), noneVcv = rack2Archive(none, "none.vcv");
	ASSERT_FALSE(goodVcv.empty() || noneVcv.empty()) << "tar and zstd make the fixtures";
	const std::string bytes = qtest::readFile(goodVcv);
	const std::string cut = staged->root + "/cut.vcv";
	qtest::writeFile(cut, bytes.substr(0, bytes.size() - 8));
	const std::string junk = staged->root + "/junk.vcv";
	qtest::writeFile(junk, bytes.substr(0, 4) + std::string(64, 'x'));

	std::string error;
	ASSERT_TRUE(quorbel::restorePatch(goodVcv, module, error)) << error;
	EXPECT_FLOAT_EQ(param(0), 6.25f);
	EXPECT_FLOAT_EQ(param(2), 1.f);
	EXPECT_EQ(module->id, 9);

	const struct {
		const std::string& path;
		const char* reason;
	} bad[] = {{noneVcv, "without patch.json"}, {cut, "ends"}, {junk, "damaged"}};
	for (const auto& b : bad) {
		SCOPED_TRACE(b.path);
		module->params[0].setValue(3.f);
		error.clear();
		EXPECT_FALSE(quorbel::restorePatch(b.path, module, error));
		EXPECT_EQ(error.find(b.path + ": "), 0u) << error;
		EXPECT_NE(error.find(b.reason), std::string::npos) << error;
		EXPECT_FLOAT_EQ(param(0), 3.f) << "nothing changes";
	}
}

TEST_F(Playing, PatchOfAnotherModelIsRefusedAndChangesNothing) {
	const std::string path = staged->root + "/other.json";
	qtest::writeFile(path, R"({"id": 3, "plugin": "Panel", "version": "1.0.0", "model": "Elsewhere",
		"params": [{"id": 0, "value": 9}]})");
	std::string error;
	EXPECT_FALSE(quorbel::restorePatch(path, module, error));
	EXPECT_NE(error.find("Elsewhere"), std::string::npos) << error;
	EXPECT_FLOAT_EQ(param(0), 0.f);

	// A whole patch: the first module of this plug-in and model is used.
	qtest::writeFile(path, R"({"version": "1.1.6", "modules": [
		{"id": 1, "plugin": "Core", "model": "AudioInterface", "params": []},
		{"id": 5, "plugin": "Panel", "version": "1.0.0", "model": "Panel", "params": [{"id": 0, "value": 4.5}]},
		{"id": 6, "plugin": "Panel", "version": "1.0.0", "model": "Panel", "params": [{"id": 0, "value": 8}]}],
		"cables": []})");
	ASSERT_TRUE(quorbel::restorePatch(path, module, error)) << error;
	EXPECT_FLOAT_EQ(param(0), 4.5f);
	EXPECT_EQ(module->id, 5);

	qtest::writeFile(path, R"({"version": "1.1.6", "modules": [{"id": 1, "plugin": "Core", "model": "Notes"}]})");
	EXPECT_FALSE(quorbel::restorePatch(path, module, error));
	EXPECT_NE(error.find("Core/Notes"), std::string::npos) << error;
	qtest::writeFile(path, "{\"modules\": [");
	EXPECT_FALSE(quorbel::restorePatch(path, module, error));
	EXPECT_NE(error.find(path + ":"), std::string::npos) << error;
}

// Found by fuzzing the patch reader: a value beyond float range became
// infinite (an undefined conversion), and the patch saved after it held the
// parameter without a value.
TEST_F(Playing, PatchValuesBeyondFloatRangeKeepTheParametersValue) {
	const std::string path = staged->root + "/huge.json";
	qtest::writeFile(path, R"({"plugin": "Panel", "model": "Panel", "params": [
		{"id": 0, "value": 1e300}, {"id": 1, "value": -6.4e38}, {"id": 2, "value": 3.4e38}]})");
	module->params[0].setValue(0.25f);
	module->params[1].setValue(0.5f);
	std::string error;
	ASSERT_TRUE(quorbel::restorePatch(path, module, error)) << error;
	EXPECT_EQ(param(0), 0.25f);
	EXPECT_EQ(param(1), 0.5f);
	// The largest values a float holds are read as they are; Rack 2 then
	// clamps them into the range, as it does every loaded value.
	EXPECT_EQ(param(2), qtest::kRack2 ? 1.f : 3.4e38f);

	const std::string saved = staged->root + "/saved.json";
	ASSERT_TRUE(quorbel::savePatch(saved, module, error)) << error;
	std::unique_ptr<rack::engine::Module> other(staged->model->createModule());
	ASSERT_TRUE(quorbel::restorePatch(saved, other.get(), error)) << error;
	for (int i = 0; i < 3; i++)
		EXPECT_EQ(other->params[i].getValue(), module->params[i].getValue()) << "param " << i;
}

// All 1000 parameters through a saved patch and back.
TEST(Patches, RoundTripOfAThousandParameters) {
	std::string description;
	for (int i = 0; i < 1000; i++)
		description += "rslider channel(\"k" + std::to_string(i) + "\"), range(-500, 500, 0)\n";
	qtest::StagedPlugin staged("Thousand", csd(description, kHeader + "instr 1\nendin\n", "i 1 0 z"));
	ASSERT_TRUE(staged.load());
	auto a = staged.createModule();
	for (int i = 0; i < 1000; i++)
		a->params[i].setValue(i - 499.5f + i * 1e-4f);  // inside the range, which Rack 2 enforces
	const std::string path = staged.root + "/thousand.json";
	std::string error;
	ASSERT_TRUE(quorbel::savePatch(path, a.get(), error)) << error;
	auto b = staged.createModule();
	ASSERT_TRUE(quorbel::restorePatch(path, b.get(), error)) << error;
	for (int i = 0; i < 1000; i++)
		ASSERT_EQ(b->params[i].getValue(), a->params[i].getValue()) << "param " << i;
}

} // namespace
