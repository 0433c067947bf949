// Rack's context menus in the host: a parameter's value shown and typed,
// the module's Initialize, Randomize, Disable and presets, and the keys that
// do the same, all through the event routing a window feeds.
#include <QuorbelRackModule.hpp>
#include <gtest/gtest.h>
#include <jansson.h>

#include "gfx/nvg_record.hpp"
#include "rack_flavour.hpp"
#include "staged_plugin.hpp"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>

using qtest::csd;

namespace {

// ---- what a quantity shows and reads ------------------------------------------

struct DisplayCase {
	const char* name;
	float min, max, value;
	float base, multiplier, offset;
	const char* shown;   // getDisplayValueString
	const char* typed;   // what the user types
	float after;         // the value it sets
};
void PrintTo(const DisplayCase& c, std::ostream* os) {
	*os << c.name;
}
class Display : public ::testing::TestWithParam<DisplayCase> {};

TEST_P(Display, ShowsAndReadsAsRackDoes) {
	const DisplayCase c = GetParam();
	rack::engine::Module m;
	m.config(1, 0, 0, 0);
	m.configParam(0, c.min, c.max, c.min, "Cutoff", " Hz", c.base, c.multiplier, c.offset);
	rack::engine::ParamQuantity* q = m.paramQuantities[0];
	q->setValue(c.value);
	EXPECT_EQ(q->getDisplayValueString(), c.shown);
	EXPECT_EQ(q->getString(), std::string("Cutoff: ") + c.shown + " Hz");
	q->setDisplayValueString(c.typed);
	EXPECT_NEAR(q->getValue(), c.after, std::fabs(c.after) * 1e-5f + 1e-6f);
}

INSTANTIATE_TEST_SUITE_P(Quantities, Display,
	::testing::Values(DisplayCase{"Plain", 0, 10, 2.5f, 0, 1, 0, "2.5", "7", 7},
		DisplayCase{"FivePlaces", 0, 10, 1.f / 3.f, 0, 1, 0, "0.33333", "0.25", 0.25f},
		DisplayCase{"Kilo", 0, 20000, 440, 0, 1, 0, "440", "1.5k", 1500},
		DisplayCase{"KiloAfterASpace", 0, 20000, 440, 0, 1, 0, "440", "2 kHz", 2000},
		DisplayCase{"Milli", 0, 1, 0.5f, 0, 1, 0, "0.5", "20m", 0.02f},
		DisplayCase{"Micro", 0, 1, 0.5f, 0, 1, 0, "0.5", "250u", 0.00025f},
		DisplayCase{"Nano", 0, 1, 0.5f, 0, 1, 0, "0.5", "3n", 3e-9f},
		DisplayCase{"Mega", 0, 1e7f, 0, 0, 1, 0, "0", "2M", 2e6f},
		DisplayCase{"Giga", 0, 1e10f, 0, 0, 1, 0, "0", "1.5G", 1.5e9f},
		DisplayCase{"OtherSuffixIgnored", 0, 1000, 0, 0, 1, 0, "0", "440Hz", 440},
		DisplayCase{"NotANumberChangesNothing", 0, 10, 3, 0, 1, 0, "3", "loud", 3},
		DisplayCase{"ClampedToTheRange", 0, 10, 3, 0, 1, 0, "3", "1k", 10},
		DisplayCase{"ScaledAndOffset", 0, 1, 0.5f, 0, 100, -50, "0", "25", 0.75f},
		DisplayCase{"MinusZeroShownAsZero", -1, 1, 0.f, 0, -1, 0, "0", "-0.5", 0.5f},
		DisplayCase{"Exponential", 0, 1, 0.5f, 16, 1, 0, "4", "2", 0.25f},
		DisplayCase{"Logarithmic", 1, 100, 10, -10, 1, 0, "1", "2", 100}),
	[](const ::testing::TestParamInfo<DisplayCase>& i) { return std::string(i.param.name); });

// A quantity configured without a label is named after its id, as Rack
// names it.
TEST(Display, UnlabelledParameterIsNamedByItsNumber) {
	rack::engine::Module m;
	m.config(3, 0, 0, 0);
	m.configParam(2, 0, 1, 0.45f);
	m.params[2].setValue(0.45f);
	EXPECT_EQ(m.paramQuantities[2]->getString(), "#3: 0.45");
}

// ---- menus on the panel -----------------------------------------------------------

const std::string kPanel =
	"form size(300, 380)\n"
	"rslider bounds(0, 0, 80, 80), channel(\"gain\"), range(0, 10, 2, 1, 0.01)\n"   // param 0
	"checkbox bounds(0, 100, 80, 30), channel(\"on\"), value(1), range(0, 1, 1, 1, 1)\n"  // param 1
	"combobox bounds(0, 150, 80, 30), channel(\"wave\"), text(\"x\", \"y\", \"z\")\n"  // param 2
	"rslider bounds(100, 0, 80, 80), channel(\"steps\"), range(0, 8, 4, 1, 1)\n"   // param 3
	"cvoutput bounds(200, 300, 24, 24), channel(\"out\")\n";

const std::string kOrchestra =
	"sr = 44100\nksmps = 32\nnchnls = 1\n0dbfs = 1\n"
	"instr 1\n  kg chnget \"gain\"\n  chnset a(kg), \"out\"\nendin\n";

// The plug-in's factory presets, as an author ships them: ordered by a
// number, one in a folder of its own, and files Rack 2 does not list.
void writeFactoryPresets(const std::string& folder) {
	auto preset = [](float gain) {
		return "{\"plugin\": \"Menus\", \"model\": \"Menus\", \"params\": [{\"id\": 0, \"value\": " +
			std::to_string(gain) + "}]}";
	};
	std::filesystem::create_directories(folder + "/Pads");
	qtest::writeFile(folder + "/02_Dark.vcvm", preset(5));
	qtest::writeFile(folder + "/01_Bright.vcvm", preset(7));
	qtest::writeFile(folder + "/Pads/Soft.vcvm", preset(3));
	qtest::writeFile(folder + "/template.vcvm", preset(1));
	qtest::writeFile(folder + "/notes.txt", "not a preset");
}

class Menus : public ::testing::Test {
protected:
	void SetUp() override {
		app.engine = &engine;
		app.window = &window;
		app.event = &state;
		app.scene = &scene;
		rack::appSet(&app);
		window.vg = quorbel::nvgrec::context();
		dir = qtest::makeTempDir("quorbel-menus");
		setenv("QUORBEL_USER_DIR", dir.c_str(), 1);
		staged.reset(new qtest::StagedPlugin("Menus", csd(kPanel, kOrchestra, "i 1 0 z")));
		writeFactoryPresets(staged->folder + "/presets/Menus");
		std::string error;
		ASSERT_TRUE(staged->load(&error)) << error;
		panel = rack::plugin::createModuleWithPanel(staged->model);
		module = static_cast<QuorbelRackModule*>(panel->module);
		ASSERT_EQ(module->csoundStatus, 0);
		engine.addModule(module);
		// The window's layout: the scene in window pixels, the panel in it
		// at zoom 2.
		scene.box.size = rack::math::Vec(800, 900);
		zoom = new rack::widget::ZoomWidget;
		zoom->setZoom(2.f);
		zoom->addChild(panel);
		scene.addChild(zoom);
		state.rootWidget = &scene;
		step();
	}
	void TearDown() override {
		if (module)
			engine.removeModule(module);
		scene.clearChildren();
		state.rootWidget = nullptr;
		staged.reset();
		unsetenv("QUORBEL_USER_DIR");
		qtest::removeTree(dir);
		rack::appSet(nullptr);
	}

	void step() {
		engine.stepFrames(64);
		state.time += 1.0 / 60;
		scene.step();
	}
	// Window pixels.
	void moveTo(rack::math::Vec p) {
		state.handleHover(p, p.minus(mouse));
		mouse = p;
	}
	void click(rack::math::Vec p, int button = rack::event::MOUSE_BUTTON_LEFT, int mods = 0) {
		moveTo(p);
		state.handleButton(mouse, button, rack::event::ACTION_PRESS, mods);
		state.handleButton(mouse, button, rack::event::ACTION_RELEASE, mods);
		step();
	}
	// Panel pixels, as the description's bounds give them.
	void rightClick(float x, float y) {
		click(rack::math::Vec(x, y).mult(2.f), rack::event::MOUSE_BUTTON_RIGHT);
	}
	void key(int k, int mods = 0) {
		state.handleKey(mouse, k, 0, rack::event::ACTION_PRESS, mods);
		state.handleKey(mouse, k, 0, rack::event::ACTION_RELEASE, mods);
		step();
	}
	void type(const std::string& text) {
		for (char c : text)
			state.handleText(mouse, (unsigned char)c);
		key(rack::event::KEY_ENTER);
	}

	std::vector<rack::ui::Menu*> menus() {
		std::vector<rack::ui::Menu*> list;
		for (rack::widget::Widget* w : scene.children) {
			if (dynamic_cast<rack::ui::MenuOverlay*>(w)) {
				for (rack::widget::Widget* m : w->children)
					if (auto* menu = dynamic_cast<rack::ui::Menu*>(m))
						list.push_back(menu);
			}
		}
		return list;
	}
	// The texts of a menu's rows, labels and items alike.
	std::vector<std::string> texts(rack::ui::Menu* menu) {
		std::vector<std::string> list;
		for (rack::widget::Widget* w : menu->children) {
			if (auto* item = dynamic_cast<rack::ui::MenuItem*>(w))
				list.push_back(item->text + (item->rightText.empty() ? "" : " | " + item->rightText));
			else if (auto* label = dynamic_cast<rack::ui::MenuLabel*>(w))
				list.push_back(label->text);
			else if (dynamic_cast<rack::ui::TextField*>(w))
				list.push_back("[field]");
			else
				list.push_back("-");
		}
		return list;
	}
	rack::widget::Widget* entry(const std::string& text) {
		for (rack::ui::Menu* menu : menus()) {
			for (rack::widget::Widget* w : menu->children) {
				auto* item = dynamic_cast<rack::ui::MenuItem*>(w);
				if (item && item->text == text)
					return item;
			}
		}
		return nullptr;
	}
	// Hovers an item (opening its submenu) and clicks it.
	void choose(const std::string& text) {
		rack::widget::Widget* w = entry(text);
		ASSERT_NE(w, nullptr) << "no item \"" << text << "\"";
		const rack::math::Vec at = w->parent->getRelativeOffset(w->box.getCenter(), &scene);
		moveTo(at);
		step();
		click(at);
	}
	rack::ui::TextField* field() {
		return dynamic_cast<rack::ui::TextField*>(state.selectedWidget);
	}
	// The value a parameter was set to: Rack 2 glides a knob there through
	// the engine's smoothing.
	float param(int id) { return module->paramQuantities[id]->getValue(); }

	rack::App app;
	rack::engine::Engine engine;
	rack::Window window;
	rack::event::State state;
	rack::app::Scene scene;
	rack::widget::ZoomWidget* zoom = nullptr;
	std::unique_ptr<qtest::StagedPlugin> staged;
	rack::app::ModuleWidget* panel = nullptr;
	QuorbelRackModule* module = nullptr;
	rack::math::Vec mouse{-1000, -1000};
	std::string dir;
};

// A right click on a knob, a checkbox or a combo box opens the parameter's
// menu at the mouse: its label and value, a 100-pixel field holding the
// value ready to be typed over, and Initialize.
TEST_F(Menus, ParameterMenuShowsTheValueReadyToType) {
	struct Case {
		float x, y;
		int paramId;
		std::string label, value;
	};
	// Both Racks name each parameter after its channel here; Rack 2 shows a
	// switch's value by its text.
	const Case cases[] = {Case{40, 40, 0, "gain: 2", "2"},
		Case{40, 115, 1, qtest::kRack2 ? "on: On" : "on: 1", qtest::kRack2 ? "On" : "1"},
		Case{40, 165, 2, qtest::kRack2 ? "wave: x" : "wave: 0", qtest::kRack2 ? "x" : "0"}};
	for (const Case& c : cases) {
		rightClick(c.x, c.y);
		std::vector<rack::ui::Menu*> open = menus();
		ASSERT_EQ(open.size(), 1u) << c.label;
		EXPECT_EQ(texts(open[0]), (std::vector<std::string>{c.label, "[field]", "Initialize | Double-click"}));
		EXPECT_EQ(open[0]->box.pos.x, c.x * 2) << "the menu opens at the mouse";
		ASSERT_NE(field(), nullptr) << "the field has the keyboard";
		EXPECT_EQ(field()->text, c.value);
		EXPECT_EQ(field()->box.size.x, open[0]->box.size.x) << "rows share the menu's width";
		EXPECT_GE(field()->box.size.x, 100.f);
		EXPECT_EQ(std::min(field()->cursor, field()->selection), 0);
		EXPECT_EQ(std::max(field()->cursor, field()->selection), (int)c.value.size()) << "all of it selected";
		key(rack::event::KEY_ESCAPE);
		EXPECT_TRUE(menus().empty()) << "Escape closes it";
	}
}

// What is typed and entered reaches the parameter through its display value
// (SI suffixes read, the range enforced); Initialize goes back to the
// default; keys typed into the field belong to it.
TEST_F(Menus, TypedValuesAndInitializeReachTheParameter) {
	rightClick(40, 40);
	type("7.25");
	EXPECT_FLOAT_EQ(param(0), 7.25f);
	EXPECT_TRUE(menus().empty()) << "Enter closes the menu";

	rightClick(40, 40);
	type("20m");
	EXPECT_FLOAT_EQ(param(0), 0.02f);
	rightClick(40, 40);
	type("1k");
	EXPECT_FLOAT_EQ(param(0), 10.f) << "clamped to the top of the range";

	rightClick(40, 40);
	choose("Initialize");
	EXPECT_FLOAT_EQ(param(0), 2.f);
	EXPECT_TRUE(menus().empty());

	// A switch initialises too, though a double click on it does not.
	module->params[1].setValue(0.f);
	rightClick(40, 115);
	choose("Initialize");
	EXPECT_FLOAT_EQ(param(1), 1.f);

	// Backspace and the arrows edit; a stray Ctrl+I typed there is the
	// field's, not the module's.
	module->params[0].setValue(3.f);
	rightClick(40, 40);
	ASSERT_NE(field(), nullptr);
	key(rack::event::KEY_RIGHT);
	state.handleText(mouse, '5');
	key(rack::event::KEY_LEFT);
	key(rack::event::KEY_BACKSPACE);
	EXPECT_EQ(field()->text, "5");
	key('I', rack::event::MOD_CONTROL);
	EXPECT_FLOAT_EQ(param(0), 3.f);
	key(rack::event::KEY_ENTER);
	EXPECT_FLOAT_EQ(param(0), 5.f);
}

// A click beside a menu closes it and does nothing else.
TEST_F(Menus, ClickBesideTheMenuClosesIt) {
	rightClick(40, 40);
	ASSERT_EQ(menus().size(), 1u);
	click(rack::math::Vec(700, 800));
	EXPECT_TRUE(menus().empty());
	EXPECT_FLOAT_EQ(param(0), 2.f);
	rightClick(40, 40);
	rightClick(250, 250);
	EXPECT_TRUE(menus().empty()) << "the second right click closed the first menu rather than opening another";
}

// A right click on the panel beside every control opens the module's menu;
// its items do what the keys over the module do.
TEST_F(Menus, ModuleMenuAndItsKeys) {
	rightClick(250, 200);
	std::vector<rack::ui::Menu*> open = menus();
	ASSERT_EQ(open.size(), 1u);
	const std::string label = staged->plugin->brand + " " + staged->model->name;
	const std::string bypass = qtest::kBypassItem;
	EXPECT_EQ(texts(open[0]), (std::vector<std::string>{label, "Preset | " RIGHT_ARROW, "Initialize | Ctrl+I",
								 "Randomize | Ctrl+R", bypass + " | Ctrl+E"}));

	module->params[0].setValue(9.f);
	choose("Initialize");
	EXPECT_FLOAT_EQ(param(0), 2.f);
	EXPECT_FLOAT_EQ(param(3), 4.f);

	rightClick(250, 200);
	choose(bypass);
	EXPECT_TRUE(qtest::isBypassed(module));
	step();
	EXPECT_EQ(module->outputs[0].getVoltage(), 0.f) << "a disabled module is not processed";
	rightClick(250, 200);
	EXPECT_EQ(texts(menus()[0]).back(), bypass + " | Ctrl+E " CHECKMARK_STRING);
	choose(bypass);
	EXPECT_FALSE(qtest::isBypassed(module));
	step();
	EXPECT_FLOAT_EQ(module->outputs[0].getVoltage(), 2.f) << "enabled, it plays again";

	// The same with the keys, the mouse over the module.
	moveTo(rack::math::Vec(500, 400));
	key('E', rack::event::MOD_CONTROL);
	EXPECT_TRUE(qtest::isBypassed(module));
	key('E', rack::event::MOD_CONTROL);
	EXPECT_FALSE(qtest::isBypassed(module));
	module->params[0].setValue(9.f);
	key('I', rack::event::MOD_CONTROL);
	EXPECT_FLOAT_EQ(param(0), 2.f);
	rack::random::seed(5);
	key('R', rack::event::MOD_CONTROL);
	EXPECT_NE(param(0), 2.f);
	EXPECT_EQ(param(3), std::round(param(3))) << "a stepped knob randomises to whole steps";
	const float randomised = param(0);
	key('I');
	EXPECT_EQ(param(0), randomised) << "I alone is no shortcut";
	moveTo(rack::math::Vec(700, 850));
	key('I', rack::event::MOD_CONTROL);
	EXPECT_EQ(param(0), randomised) << "nothing under the mouse, no module to reset";
}

// Preset > Save as writes the module object into the user's folder; the
// folder's presets then show in the menu, and one click opens one.
TEST_F(Menus, PresetsSavedAndOpenedFromTheMenu) {
	module->params[0].setValue(6.5f);
	rightClick(250, 200);
	choose("Preset");
	choose("Save as");
	ASSERT_NE(field(), nullptr);
	EXPECT_EQ(field()->text, staged->model->slug + ".vcvm");
	type("bright");
	const std::string saved = dir + "/bright.vcvm";
	json_error_t e;
	json_t* preset = json_load_file(saved.c_str(), 0, &e);
	ASSERT_NE(preset, nullptr) << "the name gets .vcvm";
	EXPECT_STREQ(json_string_value(json_object_get(preset, "model")), staged->model->slug.c_str());
	json_decref(preset);
	EXPECT_TRUE(menus().empty());

	module->params[0].setValue(1.f);
	rightClick(250, 200);
	choose("Preset");
	ASSERT_NE(entry("bright"), nullptr) << "the folder's presets are listed by name";
	choose("bright");
	EXPECT_FLOAT_EQ(param(0), 6.5f);

	// Open, with a path typed: a preset of another model is refused and
	// changes nothing.
	qtest::writeFile(dir + "/other.vcvm", "{\"plugin\": \"Other\", \"model\": \"Other\", \"params\": [{\"id\": 0, \"value\": 1}]}");
	module->params[0].setValue(3.f);
	rightClick(250, 200);
	choose("Preset");
	choose("Open");
	type("other.vcvm");
	EXPECT_FLOAT_EQ(param(0), 3.f);
	rightClick(250, 200);
	choose("Preset");
	choose("Open");
	type(saved);
	EXPECT_FLOAT_EQ(param(0), 6.5f) << "an absolute path opens from anywhere";
}

// A preset that cannot be written, read or used is refused with the file's
// name, and the old file of that name stays as it was.
TEST_F(Menus, PresetFilesThatCannotBeUsedAreRefused) {
	std::string error;
	ASSERT_TRUE(panel->save(dir + "/keep", &error)) << error;
	const std::string before = qtest::readFile(dir + "/keep.vcvm");
	EXPECT_FALSE(panel->save(dir + "/no-such-folder/keep.vcvm", &error));
	EXPECT_NE(error.find("no-such-folder/keep.vcvm"), std::string::npos) << error;
	EXPECT_EQ(qtest::readFile(dir + "/keep.vcvm"), before);

	struct Case {
		std::string file, text, says;
	};
	const Case cases[] = {
		{"missing.vcvm", "", "missing.vcvm"},
		{"broken.vcvm", "{\"plugin\": ", "broken.vcvm:1"},
		{"patch.vcv", "{\"modules\": []}", "whole patch"},
		{"list.vcvm", "[1, 2]", "whole patch"},
		{"nomodel.vcvm", "{\"params\": []}", "no \"model\""},
		{"other.vcvm", "{\"plugin\": \"Other\", \"model\": \"Other\"}", "Other"},
	};
	module->params[0].setValue(4.f);
	for (const Case& c : cases) {
		if (!c.text.empty())
			qtest::writeFile(dir + "/" + c.file, c.text);
		EXPECT_FALSE(panel->load(dir + "/" + c.file, &error)) << c.file;
		EXPECT_NE(error.find(c.says), std::string::npos) << error;
		EXPECT_FLOAT_EQ(param(0), 4.f);
	}
}

// The Preset menu lists the plug-in's factory presets for the module, as
// each Rack does: Rack v1 every file its loader found, by stem; Rack 2 the
// .vcvm files but "template", without the number that orders them, a
// folder as a submenu. One click applies one.
TEST_F(Menus, FactoryPresetsListedAsEachRackListsThem) {
	rightClick(250, 200);
	choose("Preset");
	ASSERT_EQ(menus().size(), 2u);
	const std::vector<std::string> shown = texts(menus()[1]);
	const std::vector<std::string> factory(std::find(shown.begin(), shown.end(), "Factory presets"), shown.end());
	const std::vector<std::string> expected = qtest::kRack2
		? std::vector<std::string>{"Factory presets", "Bright", "Dark", "Pads | " RIGHT_ARROW}
		: std::vector<std::string>{"Factory presets", "01_Bright", "02_Dark", "notes", "template"};
	EXPECT_EQ(factory, expected);
	EXPECT_EQ(shown[shown.size() - factory.size() - 1], "-") << "a separator above them";

	choose(qtest::kRack2 ? "Bright" : "01_Bright");
	EXPECT_FLOAT_EQ(param(0), 7.f);
	if (!qtest::kRack2)
		return;
	rightClick(250, 200);
	choose("Preset");
	choose("Pads");
	choose("Soft");
	EXPECT_FLOAT_EQ(param(0), 3.f);
}

// What each Rack calls a parameter and shows as its value, in its tooltip
// and at the top of its menu: the control's caption, else a knob's or
// checkbox's text, else its channel; Rack 2 shows a switch's value by its
// text, Off and On where it has none for each value.
TEST(ParameterNames, AsEachRackShowsThem) {
	const std::string panel =
		"rslider bounds(0, 0, 60, 60), channel(\"cut\"), caption(\"Cutoff\"), text(\"F\"), value(0.45), "
		"range(0, 1, 0.45)\n"
		"rslider bounds(0, 70, 60, 60), channel(\"res\"), text(\"Res\"), range(0, 1, 0.2)\n"
		"rslider bounds(0, 140, 60, 60), channel(\"drive\"), range(0, 4, 3, 1, 1)\n"
		"checkbox bounds(70, 0, 60, 20), channel(\"run\"), text(\"Run\"), range(0, 1, 1, 1, 1)\n"
		"button bounds(70, 30, 60, 20), channel(\"transport\"), text(\"Stop\", \"Play\"), range(0, 1, 1, 1, 1)\n"
		"button bounds(70, 60, 60, 20), channel(\"tap\"), text(\"Tap\"), range(0, 1, 1, 1, 1)\n"
		"combobox bounds(70, 90, 60, 20), channel(\"wave\"), text(\"Sine\", \"Saw\"), range(1, 2, 2, 1, 1)\n";
	const struct {
		const char* rack1;
		const char* rack2;
	} rows[] = {
		{"Cutoff: 0.45", "Cutoff: 0.45"},
		{"Res: 0.2", "Res: 0.2"},
		{"drive: 3", "drive: 3"},
		{"Run: 1", "Run: On"},
		{"transport: 1", "transport: Play"},
		{"tap: 1", "tap: On"},
		{"wave: 2", "wave: Saw"},
	};
	qtest::StagedPlugin staged("Named", csd(panel, "sr = 44100\nksmps = 32\nnchnls = 1\n0dbfs = 1\ninstr 1\nendin\n", ""));
	ASSERT_TRUE(staged.load());
	std::unique_ptr<QuorbelRackModule> m = staged.createModule();
	for (size_t i = 0; i < sizeof rows / sizeof rows[0]; i++)
		EXPECT_EQ(m->paramQuantities[i]->getString(), qtest::kRack2 ? rows[i].rack2 : rows[i].rack1) << i;
}

} // namespace
