// Every widget's NanoVG calls, one description line at a time, against
// numbers worked out from the widget's geometry by hand.
#include <QuorbelImage.hpp>
#include <QuorbelRackModule.hpp>

#include "expected_calls.hpp"
#include "panel_host.hpp"

#include <cmath>
#include <cstdio>
#include <limits>

using namespace wtest;
using quorbel::nvgrec::Call;

namespace {

// Stands for a control whose value has not been read yet. NaN compares unequal to every number, 0
// included, which fits the cases below where such a button or checkbox counts as on.
const float kNaN = std::numeric_limits<float>::quiet_NaN();
// 120 degrees and 420.6 degrees, the ends of the knob's travel.
const double kStart = 2.0943952;
// The travel between the two ends is 300.6 degrees, 5.2464599 radians. A value's angle is kStart
// plus that travel times value / |maximum|, so half way gives 2.0943952 + 2.62323 = 4.7176251, the
// angle several cases expect.
const double kEnd = 7.3408551;
// Held as a double because it stands in the argument lists among the other expected numbers. With
// the top flag, the y of a text box is the upper edge of its first row, which is why the rows
// below are given as tops and not as baselines.
const double kCenterTop = NVG_ALIGN_CENTER | NVG_ALIGN_TOP;

// One host serves the whole suite, while each test gets its own fixture object and so its own
// panel. Tests that need a resource file write it themselves, even where two use the same name, so
// they do not depend on running in a given order.
class Drawing : public ::testing::Test {
protected:
	// Runs once before the first test of the suite. The recording NanoVG context is handed to the
	// host here, so what the widgets draw can be read back as a list of calls.
	static void SetUpTestSuite() {
		host = new PanelHost(quorbel::nvgrec::context(), "Drawing");
	}
	// By now the fixture objects are gone and their panels with them, so no panel outlives the
	// host that built it.
	static void TearDownTestSuite() {
		delete host;
		host = nullptr;
	}
	// A fatal failure in SetUp makes GoogleTest skip the test's body, so the tests may use the
	// host without checking again that the plug-in was loaded.
	void SetUp() override {
		ASSERT_TRUE(host->staged->model) << host->loadError;
	}

	// A panel of the one control, and that control's widget.
	rack::widget::Widget* only(const std::string& line) {
		// Assigning destroys the panel of the previous call, and the widgets in it. A pointer
		// returned earlier is dangling from here on, so the tests finish with one control before
		// asking for the next.
		panel = host->build(line + "\n");
		// A description that does not build gives null, which the callers turn into a failure with
		// their ASSERT_NE.
		if (!panel)
			return nullptr;
		// The panel keeps ownership of these widgets; the vector only holds plain pointers into
		// it.
		std::vector<rack::widget::Widget*> widgets = controlWidgets(panel.get());
		// Exactly one control is demanded, so a line that yields none, or more than one, fails
		// instead of having an arbitrary widget tested.
		return widgets.size() == 1 ? widgets[0] : nullptr;
	}
	// As only(), but for controls that hold a parameter. The result comes from the panel's
	// parameter widgets, so a control that is not one, such as a label, gives null here.
	rack::app::ParamWidget* onlyParam(const std::string& line) {
		rack::widget::Widget* w = only(line);
		std::vector<rack::app::ParamWidget*> params = qtest::paramWidgets(panel.get());
		return w && params.size() == 1 ? params[0] : nullptr;
	}
	// The handle is known only at run time. The expected calls therefore carry kFontId in its
	// place, and the tests pass this number to sameCalls next to them.
	double fontId() {
		return host->boldFont()->handle;
	}

	// Static, since SetUpTestSuite and TearDownTestSuite run without a fixture object; the tests
	// share it and must not delete it.
	static PanelHost* host;
	// Owns the panel last built through only() or directly by a test. It is released with the
	// fixture object after each test, while the host is still there.
	std::unique_ptr<rack::app::ModuleWidget> panel;
};

// The storage of the static member declared in the class; null until SetUpTestSuite has run.
PanelHost* Drawing::host = nullptr;

// ---------------------------------------------------------------- ports

TEST_F(Drawing, PortsDrawRacksShadowUnderTheirArtwork) {
	// Both directions expect the same shadow; the flag only selects which list of the panel's
	// ports to search.
	const struct {
		const char* line;
		bool input;
	} cases[] = {{"cvinput bounds(10, 20, 30, 30), channel(\"in\")", true},
		{"cvoutput bounds(10, 20, 30, 30), channel(\"out\")", false}};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.line);
		panel = host->build(std::string(c.line) + "\n");
		ASSERT_TRUE(panel);
		// Taking the port from the list of its own direction also checks that cvinput makes an
		// input and cvoutput an output: in the wrong list it would leave this one empty.
		const std::vector<rack::app::PortWidget*> ports =
			c.input ? qtest::inputWidgets(panel.get()) : qtest::outputWidgets(panel.get());
		ASSERT_EQ(ports.size(), 1u);
		// The expected calls include the shadow that goes with SVG artwork, so a port of another
		// kind has to fail here and not in a long mismatch of calls.
		rack::app::SvgPort* port = dynamic_cast<rack::app::SvgPort*>(ports[0]);
		ASSERT_NE(port, nullptr);
		// The numbers are derived from the port's actual box and not from the 30 by 30 of the
		// description, so the expectation follows the size the widget really has.
		const float w = port->box.size.x, h = port->box.size.y;
		// With a width of 0 the rectangle and the gradient's radii would all be 0, and the
		// comparison would say nothing about the shadow's geometry.
		ASSERT_GT(w, 0.f);
		// A tenth of the artwork's height lower, a disc from the centre out
		// to half the width, black at 0.15 fading to nothing; then the
		// artwork over it.
		const std::vector<Want> shadow = {
			call("nvgSave"),
			call("nvgTranslate", {0, 0}),
			call("nvgSave"),
			call("nvgTranslate", {0, 0.1 * h}),
			call("nvgBeginPath"),
			call("nvgRect", {0, 0, w, h}),
			call("nvgRadialGradient", {w / 2, h / 2, w / 2, w / 2, 0, 0, 0, 0.15, 0, 0, 0, 0}),
			anyArgs("nvgFillPaint"),
			call("nvgFill"),
			call("nvgRestore"),
			call("nvgSave"),
			call("nvgTranslate", {0, 0}),
		};
		// The recording goes on into the artwork itself, which is not described here. Only the
		// part up to the artwork's own translation is compared.
		std::vector<quorbel::nvgrec::Call> got = drawAlone(port);
		// Strictly more calls than the shadow's are needed: it makes the cut below a true
		// shortening, and it shows that something is drawn after the last translation.
		ASSERT_GT(got.size(), shadow.size());
		got.resize(shadow.size());
		EXPECT_TRUE(sameCalls(got, shadow, fontId()));
	}
}

// ---------------------------------------------------------------- knob

struct KnobColours {
	// The order counts, because the cases fill this by position: the cap, the value's sector, the
	// outline together with the cap's rim, then the caption.
	NVGcolor colour, tracker, outline, text;
};
// What a knob shows when its line names no colours; most cases below use it unchanged.
const KnobColours kKnobDefaults = {
	rgba(220, 220, 220, 255), rgba(0, 128, 0, 255), rgba(25, 25, 25, 255), rgba(255, 255, 255, 255)};

// One knob with its expected geometry. The numbers are written out and not computed from the
// bounds here, so a mistake in the widget's formula cannot be repeated by the test.
struct KnobCase {
	const char* name;
	const char* line;
	// In the units of the control's range, not as a fraction of the travel: 20 of 20000 is written
	// as 20.
	float value;
	// Worked out by hand: centre, radius, value angle, pointer dot, cap
	// radius, caption row.
	double cx, cy, r, theta, dotX, dotY, dotR, capR, captionY, width;
	KnobColours colours;
	// An empty string still expects the text call, with nothing in it. A knob without a text does
	// not skip its caption.
	const char* caption;
};

// Builds the complete sequence for one knob, from back to front: black travel, value sector,
// outline, cap, caption, pointer dot. Later shapes cover earlier ones, so the order is part of
// what is tested.
std::vector<Want> knobCalls(const KnobCase& k) {
	const KnobColours& c = k.colours;
	std::vector<Want> w;
	// Adds only the path of a wedge: from the centre to the arc, clockwise along it to the given
	// angle, and back to the centre. The colour and the fill or stroke are left to the code after
	// it, which lets one helper serve both filled wedges and the outline.
	auto sector = [&](double to) {
		w.push_back(call("nvgBeginPath"));
		w.push_back(call("nvgMoveTo", {k.cx, k.cy}));
		w.push_back(call("nvgArc", {k.cx, k.cy, k.r, kStart, to, NVG_CW}));
		w.push_back(call("nvgLineTo", {k.cx, k.cy}));
	};
	// The whole travel in black comes first and shows wherever the value's sector does not reach.
	sector(kEnd);
	w.push_back(colourCall("nvgFillColor", rgba(0, 0, 0, 255)));
	w.push_back(call("nvgFill"));
	// At value 0 the angle equals kStart, so the wedge has no extent, yet its path and fill are
	// still expected.
	sector(k.theta);
	w.push_back(colourCall("nvgFillColor", c.tracker));
	w.push_back(call("nvgFill"));
	// The path has to be built again, since beginning the value's sector discarded the first one.
	// It is stroked and not filled, so it leaves the two sectors visible.
	sector(kEnd);
	w.push_back(call("nvgStrokeWidth", {1}));
	w.push_back(colourCall("nvgStrokeColor", c.outline));
	w.push_back(call("nvgStroke"));
	w.push_back(call("nvgBeginPath"));
	// The cap's radius is 0.6 of the knob's: 24 for 40, 30 for 50, 21 for 35. It hides the inner
	// part of the wedges and leaves them visible as a ring.
	w.push_back(call("nvgCircle", {k.cx, k.cy, k.capR}));
	w.push_back(colourCall("nvgFillColor", c.outline));
	w.push_back(call("nvgFill"));
	w.push_back(call("nvgBeginPath"));
	// One pixel less in radius than the disc before it, so a rim of the outline's colour stays
	// visible around the cap.
	w.push_back(call("nvgCircle", {k.cx, k.cy, k.capR - 1}));
	w.push_back(colourCall("nvgFillColor", c.colour));
	w.push_back(call("nvgFill"));
	w.push_back(call("nvgBeginPath"));
	w.push_back(call("nvgFontSize", {12}));
	w.push_back(call("nvgFontFaceId", {kFontId}));
	w.push_back(call("nvgTextLetterSpacing", {-2}));
	w.push_back(colourCall("nvgFillColor", c.text));
	w.push_back(call("nvgTextAlign", {kCenterTop}));
	// The caption's row starts 20 above the bottom edge: 60 for a height of 80, 30 for 50, 50 for
	// 70. It spans the full width, where the centred alignment set just before takes effect.
	w.push_back(textCall("nvgTextBox", {0, k.captionY, k.width}, k.caption));
	w.push_back(call("nvgBeginPath"));
	// The dot's radius is 0.15 of the knob's, 6 for 40 and 7.5 for 50. It is drawn last and lies
	// on the cap, since 17 + 6 = 23 stays inside the cap's 24.
	w.push_back(call("nvgCircle", {k.dotX, k.dotY, k.dotR}));
	// Rotating after the dot's path is built leaves the dot where it is.
	w.push_back(call("nvgRotate", {k.theta}));
	w.push_back(colourCall("nvgFillColor", rgba(80, 80, 80, 255)));
	w.push_back(call("nvgFill"));
	return w;
}

// 80 by 80: r = 40, cx = int(80/7.5 + 80/2.65) = int(40.86) = 40,
// cy = int(80/2.65) = 30; the dot lies 0.425 r = 17 from the centre.
const KnobCase kKnobCases[] = {
	// At 120 degrees: (40 - 17/2, 30 + 17 sin 120°).
	{"default bounds at value 0", "rslider channel(\"k\")", 0.f, 40, 30, 40, kStart, 31.5, 44.722431, 6, 24, 60, 80,
		kKnobDefaults, ""},
	// r = 50, cx = int(13.33 + 37.74) = 51, cy = int(18.87) = 18; the whole
	// travel, 420.6 degrees: dot (51 + 21.25 cos, 18 + 21.25 sin).
	{"bounds 100 by 50 at its maximum, own colours",
		"rslider bounds(0, 0, 100, 50), text(\"Gain\"), colour(1, 2, 3, 255), trackercolour(4, 5, 6, 255), "
		"outlinecolour(7, 8, 9, 255), textcolour(10, 11, 12, 255)",
		1.f, 51, 18, 50, 7.3408551, 61.431702, 36.513294, 7.5, 30, 30, 100,
		{rgba(1, 2, 3, 255), rgba(4, 5, 6, 255), rgba(7, 8, 9, 255), rgba(10, 11, 12, 255)}, "Gain"},
	// r = 35, cx = int(9.33 + 26.42) = 35, cy = int(26.42) = 26; half way:
	// 120 + 150.3 = 270.3 degrees, straight up, dot 14.875 above the centre.
	{"bounds 70 by 70 half way", "rslider bounds(0, 0, 70, 70), text(\"Half\")", 0.5f, 35, 26, 35, 4.7176251,
		35.077888, 11.125204, 5.25, 21, 50, 70, kKnobDefaults, "Half"},
	// The radius is half the width in whole pixels: 81 gives 40, and the
	// centre int(41.37) = 41.
	{"odd width 81 truncates the radius", "rslider bounds(0, 0, 81, 80)", 0.f, 41, 30, 40, kStart, 32.5, 44.722431, 6,
		24, 60, 81, kKnobDefaults, ""},
	// 20 / 20000: the minimum is not subtracted, the sector is almost empty.
	{"range 20 to 20000 at its minimum", "rslider range(20, 20000, 20, 1, 1)", 20.f, 40, 30, 40, 2.0996416, 31.422876,
		44.677635, 6, 24, 60, 80, kKnobDefaults, ""},
	// 2 / |-4| = 0.5: straight up, as the 70 by 70 case.
	{"negative maximum counts by its size", "rslider range(0, -4, 0, 1, 0.01)", 2.f, 40, 30, 40, 4.7176251, 40.089012,
		13.000233, 6, 24, 60, 80, kKnobDefaults, ""},
	{"maximum 0 draws as at value 0", "rslider range(0, 0, 0, 1, 0.01)", 0.7f, 40, 30, 40, kStart, 31.5, 44.722431, 6,
		24, 60, 80, kKnobDefaults, ""},
	{"no value read yet draws as at value 0", "rslider ", kNaN, 40, 30, 40, kStart, 31.5, 44.722431, 6, 24, 60, 80,
		kKnobDefaults, ""},
};

// Each case is built from its description line, given a value and drawn once; the recorded calls
// are then held against the complete list from knobCalls.
TEST_F(Drawing, KnobDrawsTravelValueOutlineCapCaptionAndPointer) {
	for (const KnobCase& k : kKnobCases) {
		SCOPED_TRACE(k.name);
		rack::app::ParamWidget* knob = onlyParam(k.line);
		ASSERT_NE(knob, nullptr);
		// The value is put straight into the widget, without a step. That allows values the
		// control's range would not hold, such as 2 in a range from 0 to -4, and the NaN of a
		// value not read yet.
		setShownValue(knob, k.value);
		EXPECT_TRUE(sameCalls(drawAlone(knob), knobCalls(k), fontId()));
	}
}

// The fifth number of range is the increment. 0.999 is there to show that the limit lies at 1 and
// that the increment is not rounded first; 2 shows that larger whole steps snap as well.
TEST_F(Drawing, KnobSnapsOnlyForWholeIncrements) {
	const struct {
		const char* range;
		bool snap;
	} cases[] = {{"range(0, 10, 0, 1, 1)", true}, {"range(0, 10, 0, 1, 2)", true}, {"range(0, 10, 0, 1, 0.5)", false},
		{"range(0, 10, 0, 1, 0.999)", false}, {"range(0, 1, 0, 1, 0.01)", false}};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.range);
		// A dynamic_cast of a null pointer gives null, so the one check after it catches both a
		// line that did not build and a control that is not a knob.
		rack::app::Knob* knob = dynamic_cast<rack::app::Knob*>(onlyParam(std::string("rslider ") + c.range));
		ASSERT_NE(knob, nullptr);
		EXPECT_EQ(knob->snap, c.snap);
	}
}

// The other knob tests set the shown value themselves. This one follows the real path, from the
// parameter's quantity through a step to the drawn angle.
TEST_F(Drawing, KnobDrawsTheValueItsQuantityHolds) {
	rack::app::ParamWidget* knob = onlyParam("rslider range(0, 4, 2, 1, 0.01)");
	ASSERT_NE(knob, nullptr);
	// The step below takes the value from this quantity; without one there would be nothing to
	// read.
	ASSERT_NE(qtest::quantityOf(knob), nullptr);
	// Before the first step nothing has been read; the step reads the
	// default, 2 of 4: half way.
	EXPECT_TRUE(std::isnan(shownValue(knob)));
	// Stepping the panel steps its children too, and that is when the knob takes over its
	// parameter's value.
	panel->step();
	std::vector<Call> arcs;
	// Only the arcs matter here. They come in drawing order: full travel, value, outline.
	for (const Call& c : drawAlone(knob))
		if (c.name == "nvgArc")
			arcs.push_back(c);
	// Checked before indexing; a missing arc would otherwise make the next line read the wrong one
	// or run past the end.
	ASSERT_EQ(arcs.size(), 3u);
	// Argument 4 of nvgArc is the end angle, after centre, radius and start angle. For 2 of 4 it
	// is 2.0943952 + 0.5 * 5.2464599 = 4.7176251, compared with a tolerance because the widget
	// calculates in floating point.
	EXPECT_NEAR(arcs[1].args[4], 4.7176251, 1e-4);
}

// ---------------------------------------------------------------- button

struct ButtonCase {
	// Shown through SCOPED_TRACE, so a failure in the loop says which case it belongs to.
	const char* name;
	const char* line;
	float value;
	// Fills the innermost of the three layers, the only one whose colour depends on the value.
	NVGcolor state;
	// Null when the state has no text to show.
	const char* text;
	// Follows the text shown and not the colour: at 0.5 the button has its on colour but still the
	// first text and the full 80. Without a text it is not used, and the cases put 0.
	double rowWidth;
};

// 80 by 30: the layers end at (78, 28) and (77, 28); the text row's top is
// 30/2 - 7.5 = 7.5.
std::vector<Want> buttonCalls(const ButtonCase& b, NVGcolor font = rgba(255, 255, 255, 255)) {
	// Each layer starts one pixel further in than the one before, which leaves a lighter edge
	// around the middle. For the second, 1 + 76 = 77 and 1 + 27 = 28 give its right and lower
	// ends.
	std::vector<Want> w = {
		call("nvgBeginPath"),
		call("nvgRoundedRect", {0, 0, 78, 28, 4}),
		colourCall("nvgFillColor", rgba(80, 80, 80, 255)),
		call("nvgFill"),
		call("nvgBeginPath"),
		call("nvgRoundedRect", {1, 1, 76, 27, 4}),
		colourCall("nvgFillColor", rgba(170, 170, 170, 255)),
		call("nvgFill"),
		call("nvgBeginPath"),
		call("nvgRoundedRect", {2, 2, 75, 26, 4}),
		colourCall("nvgFillColor", b.state),
		call("nvgFill"),
		call("nvgBeginPath"),
		call("nvgFontSize", {11}),
		call("nvgFontFaceId", {kFontId}),
		call("nvgTextLetterSpacing", {-2}),
		colourCall("nvgFillColor", font),
		call("nvgTextAlign", {kCenterTop}),
	};
	// The font, spacing, colour and alignment are set even when there is no text; only the
	// nvgTextBox call itself is left out.
	if (b.text)
		w.push_back(textCall("nvgTextBox", {0, 7.5, b.rowWidth}, b.text));
	return w;
}

// The fill expected at value 0 when the line gives no colour:0.
const NVGcolor kButtonOff = rgba(20, 20, 20, 255);
// The fill expected for values other than 0 when the line gives no colour:1.
const NVGcolor kButtonOn = rgba(30, 30, 30, 255);
const char* const kTwoTexts = "button text(\"Off\", \"On\")";
// The range goes one past the last text, so value 2 is a legal value of the control with no text
// belonging to it.
const char* const kTwoTextsToTwo = "button text(\"Off\", \"On\"), range(0, 2, 0, 1, 1)";

// Colour and text are chosen separately. Only 0 gives the off colour, while the text's index is
// the value cut to a whole number: 0.5 is on with index 0, "Off". Converting 1e30 or an infinity
// to int is undefined in C++, so the extreme values fix the result as no text.
const ButtonCase kButtonCases[] = {
	{"off shows the first text on colour:0", kTwoTexts, 0.f, kButtonOff, "Off", 80},
	{"on shows the second text, one pixel narrower", kTwoTexts, 1.f, kButtonOn, "On", 79},
	{"default 0.5: on colour, first text", "button text(\"Off\", \"On\"), range(0, 1, 0.5, 1, 1)", 0.5f, kButtonOn,
		"Off", 80},
	{"not read yet counts as on, index 0", kTwoTexts, kNaN, kButtonOn, "Off", 80},
	{"no text items show no text", "button ", 0.f, kButtonOff, nullptr, 0},
	{"one text item, off", "button text(\"Only\")", 0.f, kButtonOff, "Only", 80},
	{"one text item, on: the missing text shows nothing", "button text(\"Only\")", 1.f, kButtonOn, nullptr, 0},
	{"value 2 has no text", kTwoTextsToTwo, 2.f, kButtonOn, nullptr, 0},
	{"value -1 has no text", kTwoTextsToTwo, -1.f, kButtonOn, nullptr, 0},
	{"a huge value has no text", kTwoTextsToTwo, 1e30f, kButtonOn, nullptr, 0},
	{"minus infinity has no text", kTwoTextsToTwo, -INFINITY, kButtonOn, nullptr, 0},
};

// The cases leave the bounds at their default of 80 by 30, which is why buttonCalls can hold fixed
// numbers for the layers.
TEST_F(Drawing, ButtonDrawsThreeLayersAndTheTextOfItsState) {
	for (const ButtonCase& b : kButtonCases) {
		SCOPED_TRACE(b.name);
		rack::app::ParamWidget* button = onlyParam(b.line);
		ASSERT_NE(button, nullptr);
		setShownValue(button, b.value);
		EXPECT_TRUE(sameCalls(drawAlone(button), buttonCalls(b), fontId()));
	}
}

// With 120 by 40 the same insets as at 80 by 30 must come out: 118 by 38, 116 by 37, 115 by 36,
// and the text's row at 40/2 - 7.5 = 12.5.
TEST_F(Drawing, ButtonTakesItsSizeAndColoursFromTheDescription) {
	rack::app::ParamWidget* button = onlyParam(
		"button bounds(7, 9, 120, 40), text(\"A\", \"B\"), colour:0(1, 2, 3, 255), colour:1(4, 5, 6, 255), "
		"fontcolour(7, 8, 9, 255)");
	ASSERT_NE(button, nullptr);
	// The position is kept in the widget's box; the drawing calls stay relative to the widget and
	// start at (0, 0), so 7 and 9 do not appear in them.
	EXPECT_EQ(button->box.pos.x, 7.f);
	EXPECT_EQ(button->box.pos.y, 9.f);
	// Everything that both states have in common, up to the path of the third layer, whose fill is
	// the first thing to differ.
	const std::vector<Want> layers = {
		call("nvgBeginPath"),
		call("nvgRoundedRect", {0, 0, 118, 38, 4}),
		colourCall("nvgFillColor", rgba(80, 80, 80, 255)),
		call("nvgFill"),
		call("nvgBeginPath"),
		call("nvgRoundedRect", {1, 1, 116, 37, 4}),
		colourCall("nvgFillColor", rgba(170, 170, 170, 255)),
		call("nvgFill"),
		call("nvgBeginPath"),
		call("nvgRoundedRect", {2, 2, 115, 36, 4}),
	};
	// Both states are drawn by the same widget, so the colour and text must follow the current
	// value at each draw and not be fixed when the button is made.
	for (int on = 0; on < 2; on++) {
		SCOPED_TRACE(on);
		setShownValue(button, (float)on);
		// A copy, since the calls of one state are appended to it and the second round needs the
		// common part unchanged.
		std::vector<Want> w = layers;
		// With the second text the row is one pixel narrower, 119 of 120, in step with the 79 of
		// 80 in the cases above.
		append(w, {colourCall("nvgFillColor", on ? rgba(4, 5, 6, 255) : rgba(1, 2, 3, 255)), call("nvgFill"),
					  call("nvgBeginPath"), call("nvgFontSize", {11}), call("nvgFontFaceId", {kFontId}),
					  call("nvgTextLetterSpacing", {-2}), colourCall("nvgFillColor", rgba(7, 8, 9, 255)),
					  call("nvgTextAlign", {kCenterTop}),
					  textCall("nvgTextBox", {0, 12.5, on ? 119.0 : 120.0}, on ? "B" : "A")});
		EXPECT_TRUE(sameCalls(drawAlone(button), w, fontId()));
	}
}

// ---------------------------------------------------------------- checkbox

struct CheckboxCase {
	const char* name;
	const char* line;
	float value;
	// The square's side h and the three layers (h, h - 1, h - 4), font size
	// 0.8 h, text at (h + 4, h - 2).
	double h, fontSize;
	// state fills the inner square; font colours the text and does not change with the value.
	NVGcolor state, font;
	const char* text;
};

// The squares are built from the height alone; for 80 by 30 the side is 30. The second layer
// reaches 1 + 29 = 30, the first one's right and lower edge, so the dark first layer shows mainly
// at the left and top. The third ends at 2 + 26 = 28. The text is 0.8 * 30 = 24 high and starts at
// (34, 28).
std::vector<Want> checkboxCalls(const CheckboxCase& c) {
	return {
		call("nvgBeginPath"),
		call("nvgRoundedRect", {0, 0, c.h, c.h, 2}),
		colourCall("nvgFillColor", rgba(20, 20, 20, 255)),
		call("nvgFill"),
		call("nvgBeginPath"),
		call("nvgRoundedRect", {1, 1, c.h - 1, c.h - 1, 2}),
		colourCall("nvgFillColor", rgba(80, 80, 80, 255)),
		call("nvgFill"),
		call("nvgBeginPath"),
		call("nvgRoundedRect", {2, 2, c.h - 4, c.h - 4, 2}),
		colourCall("nvgFillColor", c.state),
		call("nvgFill"),
		call("nvgBeginPath"),
		call("nvgFontSize", {c.fontSize}),
		call("nvgFontFaceId", {kFontId}),
		call("nvgTextLetterSpacing", {-2}),
		colourCall("nvgFillColor", c.font),
		// No alignment of its own: the text sits on the baseline in force.
		textCall("nvgText", {c.h + 4, c.h - 2}, c.text),
	};
}

const NVGcolor kWhite = rgba(255, 255, 255, 255);
// The same colour as the outermost square, so an unchecked box differs from its frame only by the
// grey layer between them.
const NVGcolor kCheckOff = rgba(20, 20, 20, 255);
const NVGcolor kCheckOn = rgba(147, 210, 0, 255);

// Only 0 is off: 2 and a value not read yet both give the on colour. The last case has a height of
// 20, which makes the font 16 and puts the text at (24, 18).
const CheckboxCase kCheckboxCases[] = {
	{"80 by 30 off", "checkbox text(\"Mute\")", 0.f, 30, 24, kCheckOff, kWhite, "Mute"},
	{"80 by 30 on", "checkbox text(\"Mute\")", 1.f, 30, 24, kCheckOn, kWhite, "Mute"},
	{"2 of 0 to 2 is on", "checkbox text(\"Mute\"), range(0, 2, 0, 1, 1)", 2.f, 30, 24, kCheckOn, kWhite, "Mute"},
	{"not read yet counts as on", "checkbox text(\"Mute\")", kNaN, 30, 24, kCheckOn, kWhite, "Mute"},
	{"without a text an empty one", "checkbox ", 0.f, 30, 24, kCheckOff, kWhite, ""},
	{"100 by 20 with its own colours",
		"checkbox bounds(0, 0, 100, 20), text(\"Hold\"), colour:0(1, 2, 3, 255), colour:1(4, 5, 6, 255), "
		"fontcolour(7, 8, 9, 255)",
		1.f, 20, 16, rgba(4, 5, 6, 255), rgba(7, 8, 9, 255), "Hold"},
};

// The cases keep the height different from the width, so a square built from the wrong side would
// show up at once.
TEST_F(Drawing, CheckboxDrawsASquareOfItsHeightAndItsTextBeside) {
	for (const CheckboxCase& c : kCheckboxCases) {
		SCOPED_TRACE(c.name);
		rack::app::ParamWidget* box = onlyParam(c.line);
		ASSERT_NE(box, nullptr);
		setShownValue(box, c.value);
		EXPECT_TRUE(sameCalls(drawAlone(box), checkboxCalls(c), fontId()));
	}
}

// ---------------------------------------------------------------- combo box

struct ComboCase {
	const char* name;
	const char* line;
	float value;
	// Null when no text call is expected, which happens only for a combo box without items.
	const char* item;
};

// 80 by 30: layers (80, 30), (78, 29), (77, 28); the item's row at
// 30/2 - 5.5 = 9.5.
std::vector<Want> comboCalls(const char* item) {
	// No colour here depends on the value; the item's text is the only thing that changes with it.
	std::vector<Want> w = {
		call("nvgBeginPath"),
		call("nvgRoundedRect", {0, 0, 80, 30, 4}),
		colourCall("nvgFillColor", rgba(80, 80, 80, 255)),
		call("nvgFill"),
		call("nvgBeginPath"),
		call("nvgRoundedRect", {1, 1, 78, 29, 4}),
		colourCall("nvgFillColor", rgba(170, 170, 170, 255)),
		call("nvgFill"),
		call("nvgBeginPath"),
		call("nvgRoundedRect", {2, 2, 77, 28, 4}),
		colourCall("nvgFillColor", rgba(20, 20, 20, 255)),
		call("nvgFill"),
		call("nvgBeginPath"),
		call("nvgFontSize", {13}),
		call("nvgFontFaceId", {kFontId}),
		call("nvgTextLetterSpacing", {-2}),
		colourCall("nvgFillColor", rgba(0, 255, 0, 255)),
		call("nvgTextAlign", {kCenterTop}),
	};
	// As with the button, the text's settings are still expected when there is no item to write.
	if (item)
		w.push_back(textCall("nvgTextBox", {0, 9.5, 80}, item));
	return w;
}

const char* const kWaves = "combobox text(\"Saw\", \"Square\", \"Triangle\")";
// The range goes past the three items, to reach values with no item of their own.
const char* const kWavesToSix = "combobox text(\"Saw\", \"Square\", \"Triangle\"), range(0, 6, 0, 1, 1)";

const ComboCase kComboCases[] = {
	{"0 shows the first", kWaves, 0.f, "Saw"},
	{"1 shows the first", kWaves, 1.f, "Saw"},
	{"2 shows the second", kWaves, 2.f, "Square"},
	{"3 shows the third", kWaves, 3.f, "Triangle"},
	{"just under 1 truncates to the first", kWaves, 0.99f, "Saw"},
	{"just under 3 truncates to the second", kWaves, 2.99f, "Square"},
	{"past the items the last", kWavesToSix, 5.f, "Triangle"},
	{"a huge value the last", kWavesToSix, 1e30f, "Triangle"},
	{"infinity the last", kWavesToSix, INFINITY, "Triangle"},
	{"negative the first", kWavesToSix, -3.f, "Saw"},
	{"not read yet the first", kWaves, kNaN, "Saw"},
	{"no items no text", "combobox ", 1.f, nullptr},
	{"no items no text at 0", "combobox ", 0.f, nullptr},
};

// The box is the same in every case, so a mismatch points at the choice of the item.
TEST_F(Drawing, ComboBoxDrawsItsBoxAndTheItemOfItsValue) {
	for (const ComboCase& c : kComboCases) {
		SCOPED_TRACE(c.name);
		rack::app::ParamWidget* combo = onlyParam(c.line);
		ASSERT_NE(combo, nullptr);
		setShownValue(combo, c.value);
		EXPECT_TRUE(sameCalls(drawAlone(combo), comboCalls(c.item), fontId()));
	}
}

TEST_F(Drawing, ComboBoxShowsItsControlsValueUntilTheFirstStep) {
	// The parameter starts at its default, 0; the control's value is 3.
	rack::app::ParamWidget* combo = onlyParam(std::string(kWaves) + ", value(3)");
	ASSERT_NE(combo, nullptr);
	// Nothing has been stepped or set yet, so the drawing can only come from the control's own
	// value, 3, the third item.
	EXPECT_TRUE(sameCalls(drawAlone(combo), comboCalls("Triangle"), fontId()));
	// The step replaces the shown value by the parameter's 0, which lies below the first item and
	// therefore shows "Saw".
	panel->step();
	EXPECT_TRUE(sameCalls(drawAlone(combo), comboCalls("Saw"), fontId()));
}

// For 100 by 20 the layers become 100 by 20, 98 by 19 and 97 by 18, and the item's row starts at
// 20/2 - 5.5 = 4.5. colour fills the innermost layer.
TEST_F(Drawing, ComboBoxTakesItsSizeAndColoursFromTheDescription) {
	rack::app::ParamWidget* combo =
		onlyParam("combobox bounds(3, 4, 100, 20), text(\"One\"), colour(1, 2, 3, 255), fontcolour(4, 5, 6, 255)");
	ASSERT_NE(combo, nullptr);
	EXPECT_EQ(combo->box.pos.x, 3.f);
	EXPECT_EQ(combo->box.pos.y, 4.f);
	// 1 is the first and only item, "One".
	setShownValue(combo, 1.f);
	EXPECT_TRUE(sameCalls(drawAlone(combo),
		{call("nvgBeginPath"), call("nvgRoundedRect", {0, 0, 100, 20, 4}),
			colourCall("nvgFillColor", rgba(80, 80, 80, 255)), call("nvgFill"), call("nvgBeginPath"),
			call("nvgRoundedRect", {1, 1, 98, 19, 4}), colourCall("nvgFillColor", rgba(170, 170, 170, 255)),
			call("nvgFill"), call("nvgBeginPath"), call("nvgRoundedRect", {2, 2, 97, 18, 4}),
			colourCall("nvgFillColor", rgba(1, 2, 3, 255)), call("nvgFill"), call("nvgBeginPath"),
			call("nvgFontSize", {13}), call("nvgFontFaceId", {kFontId}), call("nvgTextLetterSpacing", {-2}),
			colourCall("nvgFillColor", rgba(4, 5, 6, 255)), call("nvgTextAlign", {kCenterTop}),
			textCall("nvgTextBox", {0, 4.5, 100}, "One")},
		fontId()));
}

// ---------------------------------------------------------------- label, group box

struct TextWidgetCase {
	// The case type is shared by labels and group boxes, which have no value and so need no value
	// field.
	const char* name;
	const char* line;
	double w, h;
	// labelCalls does not read outline. The label cases still fill it, because the fields are set
	// by position and font comes after it.
	NVGcolor colour, outline, font;
	const char* text;
};

// A label is one filled box with its text 3 below the top edge. The box's colour and the font's
// colour are both set through nvgFillColor, so the order of the two decides which is which.
std::vector<Want> labelCalls(const TextWidgetCase& c) {
	return {
		call("nvgBeginPath"),
		call("nvgRoundedRect", {0, 0, c.w, c.h, 3}),
		colourCall("nvgFillColor", c.colour),
		call("nvgFill"),
		call("nvgClosePath"),
		call("nvgFontSize", {12.6}),
		call("nvgFontFaceId", {kFontId}),
		call("nvgTextLetterSpacing", {-2}),
		call("nvgTextAlign", {kCenterTop}),
		colourCall("nvgFillColor", c.font),
		textCall("nvgTextBox", {0, 3, c.w}, c.text),
	};
}

// Fully transparent, so nothing of the box is seen; the path and the fill are expected all the
// same.
const NVGcolor kClearWhite = rgba(255, 255, 255, 0);

const TextWidgetCase kLabelCases[] = {
	{"default: white text on a clear box", "label text(\"Hello\")", 80, 30, kClearWhite, kClearWhite, kWhite, "Hello"},
	{"own size and colours",
		"label bounds(5, 6, 120, 20), colour(10, 20, 30, 255), fontcolour(40, 50, 60, 255), text(\"Wide\")", 120, 20,
		rgba(10, 20, 30, 255), kClearWhite, rgba(40, 50, 60, 255), "Wide"},
	{"without a text an empty one", "label ", 80, 30, kClearWhite, kClearWhite, kWhite, ""},
	// A list is appended after the default, empty, first item.
	{"a text list still shows the empty first item", "label text(\"a\", \"b\")", 80, 30, kClearWhite, kClearWhite,
		kWhite, ""},
};

// Labels have no parameter, so the widget comes from only() and is drawn as built, with no value
// to set.
TEST_F(Drawing, LabelDrawsItsBoxAndItsWrappedText) {
	for (const TextWidgetCase& c : kLabelCases) {
		SCOPED_TRACE(c.name);
		rack::widget::Widget* label = only(c.line);
		ASSERT_NE(label, nullptr);
		EXPECT_TRUE(sameCalls(drawAlone(label), labelCalls(c), fontId()));
	}
}

// The outline is stroked first and the fill follows on the same path, so the fill covers the inner
// half of the line. The rule keeps 10 pixels from both sides: it runs from 10 to 70 at a width of
// 80 and to 190 at 200. No letter spacing is set for the title, unlike the other text widgets.
std::vector<Want> groupboxCalls(const TextWidgetCase& c) {
	return {
		call("nvgBeginPath"),
		call("nvgRoundedRect", {0, 0, c.w, c.h, 4}),
		call("nvgStrokeWidth", {1}),
		colourCall("nvgStrokeColor", c.outline),
		call("nvgStroke"),
		colourCall("nvgFillColor", c.colour),
		call("nvgFill"),
		call("nvgClosePath"),
		// The rule under the title, in the outline's colour.
		call("nvgBeginPath"),
		call("nvgMoveTo", {10, 20}),
		call("nvgStrokeWidth", {1}),
		colourCall("nvgStrokeColor", c.outline),
		call("nvgLineTo", {c.w - 10, 20}),
		call("nvgStroke"),
		call("nvgClosePath"),
		call("nvgBeginPath"),
		call("nvgFontSize", {12}),
		call("nvgFontFaceId", {kFontId}),
		call("nvgTextAlign", {kCenterTop}),
		colourCall("nvgFillColor", c.font),
		textCall("nvgTextBox", {0, 5, c.w}, c.text),
		call("nvgClosePath"),
	};
}

// The first item is the title and starts out as "Groupbox". A single text replaces it, while a
// list leaves it in place.
const TextWidgetCase kGroupboxCases[] = {
	{"default: white outline and rule, title Groupbox", "groupbox ", 80, 30, kClearWhite, kWhite, kWhite, "Groupbox"},
	{"own size, colours and title",
		"groupbox bounds(0, 0, 200, 100), colour(1, 2, 3, 4), outlinecolour(5, 6, 7, 255), fontcolour(8, 9, 10, 255), "
		"text(\"Tone\")",
		200, 100, rgba(1, 2, 3, 4), rgba(5, 6, 7, 255), rgba(8, 9, 10, 255), "Tone"},
	{"a text list keeps the default title", "groupbox text(\"a\", \"b\")", 80, 30, kClearWhite, kWhite, kWhite,
		"Groupbox"},
};

// The sizes 80 by 30 and 200 by 100 show that the rule's height of 20 and the title's row at 5
// stay fixed while the rule's length grows with the box.
TEST_F(Drawing, GroupBoxDrawsOutlineFillRuleAndTitle) {
	for (const TextWidgetCase& c : kGroupboxCases) {
		SCOPED_TRACE(c.name);
		rack::widget::Widget* box = only(c.line);
		ASSERT_NE(box, nullptr);
		EXPECT_TRUE(sameCalls(drawAlone(box), groupboxCalls(c), fontId()));
	}
}

TEST_F(Drawing, TextWidgetsShareTheBoldFontOfThePlugin) {
	// While the panel holds the font, loading the plug-in's bold font again
	// is a cache hit: no new font reaches NanoVG.
	panel = host->build("label text(\"a\")\ngroupbox \nrslider \nbutton \ncheckbox \ncombobox \n");
	ASSERT_TRUE(panel);
	// Drops what was recorded while the panel was built, so any nvgCreateFont found below must
	// come from the request that follows.
	quorbel::nvgrec::clear();
	std::shared_ptr<rack::Font> font = host->boldFont();
	EXPECT_TRUE(quorbel::nvgrec::callsNamed("nvgCreateFont").empty());
	// NanoVG reports a font it could not create as -1, which every widget could share just as
	// well; only 0 and above is a real font.
	EXPECT_GE(font->handle, 0);
	// The comparison sits inside a condition and would pass unnoticed if no widget set a font at
	// all, so the hits are counted.
	int drawn = 0;
	for (rack::widget::Widget* w : controlWidgets(panel.get())) {
		for (const Call& c : drawAlone(w)) {
			if (c.name == "nvgFontFaceId") {
				EXPECT_EQ(c.args.at(0), font->handle);
				drawn++;
			}
		}
	}
	// One for each of the six controls in the description; fewer would mean that one of them draws
	// its text without choosing the font.
	EXPECT_EQ(drawn, 6);
}

// ---------------------------------------------------------------- light

struct LightCase {
	const char* name;
	// Null: drawn before the host's first step.
	const float* brightness;
	// The colour after brightness is applied. The disc is filled with it and the halo's inner
	// colour is derived from it.
	NVGcolor shown;
};

// Named constants, because the cases hold pointers to them; that leaves null free to mean that the
// light is never stepped.
const float kZero = 0.f, kQuarter = 0.25f, kOne = 1.f, kFour = 4.f;

// bounds(10, 20, 20, 30): s = 20, r = 10, R = 40; the halo square runs from
// -30 to 50 on both axes.
const LightCase kLightCases[] = {
	{"full brightness shows the base colour", &kOne, rgba(0, 200, 100, 255)},
	// The host takes the square root: 0.25 gives alpha 0.5.
	{"a quarter shows it at half alpha", &kQuarter, nvgRGBAf(0, 200 / 255.f, 100 / 255.f, 0.5f)},
	{"above 1 is held at 1", &kFour, rgba(0, 200, 100, 255)},
	{"0 shows only the black disc and rim", &kZero, rgba(0, 200, 100, 0)},
	{"before the first step the starting green", nullptr, rgba(0, 255, 0, 100)},
};

// Follows the light from the module's brightness through one step to its drawing: a black disc,
// the colour over it, a black rim, and a halo that reaches beyond the widget's box.
TEST_F(Drawing, LightDrawsDiscRimAndAdditiveHalo) {
	for (const LightCase& c : kLightCases) {
		SCOPED_TRACE(c.name);
		rack::widget::Widget* light = only("light bounds(10, 20, 20, 30), channel(\"l\"), colour(0, 200, 100, 255)");
		ASSERT_NE(light, nullptr);
		EXPECT_EQ(light->box.pos.x, 10.f);
		EXPECT_EQ(light->box.pos.y, 20.f);
		// Skipping the step leaves the colour the light starts with, which is what the null case
		// looks at.
		if (c.brightness) {
			// The panel has just one light, so it is number 0 of its module.
			moduleOf(panel.get())->lights[0].setBrightness(*c.brightness);
			// Setting the brightness only changes the module; the light takes it into its colour
			// when it is stepped.
			light->step();
		}
		// The halo starts at 7 percent of the shown colour with the alpha unchanged. For a green
		// of 200/255 = 0.784 that is about 0.055.
		const NVGcolor inner = nvgRGBAf(c.shown.r * 0.07f, c.shown.g * 0.07f, c.shown.b * 0.07f, c.shown.a);
		// NanoVG itself works out the expected paint from the hand-made centre, radii and colours,
		// so its inner layout need not be written down here.
		const NVGpaint halo = nvgRadialGradient(quorbel::nvgrec::context(), 10, 10, 10, 40, inner, rgba(0, 0, 0, 255));
		std::vector<Want> w = {
			call("nvgBeginPath"),
			call("nvgCircle", {10, 10, 10}),
			colourCall("nvgFillColor", rgba(0, 0, 0, 255)),
			call("nvgFill"),
		};
		// A colour with alpha 0 is not drawn at all. The path stays the same circle either way, so
		// the rim's stroke further down does not depend on this step.
		if (c.shown.a > 0)
			append(w, {colourCall("nvgFillColor", c.shown), call("nvgFill")});
		// The gradient call is recorded as one flat list: centre, inner and outer radius, then the
		// four parts of each colour.
		std::vector<double> gradient = {10, 10, 10, 40};
		append(gradient, colourArgs(inner));
		append(gradient, colourArgs(rgba(0, 0, 0, 255)));
		std::vector<double> paint;
		quorbel::nvgrec::appendPaint(paint, halo);
		// The square spans 2 * 40 = 80 around the centre (10, 10), hence its start at -30.
		// NVG_LIGHTER adds the halo to what is already there, so its black outer colour changes
		// nothing; the mode has to be set before the last fill to apply to it.
		append(w, {call("nvgStrokeWidth", {1}), colourCall("nvgStrokeColor", rgba(0, 0, 0, 255)), call("nvgStroke"),
					  call("nvgBeginPath"), call("nvgRect", {-30, -30, 80, 80}), call("nvgRadialGradient", gradient),
					  call("nvgFillPaint", paint), call("nvgGlobalCompositeOperation", {NVG_LIGHTER}),
					  call("nvgFill")});
		EXPECT_TRUE(sameCalls(drawAlone(light), w, fontId()));
	}
}

// ---------------------------------------------------------------- image

TEST_F(Drawing, ImageWithoutADocumentFillsARoundedRectangle) {
	// Each case ends in the same four calls, whether the file is absent or cannot be parsed.
	const struct {
		const char* name;
		const char* line;
		// x, y, width, height and the corner radius, exactly as nvgRoundedRect receives them. The
		// radius is expected unchanged: 100 stays 100 on a box 30 high.
		std::vector<double> rect;
		NVGcolor colour;
	} cases[] = {
		{"default: white, corner radius 3", "image file(\"res/none.svg\")", {0, 0, 80, 30, 3}, kWhite},
		{"corners 0: a plain rectangle",
			"image bounds(4, 5, 50, 40), corners(0), colour(9, 8, 7, 255), file(\"res/none.svg\")", {0, 0, 50, 40, 0},
			rgba(9, 8, 7, 255)},
		{"a radius past half the box is passed on", "image corners(100), file(\"res/none.svg\")", {0, 0, 80, 30, 100},
			kWhite},
		{"a document that does not parse", "image file(\"res/broken.svg\")", {0, 0, 80, 30, 3}, kWhite},
	};
	// The text stops inside its first tag. It has to be on disk before the loop, since the last
	// case reads it while its panel is built.
	host->writeResource("res/broken.svg", "<svg width='10'");
	for (const auto& c : cases) {
		SCOPED_TRACE(c.name);
		rack::widget::Widget* image = only(c.line);
		ASSERT_NE(image, nullptr);
		EXPECT_TRUE(sameCalls(drawAlone(image),
			{call("nvgBeginPath"), call("nvgRoundedRect", c.rect), colourCall("nvgFillColor", c.colour),
				call("nvgFill")},
			fontId()));
	}
}

const char* const kShapes =
	// Open, stroked only.
	"<path d='M 10 10 C 20 0 30 0 40 10' fill='none' stroke='#ff0000' stroke-width='3'/>\n"
	// Closed, filled only, at half opacity (which the image does not apply).
	"<path d='M 5 30 C 5 40 15 40 5 30 Z' fill='#00ff00' stroke='none' opacity='0.5'/>\n"
	"<path d='M 0 0 C 1 1 2 2 3 3' fill='#0000ff' display='none'/>\n"
	// Two sub-paths, one closed and one open, filled and stroked.
	"<path d='M 50 5 C 55 5 55 15 50 15 C 45 15 45 5 50 5 Z M 60 5 C 61 6 62 7 63 8' fill='#102030' "
	"stroke='#405060' stroke-width='2'/>\n";

// Covers strokes, fills, hidden shapes and sub-paths in one document, and fixes the order in which
// the paints are set and the paths are drawn.
TEST_F(Drawing, ImageDrawsEachVisibleShapePathByPath) {
	host->writeResource("res/shapes.svg", svgDocument(70, 45, kShapes));
	// The box is 20 by 20 and the document 70 by 45. The expected coordinates are the document's
	// own, so the image is neither scaled to its box nor cut to it.
	rack::widget::Widget* image = only("image bounds(0, 0, 20, 20), file(\"res/shapes.svg\")");
	ASSERT_NE(image, nullptr);
	// Each visible shape first sets its fill, stroke and width, then begins a new path for every
	// sub-path. A paint of "none" still produces a call whose colour has no effect, so its
	// arguments are left open. The shape with display='none' adds no calls, and the
	// half-transparent one keeps its alpha of 255.
	const std::vector<Want> want = {
		colourCall("nvgStrokeColor", rgba(0, 0, 0, 255)),
		anyArgs("nvgFillColor"),
		colourCall("nvgStrokeColor", rgba(255, 0, 0, 255)),
		call("nvgStrokeWidth", {3}),
		call("nvgBeginPath"),
		call("nvgMoveTo", {10, 10}),
		call("nvgBezierTo", {20, 0, 30, 0, 40, 10}),
		call("nvgStroke"),

		colourCall("nvgFillColor", rgba(0, 255, 0, 255)),
		anyArgs("nvgStrokeColor"),
		anyArgs("nvgStrokeWidth"),
		call("nvgBeginPath"),
		call("nvgMoveTo", {5, 30}),
		call("nvgBezierTo", {5, 40, 15, 40, 5, 30}),
		// The parser ends a closed path on its start, with a line of no
		// length where it is already there.
		call("nvgBezierTo", {5, 30, 5, 30, 5, 30}),
		call("nvgLineTo", {5, 30}),
		call("nvgFill"),

		colourCall("nvgFillColor", rgba(0x10, 0x20, 0x30, 255)),
		colourCall("nvgStrokeColor", rgba(0x40, 0x50, 0x60, 255)),
		call("nvgStrokeWidth", {2}),
		// The sub-paths come last first, as NanoSVG lists them.
		call("nvgBeginPath"),
		call("nvgMoveTo", {60, 5}),
		call("nvgBezierTo", {61, 6, 62, 7, 63, 8}),
		call("nvgFill"),
		call("nvgStroke"),
		call("nvgBeginPath"),
		call("nvgMoveTo", {50, 5}),
		call("nvgBezierTo", {55, 5, 55, 15, 50, 15}),
		call("nvgBezierTo", {45, 15, 45, 5, 50, 5}),
		call("nvgBezierTo", {50, 5, 50, 5, 50, 5}),
		call("nvgLineTo", {50, 5}),
		call("nvgFill"),
		call("nvgStroke"),
	};
	EXPECT_TRUE(sameCalls(drawAlone(image), want, fontId()));
}

// A NanoVG gradient has two colours, so the green stop in the middle is dropped and red runs
// straight to blue.
TEST_F(Drawing, ImageDrawsGradientsFromTheirFirstToTheirLastStop) {
	host->writeResource("res/gradients.svg",
		svgDocument(40, 40,
			"<defs><linearGradient id='across' gradientUnits='userSpaceOnUse' x1='0' y1='0' x2='40' y2='0'>"
			"<stop offset='0.25' stop-color='#ff0000'/><stop offset='0.5' stop-color='#00ff00'/>"
			"<stop offset='0.75' stop-color='#0000ff'/></linearGradient>"
			"<radialGradient id='round' gradientUnits='userSpaceOnUse' cx='20' cy='20' r='10'>"
			"<stop offset='0' stop-color='#ffffff'/><stop offset='1' stop-color='#000000'/></radialGradient></defs>"
			"<path d='M 0 0 C 10 0 30 0 40 0' fill='url(#across)' stroke='url(#round)'/>"));
	rack::widget::Widget* image = only("image file(\"res/gradients.svg\")");
	ASSERT_NE(image, nullptr);
	NVGcontext* vg = quorbel::nvgrec::context();
	// The linear gradient runs along x over 40 pixels: its outer stops lie
	// at 10 and 30. The radial one spans radii 0 to 10 around (20, 20).
	const NVGcolor red = rgba(255, 0, 0, 255), blue = rgba(0, 0, 255, 255);
	const NVGcolor white = rgba(255, 255, 255, 255), black = rgba(0, 0, 0, 255);
	// The first four numbers are the start and end points for the linear gradient, and the centre
	// with inner and outer radius for the radial one. The two colours are appended after them,
	// giving twelve arguments each.
	std::vector<double> linear = {10, 0, 30, 0}, radial = {20, 20, 0, 10}, fillPaint, strokePaint;
	append(linear, colourArgs(red));
	append(linear, colourArgs(blue));
	append(radial, colourArgs(white));
	append(radial, colourArgs(black));
	// As with the light's halo, NanoVG turns the hand-made points and colours into the paint that
	// the fill must receive.
	quorbel::nvgrec::appendPaint(fillPaint, nvgLinearGradient(vg, 10, 0, 30, 0, red, blue));
	quorbel::nvgrec::appendPaint(strokePaint, nvgRadialGradient(vg, 20, 20, 0, 10, white, black));
	// The fill's gradient is made and set before the stroke's. The stroke width of 1 is the SVG
	// default, as the path gives none.
	const std::vector<Want> want = {
		colourCall("nvgStrokeColor", rgba(0, 0, 0, 255)),
		call("nvgLinearGradient", linear),
		call("nvgFillPaint", fillPaint),
		call("nvgRadialGradient", radial),
		call("nvgStrokePaint", strokePaint),
		call("nvgStrokeWidth", {1}),
		call("nvgBeginPath"),
		call("nvgMoveTo", {0, 0}),
		call("nvgBezierTo", {10, 0, 30, 0, 40, 0}),
		call("nvgFill"),
		call("nvgStroke"),
	};
	EXPECT_TRUE(sameCalls(drawAlone(image), want, fontId()));
}

TEST_F(Drawing, ImageFindsItsDocument) {
	host->writeResource("res/shapes.svg", svgDocument(70, 45, kShapes));
	// Returns the recorded calls and not the widget, since the next only() destroys the panel. A
	// line that does not build gives an empty list.
	auto callsFor = [&](const std::string& line) {
		rack::widget::Widget* image = only(line);
		return image ? drawAlone(image) : std::vector<Call>();
	};
	// Compares two recordings exactly, without tolerance, as both come from the same drawing code.
	// The sizes are compared first so that the loop cannot run past the shorter list.
	auto sameAs = [](const std::vector<Call>& a, const std::vector<Call>& b) {
		if (a.size() != b.size())
			return false;
		for (size_t i = 0; i < a.size(); i++)
			if (a[i].name != b[i].name || a[i].args != b[i].args)
				return false;
		return true;
	};
	const std::vector<Call> relative = callsFor("image file(\"res/shapes.svg\")");
	// Two empty lists would count as the same, so the reference must be shown to contain something
	// before anything is compared with it.
	ASSERT_GT(relative.size(), 4u);
	// The first call tells the two ways of drawing apart: a document starts with the stroke
	// colour, the plain rectangle with nvgBeginPath.
	EXPECT_EQ(relative[0].name, "nvgStrokeColor") << "a document, not the fallback";
	EXPECT_TRUE(sameAs(callsFor("image file(\"" + host->path("res/shapes.svg") + "\")"), relative))
		<< "an absolute path is taken as it is";

	// Without a file identifier the plug-in's own picture.
	const std::vector<Call> own = callsFor("image ");
	ASSERT_FALSE(own.empty());
	EXPECT_EQ(own[0].name, "nvgStrokeColor") << "res/choice.svg parses";
	EXPECT_TRUE(sameAs(own, callsFor("image file(\"res/choice.svg\")")));
	// Makes sure the picture shown without a file is not merely the document that was loaded just
	// before.
	EXPECT_FALSE(sameAs(own, relative));
}

// Every image of every panel that shows a file shares one parse of it, as
// Rack shares a panel's artwork; a file changed on disk is parsed again for
// the panels made after, while those made before keep what they show.
TEST_F(Drawing, ImagesShareTheirDocumentUntilTheFileChanges) {
	host->writeResource("res/shared.svg", svgDocument(70, 45, kShapes));
	// Two images of the same file in one panel; the second sits 40 lower, which has no influence
	// on the document.
	const std::string twice = "image file(\"res/shared.svg\")\nimage bounds(0, 40, 80, 30), file(\"res/shared.svg\")\n";
	// Both panels are held here and not in the fixture's panel, because they must be alive at the
	// same time to share a document.
	std::unique_ptr<rack::app::ModuleWidget> first = host->build(twice);
	std::unique_ptr<rack::app::ModuleWidget> second = host->build(twice);
	ASSERT_TRUE(first && second);
	// The cast is unchecked and relies on the descriptions in this test containing image lines
	// only. The pointers returned are borrowed and stay valid only as long as their panels.
	auto documentsOf = [](rack::app::ModuleWidget* panel) {
		std::vector<NSVGimage*> documents;
		for (rack::widget::Widget* w : controlWidgets(panel))
			documents.push_back(static_cast<QuorbelImage*>(w)->svg);
		return documents;
	};
	const std::vector<NSVGimage*> a = documentsOf(first.get()), b = documentsOf(second.get());
	ASSERT_EQ(a.size(), 2u);
	// Without this, images that all failed to load would pass as sharing the same null.
	ASSERT_NE(a[0], nullptr);
	EXPECT_EQ(a[1], a[0]) << "two images of one panel";
	EXPECT_EQ(b, a) << "the images of another panel";
	// Recorded before the file is rewritten, as the reference for what the first panel must go on
	// showing.
	const std::vector<Call> before = drawAlone(controlWidgets(first.get())[0]);

	// Rewritten by an editor: another size on disk.
	host->writeResource("res/shared.svg",
		svgDocument(70, 45, "<path d='M 1 2 C 3 4 5 6 7 8' fill='none' stroke='#ff0000' stroke-width='1'/>"));
	std::unique_ptr<rack::app::ModuleWidget> third = host->build(twice);
	const std::vector<NSVGimage*> c = documentsOf(third.get());
	ASSERT_EQ(c.size(), 2u);
	ASSERT_NE(c[0], nullptr);
	// The first two panels are still alive and hold the old document, so its address cannot have
	// been reused and a different pointer really means a different parse.
	EXPECT_NE(c[0], a[0]) << "parsed again";
	EXPECT_EQ(c[1], c[0]);
	const std::vector<Call> after = drawAlone(controlWidgets(third.get())[0]);
	ASSERT_GT(after.size(), 4u);
	// Index 5 follows from the order for a shape: starting stroke colour, fill colour, stroke
	// colour, stroke width, nvgBeginPath, then the first nvgMoveTo.
	EXPECT_EQ(after[5].name, "nvgMoveTo");
	EXPECT_EQ(after[5].args, std::vector<double>({1, 2})) << "the new document";
	// Draws the same widget again after the third panel has been made, to show that the new parse
	// did not replace or free the old document.
	const std::vector<Call> kept = drawAlone(controlWidgets(first.get())[0]);
	ASSERT_EQ(kept.size(), before.size()) << "the older panel keeps what it showed";
	for (size_t i = 0; i < kept.size(); i++)
		EXPECT_TRUE(kept[i].name == before[i].name && kept[i].args == before[i].args) << "call " << i;

	// Gone from disk: the panels made after show the rectangle.
	std::remove(host->path("res/shared.svg").c_str());
	std::unique_ptr<rack::app::ModuleWidget> fourth = host->build(twice);
	// Both pointers are null although older panels still hold parsed versions of this file: a
	// document in use is not handed out once its file has gone.
	EXPECT_EQ(documentsOf(fourth.get()), std::vector<NSVGimage*>({nullptr, nullptr}));
}

} // namespace
