// The panel: which widget each control gets, the numbers binding widgets to
// the module, the preview without a module, forms, and the lines written to
// standard output while a panel is built.
#include <QuorbelRackModule.hpp>

#include "expected_calls.hpp"
#include "panel_host.hpp"

#include <cstdio>
#include <filesystem>
#include <map>

using namespace wtest;

namespace {

// The plug-in is loaded once for the suite, and each test puts its panel into the fixture.
// Assigning a new panel builds it first and only then destroys the old one, which matters where
// output is captured.
class Panel : public ::testing::Test {
protected:
	static void SetUpTestSuite() {
		host = new PanelHost(quorbel::nvgrec::context(), "Panel");
	}
	static void TearDownTestSuite() {
		delete host;
		host = nullptr;
	}
	void SetUp() override {
		ASSERT_TRUE(host->staged->model) << host->loadError;
	}
	void TearDown() override {
		// The panel itself dies later, with the fixture, so the event state must drop its pointers
		// to it here.
		host->events.finalizeWidget(panel.get());
		host->events.rootWidget = nullptr;
	}

	static PanelHost* host;
	std::unique_ptr<rack::app::ModuleWidget> panel;
};

PanelHost* Panel::host = nullptr;

// ---------------------------------------------------------------- numbering

enum Kind { NONE, PARAM, INPUT, OUTPUT, LIGHT };

// One expected binding. The id counts within its kind, so an input 0 and a parameter 0 can stand
// in one case; for NONE it is not used.
struct Bound {
	int x;  // each control of a case has its own x
	Kind kind;
	int id;
};

// Controls that should get no widget at all are simply left out of the expected list, and one that
// appears anyway is reported by the lookup in the test.
struct NumberingCase {
	const char* name;
	const char* description;
	std::vector<Bound> expected;
};

// Parameter p's range reaches 10 + p, so a widget bound to another control's
// quantity shows up in its maximum.
const NumberingCase kNumberingCases[] = {
	{"parameters between labels, lights and ports",
		"label bounds(0, 0, 5, 5)\n"
		"rslider bounds(10, 0, 5, 5), range(0, 10, 0, 1, 0.01)\n"
		"cvinput bounds(20, 0, 5, 5)\n"
		"light bounds(30, 0, 5, 5)\n"
		"button bounds(40, 0, 5, 5), range(0, 11, 0, 1, 1)\n"
		"label bounds(50, 0, 5, 5)\n"
		"rslider bounds(60, 0, 5, 5), range(0, 12, 0, 1, 0.01)\n"
		"cvoutput bounds(70, 0, 5, 5)\n"
		"combobox bounds(80, 0, 5, 5), range(0, 13, 0, 1, 1)\n"
		"cvinput bounds(90, 0, 5, 5)\n"
		"light bounds(100, 0, 5, 5)\n"
		"rslider bounds(110, 0, 5, 5), range(0, 14, 0, 1, 0.01)\n",
		{{0, NONE, 0}, {10, PARAM, 0}, {20, INPUT, 0}, {30, LIGHT, 0}, {40, PARAM, 1}, {50, NONE, 0},
			{60, PARAM, 2}, {70, OUTPUT, 0}, {80, PARAM, 3}, {90, INPUT, 1}, {100, LIGHT, 1}, {110, PARAM, 4}}},
	{"the same parameters in another order",
		"combobox bounds(0, 0, 5, 5), range(0, 10, 0, 1, 1)\n"
		"groupbox bounds(10, 0, 5, 5)\n"
		"rslider bounds(20, 0, 5, 5), range(0, 11, 0, 1, 0.01)\n"
		"image bounds(30, 0, 5, 5), file(\"res/none.svg\")\n"
		"rslider bounds(40, 0, 5, 5), range(0, 12, 0, 1, 0.01)\n"
		"screw bounds(50, 0, 5, 5)\n"
		"button bounds(60, 0, 5, 5), range(0, 13, 0, 1, 1)\n"
		"form size(200, 380), bounds(120, 0, 200, 380)\n"
		"rslider bounds(70, 0, 5, 5), range(0, 14, 0, 1, 0.01)\n",
		{{0, PARAM, 0}, {10, NONE, 0}, {20, PARAM, 1}, {30, NONE, 0}, {40, PARAM, 2}, {50, NONE, 0},
			{60, PARAM, 3}, {70, PARAM, 4}}},
	{"jacks interleaved, lights in order",
		"cvinput bounds(0, 0, 5, 5)\n"
		"light bounds(10, 0, 5, 5)\n"
		"cvoutput bounds(20, 0, 5, 5)\n"
		"cvinput bounds(30, 0, 5, 5)\n"
		"light bounds(40, 0, 5, 5)\n"
		"cvoutput bounds(50, 0, 5, 5)\n",
		{{0, INPUT, 0}, {10, LIGHT, 0}, {20, OUTPUT, 0}, {30, INPUT, 1}, {40, LIGHT, 1}, {50, OUTPUT, 1}}},
	// The reader keeps these lines (their keyword holds a known word), but no
	// widget has their type, and no counter moves for them.
	{"types without a widget count for nothing",
		"Rslider bounds(0, 0, 5, 5)\n"
		"rslider bounds(10, 0, 5, 5), range(0, 10, 0, 1, 0.01)\n"
		"cslider bounds(20, 0, 5, 5)\n"
		"xbutton bounds(30, 0, 5, 5)\n"
		"checkbox bounds(40, 0, 5, 5), range(0, 11, 0, 1, 1)\n"
		"lights bounds(50, 0, 5, 5)\n"
		"light bounds(60, 0, 5, 5)\n"
		"cvinputs bounds(70, 0, 5, 5)\n"
		"cvinput bounds(80, 0, 5, 5)\n"
		"mycvoutput bounds(90, 0, 5, 5)\n"
		"cvoutput bounds(100, 0, 5, 5)\n",
		{{10, PARAM, 0}, {40, PARAM, 1}, {60, LIGHT, 0}, {80, INPUT, 0}, {100, OUTPUT, 0}}},
};

// Checks the numbering from both sides: the ids the module gave its controls and those the widgets
// carry. The two are matched by x, so the check does not depend on the order in which either side
// lists them.
TEST_F(Panel, WidgetsTakeTheModulesNumbersInDescriptionOrder) {
	for (const NumberingCase& c : kNumberingCases) {
		SCOPED_TRACE(c.name);
		panel = host->build(c.description);
		ASSERT_TRUE(panel);
		QuorbelRackModule* module = moduleOf(panel.get());

		// What the module gave each control, by the control's x.
		std::map<int, QuorbelHostIds> moduleIds;
		// The module's controls and host ids are parallel arrays, so one index serves both.
		for (size_t i = 0; i < module->controls.size(); i++)
			moduleIds[module->controls[i].bounds[0]] = module->hostIds[i];
		std::map<int, Bound> expected;
		int params = 0, inputs = 0, outputs = 0, lights = 0;
		for (const Bound& b : c.expected) {
			expected[b.x] = b;
			params += b.kind == PARAM;
			inputs += b.kind == INPUT;
			outputs += b.kind == OUTPUT;
			lights += b.kind == LIGHT;
		}
		// Looks up the id expected at a position. A widget where none belongs, or of another kind
		// than expected, records a failure and yields -1.
		auto expectedAt = [&](float x, Kind kind) -> int {
			auto it = expected.find((int)x);
			if (it == expected.end() || it->second.kind != kind) {
				ADD_FAILURE() << "a widget of kind " << kind << " at x " << x;
				return -1;
			}
			return it->second.id;
		};

		// The count comes first: the loop below checks only widgets that exist and would not
		// notice a missing one.
		ASSERT_EQ(qtest::paramWidgets(panel.get()).size(), (size_t)params);
		for (rack::app::ParamWidget* p : qtest::paramWidgets(panel.get())) {
			const int id = expectedAt(p->box.pos.x, PARAM);
			ASSERT_NE(qtest::quantityOf(p), nullptr);
			// The very object the module holds, not merely an equal one.
			EXPECT_EQ(qtest::quantityOf(p), module->paramQuantities[id]);
			EXPECT_EQ(qtest::quantityOf(p)->paramId, id);
			// In the first case the knob at x 60 is parameter 2 and its range ends at 12, so
			// another control's quantity would show a different top.
			EXPECT_EQ(qtest::quantityOf(p)->maxValue, 10.f + id) << "the quantity of its own control";
			EXPECT_EQ(moduleIds[(int)p->box.pos.x].paramId, id);
		}
		ASSERT_EQ(qtest::inputWidgets(panel.get()).size(), (size_t)inputs);
		for (rack::app::PortWidget* p : qtest::inputWidgets(panel.get())) {
			EXPECT_EQ(p->portId, expectedAt(p->box.pos.x, INPUT));
			EXPECT_TRUE(qtest::isInput(p));
			EXPECT_EQ(p->module, module);
			EXPECT_EQ(moduleIds[(int)p->box.pos.x].inputId, p->portId);
		}
		ASSERT_EQ(qtest::outputWidgets(panel.get()).size(), (size_t)outputs);
		for (rack::app::PortWidget* p : qtest::outputWidgets(panel.get())) {
			EXPECT_EQ(p->portId, expectedAt(p->box.pos.x, OUTPUT));
			EXPECT_TRUE(qtest::isOutput(p));
			EXPECT_EQ(p->module, module);
			EXPECT_EQ(moduleIds[(int)p->box.pos.x].outputId, p->portId);
		}
		int lamps = 0;
		for (rack::widget::Widget* w : controlWidgets(panel.get())) {
			// Lamps are found by type among the controls, and anything else is passed over.
			rack::app::ModuleLightWidget* l = dynamic_cast<rack::app::ModuleLightWidget*>(w);
			if (!l)
				continue;
			lamps++;
			EXPECT_EQ(l->firstLightId, expectedAt(l->box.pos.x, LIGHT));
			EXPECT_EQ(l->module, module);
			EXPECT_EQ(moduleIds[(int)l->box.pos.x].lightId, l->firstLightId);
		}
		EXPECT_EQ(lamps, lights);
		// The module must also size its lights and jacks by the same counts, with no room added
		// for types without a widget.
		EXPECT_EQ(module->lights.size(), (size_t)lights);
		EXPECT_EQ(module->inputs.size(), (size_t)inputs);
		EXPECT_EQ(module->outputs.size(), (size_t)outputs);
	}
}

// Both lamps have the same colour, so only the light each one follows can tell them apart.
TEST_F(Panel, EachLampFollowsItsOwnLight) {
	panel = host->build(
		"light bounds(0, 0, 10, 10), channel(\"a\"), colour(255, 0, 0, 255)\n"
		"light bounds(20, 0, 10, 10), channel(\"b\"), colour(255, 0, 0, 255)\n");
	ASSERT_TRUE(panel);
	QuorbelRackModule* module = moduleOf(panel.get());
	ASSERT_EQ(module->lights.size(), 2u);
	std::vector<rack::widget::Widget*> widgets = controlWidgets(panel.get());
	ASSERT_EQ(widgets.size(), 2u);
	auto* first = dynamic_cast<rack::app::ModuleLightWidget*>(widgets[0]);
	auto* second = dynamic_cast<rack::app::ModuleLightWidget*>(widgets[1]);
	ASSERT_TRUE(first && second);
	for (int lit = 0; lit < 2; lit++) {
		SCOPED_TRACE(lit);
		module->lights[lit].setBrightness(1.f);
		// The other light is put out each time, so the second round also shows that a lamp goes
		// dark again.
		module->lights[1 - lit].setBrightness(0.f);
		// The step carries the brightness into the lamp's colour, where it appears as the alpha:
		// with light 0 lit, the first lamp has 1 and the second 0.
		panel->step();
		EXPECT_EQ(first->color.a, lit == 0 ? 1.f : 0.f);
		EXPECT_EQ(second->color.a, lit == 1 ? 1.f : 0.f);
	}
}

// Describes two knobs more than there are slots, each with its index as x, so a position tells
// which knobs were made.
TEST_F(Panel, MoreParameterControlsThanSlotsLeaveTheSurplusWithoutAWidget) {
	std::string description;
	for (int i = 0; i < QuorbelRackModule::MAX_PARAMETERS + 2; i++)
		description += "rslider bounds(" + std::to_string(i) + ", 0, 5, 5)\n";
	::testing::internal::CaptureStdout();
	panel = host->build(description);
	const std::string out = ::testing::internal::GetCapturedStdout();
	ASSERT_TRUE(panel);
	ASSERT_EQ(qtest::paramWidgets(panel.get()).size(), (size_t)QuorbelRackModule::MAX_PARAMETERS);
	EXPECT_EQ(controlWidgets(panel.get()).size(), (size_t)QuorbelRackModule::MAX_PARAMETERS);
	// The last knob made sits at the last slot's index, so it is the two at the end that were
	// dropped and not earlier ones.
	EXPECT_EQ(qtest::paramWidgets(panel.get()).back()->box.pos.x, QuorbelRackModule::MAX_PARAMETERS - 1.f);
	EXPECT_EQ(qtest::quantityOf(qtest::paramWidgets(panel.get()).back())->paramId, QuorbelRackModule::MAX_PARAMETERS - 1);
	// Only the knobs that were made wrote their caption lines.
	size_t plusLines = 0;
	// The pattern ends with the line end, so searching on from one character later cannot count
	// the same line twice, while lines directly after one another are still counted singly.
	for (size_t at = out.find("++++++++++++++++++++++++++++++\n"); at != std::string::npos;
		 at = out.find("++++++++++++++++++++++++++++++\n", at + 1))
		plusLines++;
	// Each knob writes one such line before its caption and one after it.
	EXPECT_EQ(plusLines, 2u * QuorbelRackModule::MAX_PARAMETERS);
}

// The sizes given are far from the artwork's, 70 by 80 or 1 by 1, so a widget that took its size
// from the description would be noticed.
TEST_F(Panel, ScrewsAndJacksTakeOnlyTheirPositionFromTheDescription) {
	panel = host->build(
		"screw bounds(123, 45, 70, 80)\ncvinput bounds(7, 8, 70, 80)\ncvoutput bounds(9, 10, 1, 1)\n");
	ASSERT_TRUE(panel);
	std::vector<rack::widget::Widget*> widgets = controlWidgets(panel.get());
	ASSERT_EQ(widgets.size(), 3u);
	// The expected sizes are read from the artwork files themselves, so redrawing a jack or screw
	// does not break the test.
	std::shared_ptr<rack::Svg> screw = host->window.loadSvg(host->path("res/Screw.svg"));
	std::shared_ptr<rack::Svg> port = host->window.loadSvg(host->path("res/Port.svg"));
	ASSERT_TRUE(screw->handle && port->handle);
	const struct {
		float x, y;
		NSVGimage* art;
	} expected[] = {{123, 45, screw->handle}, {7, 8, port->handle}, {9, 10, port->handle}};
	for (size_t i = 0; i < 3; i++) {
		SCOPED_TRACE(i);
		EXPECT_EQ(widgets[i]->box.pos.x, expected[i].x);
		EXPECT_EQ(widgets[i]->box.pos.y, expected[i].y);
		EXPECT_EQ(widgets[i]->box.size.x, expected[i].art->width);
		EXPECT_EQ(widgets[i]->box.size.y, expected[i].art->height);
		EXPECT_FALSE(drawAlone(widgets[i]).empty()) << "the artwork is drawn";
	}
	// A jack takes the press on it; where the two overlap, the later one
	// (drawn on top) does.
	host->events.rootWidget = panel.get();
	// The jacks start at (7, 8) and (9, 10). The point (8, 9) lies before the second one and can
	// only hit the first, while (10, 11) lies in both.
	const struct {
		rack::math::Vec at;
		rack::widget::Widget* taker;
	} presses[] = {{rack::math::Vec(8, 9), widgets[1]}, {rack::math::Vec(10, 11), widgets[2]}};
	for (const auto& p : presses) {
		host->events.handleButton(p.at, rack::event::MOUSE_BUTTON_LEFT, rack::event::ACTION_PRESS, 0);
		EXPECT_EQ(host->events.draggedWidget, p.taker) << p.at.x << "," << p.at.y;
		// The release ends the drag, so the next press starts with no widget held.
		host->events.handleButton(p.at, rack::event::MOUSE_BUTTON_LEFT, rack::event::ACTION_RELEASE, 0);
	}
}

// ---------------------------------------------------------------- preview, forms

TEST_F(Panel, WithoutAModuleOnlyTheArtworkIsShownAt120Pixels) {
	panel = host->preview();
	ASSERT_TRUE(panel);
	EXPECT_EQ(panel->module, nullptr);
	EXPECT_EQ(panel->box.size.x, 120.f);
	EXPECT_EQ(panel->box.size.y, 380.f);
	// A preview has no module to take controls from, so the artwork is the only child.
	ASSERT_EQ(panel->children.size(), 1u);
	EXPECT_EQ(panel->children.front(), qtest::artworkOf(panel.get()));
	EXPECT_TRUE(qtest::paramWidgets(panel.get()).empty() && qtest::inputWidgets(panel.get()).empty() && qtest::outputWidgets(panel.get()).empty());
	// The artwork widget wraps the one that holds the picture, so the latter is searched for below
	// it.
	rack::widget::SvgWidget* art = qtest::artworkOf(panel.get())->getFirstDescendantOfType<rack::widget::SvgWidget>();
	ASSERT_NE(art, nullptr);
	ASSERT_TRUE(art->svg && art->svg->handle) << "res/QuorbelRack.svg parses";
	EXPECT_EQ(art->svg->handle->height, 380.f);
}

// The controls reach to x 280 and 380, yet they neither widen the panel nor are left out for lying
// beyond its edge.
TEST_F(Panel, WithoutAFormThePanelIs120PixelsWide) {
	panel = host->build("rslider bounds(200, 0, 80, 80)\nlabel bounds(300, 0, 80, 30)\n");
	ASSERT_TRUE(panel);
	EXPECT_EQ(panel->box.size.x, 120.f);
	EXPECT_EQ(panel->box.size.y, 380.f);
	EXPECT_EQ(controlWidgets(panel.get()).size(), 2u);
}

// The form's width in millimetres at 75/25.4 pixels each; 128.5 mm high.
std::vector<Want> formCalls(double width, NVGcolor colour) {
	// Exactly these calls in this order: one filled rectangle from the widget's own corner, with
	// no outline.
	return {call("nvgBeginPath"), call("nvgRect", {0, 0, width, 379.42914}), colourCall("nvgFillColor", colour),
		call("nvgFill")};
}

// The same number is used in two units. For width 120 the panel is 120 pixels wide, but the form
// widget takes it as millimetres: 120 * 75 / 25.4 = 354.33 pixels. With two forms both are
// painted, and the panel takes 90 from the later one.
TEST_F(Panel, FormsPaintTheBackgroundAndTheLastOneSetsTheWidth) {
	const struct {
		const char* name;
		const char* description;
		float panelWidth;
		// Form widgets, in order: their width and colour.
		std::vector<std::pair<double, NVGcolor>> forms;
	} cases[] = {
		{"one form of width 120", "form size(120, 380)\n", 120, {{354.33072, rgba(20, 20, 20, 255)}}},
		{"two forms: the later one's width",
			"form size(150, 300)\nlabel bounds(0, 0, 10, 10)\nform size(90, 300), colour(1, 2, 3, 255)\n", 90,
			{{442.91339, rgba(20, 20, 20, 255)}, {265.74805, rgba(1, 2, 3, 255)}}},
		{"a form without size: width 0", "form colour(200, 0, 0, 255)\n", 0, {{0, rgba(200, 0, 0, 255)}}},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.name);
		// The last panel's Csound says goodbye on standard output when it goes.
		panel.reset();
		::testing::internal::CaptureStdout();
		// The capture around this call only keeps the build's lines out of the test's own output;
		// what they say is checked in a later test.
		panel = host->build(c.description);
		::testing::internal::GetCapturedStdout();
		ASSERT_TRUE(panel);
		EXPECT_EQ(panel->box.size.x, c.panelWidth);
		std::vector<rack::widget::Widget*> forms;
		for (rack::widget::Widget* w : controlWidgets(panel.get())) {
			// The label, the only other widget here, is framebuffered.
			if (!dynamic_cast<rack::widget::FramebufferWidget*>(w))
				forms.push_back(w);
		}
		ASSERT_EQ(forms.size(), c.forms.size());
		for (size_t i = 0; i < forms.size(); i++) {
			SCOPED_TRACE(i);
			EXPECT_EQ(forms[i]->box.pos.x, 0.f);
			EXPECT_EQ(forms[i]->box.pos.y, 0.f);
			// The boxes hold floats and the expected numbers are rounded to five decimals, hence
			// the small tolerance.
			EXPECT_NEAR(forms[i]->box.size.x, c.forms[i].first, 1e-3);
			EXPECT_NEAR(forms[i]->box.size.y, 379.42914, 1e-3);
			EXPECT_TRUE(sameCalls(drawAlone(forms[i]), formCalls(c.forms[i].first, c.forms[i].second), 0));
		}
	}
}

TEST_F(Panel, ChildrenAreDrawnInDescriptionOrderOverTheArtwork) {
	panel = host->build("form size(120, 380)\nlabel text(\"first\")\ngroupbox text(\"second\")\n");
	ASSERT_TRUE(panel);
	// The artwork and one widget for each of the three lines.
	ASSERT_EQ(panel->children.size(), 4u);
	EXPECT_EQ(panel->children.front(), qtest::artworkOf(panel.get()));
	// Earlier recordings are dropped, so the calls read below come from this one draw.
	quorbel::nvgrec::clear();
	rack::widget::Widget::DrawArgs args;
	args.vg = quorbel::nvgrec::context();
	args.clipBox = rack::math::Rect(rack::math::Vec(0, 0), panel->box.size);
	panel->draw(args);
	std::vector<std::string> order;
	for (const quorbel::nvgrec::Call& c : quorbel::nvgrec::calls()) {
		// The form is known by the width of its rectangle, 354.33 for a form of 120; the two text
		// widgets are known by the text they draw.
		if (c.name == "nvgRect" && c.args.at(2) > 354 && c.args.at(2) < 355)
			order.push_back("form");
		if (c.name == "nvgTextBox")
			order.push_back(c.text);
	}
	EXPECT_EQ(order, (std::vector<std::string>{"form", "first", "second"}));
}

// ---------------------------------------------------------------- standard output

const std::string kPlusLine = "++++++++++++++++++++++++++++++\n";

// The output is compared whole, so the order, the line ends and the absence of any other text are
// all checked. A caption or file name is written without a line end: a knob's closing line of plus
// signs follows directly on its caption, and two file names run together. A knob without text
// still writes both its lines, and an image without a file writes nothing.
TEST_F(Panel, BuildingWritesFormWidthsKnobCaptionsAndImageFiles) {
	const struct {
		const char* name;
		const char* description;
		std::string out;
	} cases[] = {
		// The form line gives the bounds width, 100 without a bounds
		// identifier, between line ends.
		{"forms", "form size(120, 380), bounds(0, 0, 250, 10)\nform size(60, 380)\n", "\n250\n\n100\n"},
		{"knobs", "rslider text(\"Cutoff\")\nrslider \n",
			kPlusLine + "Cutoff" + kPlusLine + kPlusLine + kPlusLine},
		{"images", "image file(\"res/none.svg\")\nimage \nimage file(\"res/choice.svg\")\n",
			"res/none.svgres/choice.svg"},
		{"all in description order",
			"image file(\"a.svg\")\nform size(90, 380), bounds(0, 0, 33, 10)\nrslider text(\"Q\")\nlabel "
			"text(\"quiet\")\nimage file(\"b.svg\")\n",
			"a.svg\n33\n" + kPlusLine + "Q" + kPlusLine + "b.svg"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.name);
		// The last panel's Csound says goodbye on standard output when it goes.
		panel.reset();
		::testing::internal::CaptureStdout();
		panel = host->build(c.description);
		const std::string out = ::testing::internal::GetCapturedStdout();
		ASSERT_TRUE(panel);
		// The label in the last case adds nothing, so its text would show up here if it were ever
		// written.
		EXPECT_EQ(out, c.out);
	}
}

// ---------------------------------------------------------------- missing artwork

class MissingArtwork : public ::testing::Test {
protected:
	// The artwork is deleted before the first panel is built, so no picture can come from the
	// window's cache. This needs a host of its own, as the other suite's tests read the same
	// files.
	static void SetUpTestSuite() {
		host = new PanelHost(quorbel::nvgrec::context(), "Bare");
		for (const char* art : {"res/Port.svg", "res/Screw.svg", "res/QuorbelRack.svg"})
			std::filesystem::remove(host->path(art));
	}
	static void TearDownTestSuite() {
		delete host;
		host = nullptr;
	}
	static PanelHost* host;
};

PanelHost* MissingArtwork::host = nullptr;

TEST_F(MissingArtwork, SvgWidgetsWithoutArtworkHaveNoSizeAndTakeNoPress) {
	ASSERT_TRUE(host->staged->model) << host->loadError;
	std::unique_ptr<rack::app::ModuleWidget> panel =
		host->build("cvinput bounds(7, 8, 24, 24)\nscrew bounds(40, 8, 15, 15)\n");
	ASSERT_TRUE(panel);
	// The panel keeps its normal width although its artwork has shrunk to nothing.
	EXPECT_EQ(panel->box.size.x, 120.f) << "the width is set after the missing artwork";
	EXPECT_EQ(qtest::artworkOf(panel.get())->box.size.x, 0.f);
	EXPECT_EQ(qtest::artworkOf(panel.get())->box.size.y, 0.f);
	std::vector<rack::widget::Widget*> widgets = controlWidgets(panel.get());
	ASSERT_EQ(widgets.size(), 2u);
	for (rack::widget::Widget* w : widgets) {
		EXPECT_EQ(w->box.size.x, 0.f);
		EXPECT_EQ(w->box.size.y, 0.f);
		// The widgets are still made and can be drawn; they just record no calls.
		EXPECT_TRUE(drawAlone(w).empty());
	}
	host->events.rootWidget = panel.get();
	host->events.handleButton(rack::math::Vec(8, 9), rack::event::MOUSE_BUTTON_LEFT, rack::event::ACTION_PRESS, 0);
	// The point (8, 9) would lie in the jack at (7, 8) if it had any size; an empty box contains
	// no point, so the press passes it by.
	EXPECT_NE(host->events.draggedWidget, widgets[0]);
	host->events.handleButton(rack::math::Vec(8, 9), rack::event::MOUSE_BUTTON_LEFT, rack::event::ACTION_RELEASE, 0);
	// This panel is a local variable and the fixture has no teardown for it, so the event state
	// must let go of it before the test returns.
	host->events.finalizeWidget(panel.get());
	host->events.rootWidget = nullptr;
}

} // namespace
