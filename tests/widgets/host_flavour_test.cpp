// What a panel must do in either Rack that the two hosts reach differently:
// without its font it still draws; and, in Rack 2, what Rack 2
// alone reads: the records behind its tooltips, its parameter names and its
// quantities' switches.
#include <QuorbelRackModule.hpp>

#include "expected_calls.hpp"
#include "panel_host.hpp"

#include <filesystem>

using namespace wtest;

namespace {

// Every text widget, for the font cases.
const char* const kTextWidgets = "label text(\"a\")\ngroupbox text(\"b\")\nrslider text(\"c\")\nbutton text(\"d\")\n"
								 "checkbox text(\"e\")\ncombobox text(\"f\")\n";

// The suite shares one loaded plug-in whose font file is deleted up front, so the test sees what
// the widgets do when the window cannot load it.
class MissingFont : public ::testing::Test {
protected:
	static void SetUpTestSuite() {
		host = new PanelHost(quorbel::nvgrec::context(), "Fontless");
		// Deleted before the first panel is built: a font that a living panel had already loaded
		// could still come out of the window's cache.
		std::filesystem::remove(host->path("res/Vera-Bold.ttf"));
	}
	static void TearDownTestSuite() {
		delete host;
		host = nullptr;
	}
	static PanelHost* host;
};

PanelHost* MissingFont::host = nullptr;

// Rack v1 hands out a font of whatever id NanoVG gave the missing file (-1
// from NanoVG itself), Rack 2 no font at all, which the widgets must take as
// -1; either way they draw their shapes and nothing crashes.
TEST_F(MissingFont, TextWidgetsDrawTheirShapesWithNoFont) {
	ASSERT_TRUE(host->staged->model) << host->loadError;
	const std::shared_ptr<rack::Font> font = host->boldFont();
	EXPECT_EQ(font == nullptr, qtest::kRack2);
	// The expected id is taken from what the window really returned, so the one comparison below
	// serves both flavours.
	const double face = font ? font->handle : -1;
	std::unique_ptr<rack::app::ModuleWidget> panel = host->build(kTextWidgets);
	ASSERT_TRUE(panel);
	panel->step();
	std::vector<rack::widget::Widget*> widgets = controlWidgets(panel.get());
	// One widget for each of the six description lines; without a form line there is nothing else
	// to filter out.
	ASSERT_EQ(widgets.size(), 6u);
	for (rack::widget::Widget* w : widgets) {
		SCOPED_TRACE(typeid(*w).name());
		const std::vector<quorbel::nvgrec::Call> calls = drawAlone(w);
		int faces = 0, fills = 0;
		for (const quorbel::nvgrec::Call& c : calls) {
			if (c.name == "nvgFontFaceId") {
				faces++;
				EXPECT_EQ(c.args.at(0), face);
			}
			fills += c.name == "nvgFill";
		}
		// Exactly one: a widget that skipped choosing a font because there was none would count 0
		// here and fail.
		EXPECT_EQ(faces, 1);
		EXPECT_GT(fills, 0) << "the shapes are still drawn";
	}
}

#if QUORBEL_HOST_RACK >= 2

// The order of the lines fixes the ids the tests use. Parameters are counted apart from jacks and
// lights, so freq is 0, q 1, sync 2, mode 3, wave 4 and bare 5.
const char* const kNamedControls =
	"cvinput bounds(0, 0, 24, 24), channel(\"cutoff\")\n"
	"cvinput bounds(30, 0, 24, 24), channel(\"reso\")\n"
	"cvinput bounds(60, 0, 24, 24), channel(\"pitch\")\n"
	"cvoutput bounds(0, 40, 24, 24), channel(\"left\")\n"
	"cvoutput bounds(30, 40, 24, 24), channel(\"right\")\n"
	"light bounds(0, 80, 20, 20), channel(\"gate\")\n"
	"light bounds(30, 80, 20, 20), channel(\"clip\")\n"
	"rslider bounds(0, 110, 50, 50), channel(\"freq\"), caption(\"Frequency\"), text(\"F\")\n"
	"rslider bounds(60, 110, 50, 50), channel(\"q\"), text(\"Q\"), range(0, 4, 1, 1, 1)\n"
	"checkbox bounds(0, 170, 60, 20), channel(\"sync\"), text(\"Sync\")\n"
	"button bounds(0, 200, 60, 20), channel(\"mode\"), text(\"Off\", \"On\")\n"
	"combobox bounds(0, 230, 60, 20), channel(\"wave\"), text(\"Sine\", \"Saw\", \"Square\")\n"
	"rslider bounds(60, 170, 50, 50), channel(\"bare\")\n";

// Each test gets a fresh panel from the shared host, made the root for mouse events. Rack 2 hangs
// its tooltips under the app's scene, so the fixture lends the app one and reads the tooltips
// there.
class Rack2Panel : public ::testing::Test {
protected:
	static void SetUpTestSuite() {
		host = new PanelHost(quorbel::nvgrec::context(), "Named");
		host->app.scene = &scene;
	}
	static void TearDownTestSuite() {
		// The scene is a static object that the host does not own. The app's pointer to it is
		// taken back first, because the app is a member of the host and goes with it.
		host->app.scene = nullptr;
		delete host;
		host = nullptr;
	}
	void SetUp() override {
		ASSERT_TRUE(host->staged->model) << host->loadError;
		panel = host->build(kNamedControls);
		ASSERT_TRUE(panel);
		// Borrowed from the panel, so it must not be used once the panel is reset.
		module = panel->module;
		host->events.rootWidget = panel.get();
	}
	void TearDown() override {
		// The event state keeps plain pointers to widgets, so it lets go of the panel before the
		// panel is destroyed.
		host->events.finalizeWidget(panel.get());
		host->events.rootWidget = nullptr;
		panel.reset();
	}
	// Hovers the middle of a widget and gives the text of the tooltip it
	// shows, after a step; empty when none shows.
	std::string tooltipOver(rack::widget::Widget* w) {
		const size_t before = scene.children.size();
		// The box is in its parent's coordinates. That works as a mouse position because the
		// widgets passed in are direct children of the panel, which is the events' root.
		const rack::math::Vec at = w->box.getCenter();
		host->events.handleHover(at, rack::math::Vec(0, 0));
		std::string text;
		// A tooltip is recognised by the scene gaining exactly one child; otherwise the text stays
		// empty.
		if (scene.children.size() == before + 1) {
			// Rack 2's tooltips fill in their text when stepped, so reading it earlier would find
			// nothing.
			scene.step();
			if (rack::ui::Tooltip* t = dynamic_cast<rack::ui::Tooltip*>(scene.children.back()))
				text = t->text;
		}
		// A point outside the panel ends the hover, which brings the scene back to its old count
		// for the next call.
		host->events.handleHover(rack::math::Vec(-100, -100), rack::math::Vec(0, 0));
		EXPECT_EQ(scene.children.size(), before) << "the tooltip goes when the mouse leaves";
		return text;
	}

	static PanelHost* host;
	static rack::app::Scene scene;
	std::unique_ptr<rack::app::ModuleWidget> panel;
	rack::engine::Module* module = nullptr;
};

PanelHost* Rack2Panel::host = nullptr;
rack::app::Scene Rack2Panel::scene;

TEST_F(Rack2Panel, EveryJackAndLightIsNamedAfterItsChannelInItsTooltip) {
	// The records run parallel to the jacks and lights, one for each, so an index is valid in
	// both.
	ASSERT_EQ(module->inputInfos.size(), module->inputs.size());
	ASSERT_EQ(module->outputInfos.size(), module->outputs.size());
	ASSERT_EQ(module->lightInfos.size(), module->lights.size());
	const struct {
		std::vector<rack::app::PortWidget*> ports;
		std::vector<std::string> tooltips;
	} kinds[] = {
		{qtest::inputWidgets(panel.get()), {"cutoff input", "reso input", "pitch input"}},
		{qtest::outputWidgets(panel.get()), {"left output", "right output"}},
	};
	for (const auto& k : kinds) {
		ASSERT_EQ(k.ports.size(), k.tooltips.size());
		for (size_t i = 0; i < k.ports.size(); i++) {
			SCOPED_TRACE(k.tooltips[i]);
			ASSERT_NE(k.ports[i]->getPortInfo(), nullptr);
			// The first line; a line per channel's voltage follows.
			const std::string text = tooltipOver(k.ports[i]);
			// With no line end in the text, find gives npos and substr keeps the whole of it.
			EXPECT_EQ(text.substr(0, text.find('\n')), k.tooltips[i]);
		}
	}
	std::vector<std::string> lights;
	for (rack::widget::Widget* w : controlWidgets(panel.get())) {
		if (rack::app::ModuleLightWidget* l = dynamic_cast<rack::app::ModuleLightWidget*>(w)) {
			ASSERT_NE(l->getLightInfo(), nullptr);
			lights.push_back(tooltipOver(l));
		}
	}
	// Compared as whole lists, so a missing, surplus or swapped light fails too.
	EXPECT_EQ(lights, (std::vector<std::string>{"gate", "clip"}));
}

// A caption wins over a text: freq has both and is called Frequency, not F. A button's and a
// combobox's texts are names of states, so mode and wave fall back to their channels. The button's
// value 1 shows its second text, while the combobox's 2 shows the second of three, so its values
// start at 1.
TEST_F(Rack2Panel, ParametersAreNamedByCaptionTextOrChannelAndSwitchesShowTheirTexts) {
	const struct {
		int id;
		const char* label;
		float value;
		const char* shown;
	} cases[] = {
		{0, "Frequency", 0.5f, "0.5"},
		{1, "Q", 2.f, "2"},
		{2, "Sync", 1.f, "On"},
		{3, "mode", 1.f, "On"},
		{4, "wave", 2.f, "Saw"},
		{5, "bare", 0.25f, "0.25"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.label);
		rack::engine::ParamQuantity* q = module->getParamQuantity(c.id);
		ASSERT_NE(q, nullptr);
		EXPECT_EQ(q->getLabel(), c.label);
		q->setValue(c.value);
		EXPECT_EQ(q->getDisplayValueString(), c.shown);
	}
	// Relies on the loop above having left parameter 3 at 1, which the tooltip shows as On.
	EXPECT_EQ(tooltipOver(panel->getParam(3)), "mode: On");
}

// The knob q snaps because its range has a step of 1; freq and bare give no range and stay
// continuous.
TEST_F(Rack2Panel, OnlyControlledParametersResetRandomiseAndSwitchesAndSteppedKnobsSnap) {
	const int used = 6;
	const struct {
		int id;
		bool snaps;
	} snapping[] = {{0, false}, {1, true}, {2, true}, {3, true}, {4, true}, {5, false}};
	for (const auto& s : snapping) {
		SCOPED_TRACE(s.id);
		rack::engine::ParamQuantity* q = module->getParamQuantity(s.id);
		EXPECT_EQ(q->snapEnabled, s.snaps);
		EXPECT_TRUE(q->resetEnabled && q->randomizeEnabled);
		// Smoothing would lead a snapping parameter through the values between its steps, so the
		// two must not be on together.
		EXPECT_FALSE(q->smoothEnabled && q->snapEnabled);
	}
	// Quantities exist for the unused slots as well, and those from id 6 on belong to no control,
	// so resetting or randomising must pass them by.
	for (int i = used; i < QuorbelRackModule::MAX_PARAMETERS; i++) {
		EXPECT_FALSE(module->getParamQuantity(i)->resetEnabled) << i;
		EXPECT_FALSE(module->getParamQuantity(i)->randomizeEnabled) << i;
	}
}

#endif

} // namespace
