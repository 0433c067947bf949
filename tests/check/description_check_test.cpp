// The description half of the instrument check: one small section per
// mistake, and the findings it must give, each at the line and column an
// editor should jump to.
#include <gtest/gtest.h>

#include "check/description_check.hpp"

#include <QuorbelParser.hpp>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

using quorbel::checkDescription;
using quorbel::DescriptionOptions;
using quorbel::DescriptionReport;
using quorbel::Finding;
using quorbel::Severity;

// "code@line:column", the place and kind of a finding in one word.
std::string placed(const Finding& f) {
	return f.code + "@" + std::to_string(f.line) + ":" + std::to_string(f.column);
}

// Keeps the order in which the check returned its findings, so a comparison with the result tests
// their number, place and order at once.
std::vector<std::string> placedAll(const DescriptionReport& r) {
	std::vector<std::string> out;
	for (const Finding& f : r.findings)
		out.push_back(placed(f));
	return out;
}

// Text for failure output: a case that fails prints the full messages beside the codes and places
// that differ.
std::string messagesOf(const DescriptionReport& r) {
	std::string out;
	for (const Finding& f : r.findings)
		out += f.message + "\n";
	return out;
}

// A section whose first line is line 1 and whose form is line 2, so that
// a case's own line is line 3.
std::string section(const std::string& lines) {
	// The caller ends its own lines with a newline; without it the closing mark would join the
	// last control line. The form is 120 pixels wide, which is 8 HP of 15 pixels, and 380 high, so
	// the form line adds no finding of its own to a case.
	return "<Quorbel>\nform size(120, 380)\n" + lines + "</Quorbel>\n<CsoundSynthesizer>\n";
}

// A form with bypass routes and the jacks they may name.
std::string bypassed(const std::string& identifier) {
	// The identifier follows "form size(120, 380), ", which is 21 characters long, so a finding
	// about it stands at 2:22. The inputs are "in" and "side", the outputs "out" and "out2",
	// placed apart from each other and inside the panel so that a correct route gives an empty
	// report.
	return "<Quorbel>\nform size(120, 380), " + identifier +
		"\ncvinput bounds(10, 300, 24, 24), channel(\"in\")\ncvinput bounds(40, 300, 24, 24), channel(\"side\")\n"
		"cvoutput bounds(70, 300, 24, 24), channel(\"out\")\ncvoutput bounds(10, 340, 24, 24), channel(\"out2\")\n"
		"</Quorbel>\n";
}

// One row of the table: a whole description text and the complete report it must give. An empty
// list of expected findings states that the text must pass without a remark.
struct Case {
	// Serves as the test's name in GoogleTest and as the name of a temporary file, so it must be
	// unique in the table and hold letters and digits without blanks or punctuation.
	const char* name;
	std::string text;
	std::vector<std::string> expected;  // every finding, in order, as placed() writes it
	// Compared when a finding is expected, and then with the first one alone; rows without
	// findings leave it empty.
	const char* says;                   // a piece of the first finding's message
};

// GoogleTest prints a parameter through this operator, so a failure shows the row's short name in
// place of its raw bytes.
std::ostream& operator<<(std::ostream& os, const Case& c) {
	return os << c.name;
}

// Columns count from 1. In "rslider bounds(10, 10, 60, 60), channel(...)" the type starts at 1,
// bounds( at 9, its first number at 16 and the next identifier at 33; after channel("a") another
// one starts at 47. A finding about a bad number mostly points at the number itself, one about an
// identifier at the identifier's first letter, and one about the whole line at column 1. Changing
// the text of a row therefore means counting its columns again.
const std::vector<Case>& cases() {
	// Worked numbers behind some rows: a knob at x 100 and 60 wide reaches 160 on a 120-pixel
	// panel. Knobs at x 0 and 60, both 60 wide, share an edge and do not overlap. A dial of radius
	// 35 around y 70 begins at y 35, which is 9 pixels above bounds that start at 44. An overlap
	// is reported on the later of the two lines and names the earlier one.
	static const std::vector<Case> all = {
		{"MisspeltType", section("rslidr bounds(10, 10, 60, 60), channel(\"a\")\n"), {"unknown-keyword@3:1"},
			"'rslidr' is not a control type; did you mean 'rslider'?"},
		{"TypeInCapitals", section("CheckBox bounds(10, 10, 60, 20), channel(\"a\")\n"), {"unknown-keyword@3:1"},
			"did you mean 'checkbox'?"},
		{"TypeWithoutBlank", section("rslider,bounds(10,10,60,60),channel(\"a\")\n"), {"unknown-keyword@3:1"},
			"the line has no blank"},
		{"CommaAfterTheType", section("rslider,bounds(10, 10, 60, 60), channel(\"a\")\n"), {"inexact-keyword@3:1"},
			"'rslider,bounds(10,' is read as a control because it holds 'slider'"},
		{"TypeThatOnlyHoldsATypeWord", section("hslider bounds(10, 10, 60, 60), channel(\"a\")\n"),
			{"inexact-keyword@3:1"}, "holds 'slider'"},
		{"IndentedControl", section("  rslider bounds(10, 10, 60, 60), channel(\"a\")\n"), {"indented-line@3:1"},
			"starts with a blank"},
		{"IndentedWithATab", section("\trslider bounds(10, 10, 60, 60), channel(\"a\")\n"),
			{"indented-line@3:1"}, "starts with a tab"},
		{"MisspeltIdentifier", section("rslider bounds(10, 10, 60, 60), chanel(\"a\")\n"),
			{"no-channel@3:1", "unknown-identifier@3:33"}, "has no channel"},
		{"MisspeltColour", section("rslider bounds(10, 10, 60, 60), channel(\"a\"), trackercolor(1, 2, 3)\n"),
			{"unknown-identifier@3:47"}, "'trackercolor(' is not an identifier and is ignored; did you mean "
										 "'trackercolour('?"},
		{"IdentifierAfterACommaWithoutBlank", section("rslider bounds(10, 10, 60, 60),text(\"Gain\"), channel(\"a\")\n"),
			{"identifier-without-blank@3:32"}, "'text(' is not read: an identifier needs a blank before it"},
		{"SecondChannel", section("rslider bounds(10, 10, 60, 60), channel(\"a\"), channel(\"b\")\n"),
			{"duplicate-identifier@3:47"}, "only the first one in a line counts, at column 33"},
		{"ValueWithoutClosingParenthesis", section("rslider bounds(10, 10, 60, 60), channel(\"a\"\n"),
			{"unclosed-value@3:33"}, "has no closing ')'"},
		{"ParenthesisInsideQuotes", section("label bounds(10, 10, 60, 20), text(\"a (b) c\")\n"),
			{"unclosed-value@3:31"}, "lies inside its quotes"},
		{"LetterForADigit", section("rslider bounds(10, 10, 6O, 60), channel(\"a\")\n"), {"bad-number@3:24"},
			"'6O' in 'bounds(' is not a number: it is read as 6"},
		{"FractionalBounds", section("rslider bounds(10.5, 10, 60, 60), channel(\"a\")\n"), {"bad-number@3:16"},
			"is read as 10: bounds are whole pixels"},
		{"DecimalCommaInValue", section("rslider bounds(10, 10, 60, 60), channel(\"a\"), value(0,5)\n"),
			{"bad-number@3:53"}, "'0,5' in 'value(' is not a number: it is read as 0"},
		{"NumberPastTheLast", section("rslider bounds(10, 10, 60, 60, 5), channel(\"a\")\n"), {"bad-number@3:32"},
			"'bounds(' takes 4 numbers: '5' and any after it are ignored"},
		{"BlankPlaceInBounds", section("rslider bounds(10, , 60, 60), channel(\"a\")\n"), {"bad-number@3:19"},
			"an empty number in 'bounds(' is read as 0"},
		{"EmptyPlaceInBounds", section("rslider bounds(10,,60,60), channel(\"a\")\n"), {"bad-number@3:9"},
			"the numbers after it move up one: read as 10, 60, 60"},
		{"SizeInWords", "<Quorbel>\nform size(wide, 380)\n</Quorbel>\n",
			{"bad-number@2:6", "panel-width@2:6"}, "'size(wide, 380)' is skipped"},
		{"ColourByName", section("label bounds(10, 10, 60, 20), fontcolour(red)\n"), {"bad-number@3:42"},
			"colours are numbers from 0 to 255"},
		{"TextWithoutQuotes", section("label bounds(10, 10, 60, 20), text(Gain)\n"), {"unquoted-text@3:31"},
			"write text(\"Gain\")"},
		{"ValueAboveTheRange", section("rslider bounds(10, 10, 60, 60), channel(\"a\"), range(0, 1, 0.5), value(3)\n"),
			{"value-out-of-range@3:65"}, "value(3) lies outside the range 0 to 1"},
		{"DefaultBelowTheRange", section("rslider bounds(10, 10, 60, 60), channel(\"a\"), range(0, 1, -2)\n"),
			{"value-out-of-range@3:47"}, "the default -2 lies outside the range 0 to 1"},
		{"RangeUpsideDown", section("rslider bounds(10, 10, 60, 60), channel(\"a\"), range(1, 0, 0.5)\n"),
			{"empty-range@3:47"}, "the range's minimum 1 is not below its maximum 0"},
		{"ComboBoxWithOneItemRangeless", section("combobox bounds(10, 10, 60, 20), channel(\"a\"), text(\"only\")\n"),
			{}, ""},
		{"ButtonWithoutChannel", section("button bounds(10, 10, 60, 20)\n"), {"no-channel@3:1"},
			"this button has no channel"},
		{"JackWithoutChannel", section("cvinput bounds(10, 300, 24, 24)\n"), {"no-channel@3:1"},
			"this input jack has no channel"},
		{"LightWithEmptyChannel", section("light bounds(10, 300, 20, 20), channel(\"\")\n"), {"no-channel@3:32"},
			"this light has no channel"},
		{"KnobPastTheRightEdge", section("rslider bounds(100, 10, 60, 60), channel(\"a\")\n"),
			{"outside-panel@3:9"}, "reaches x 160, beyond the panel's width of 120 pixels"},
		{"KnobBelowRacksHeight", section("rslider bounds(10, 350, 60, 60), channel(\"a\")\n"),
			{"outside-panel@3:9"}, "beyond Rack's panel height of 380 pixels"},
		{"JackAtANegativePosition", section("cvoutput bounds(-4, 300, 24, 24), channel(\"a\")\n"),
			{"outside-panel@3:10"}, "negative position"},
		{"JackFitsItsBoundsButNotItsArtwork", section("cvinput bounds(100, 300, 10, 10), channel(\"a\")\n"),
			{"outside-panel@3:9"}, "the size of its artwork"},
		{"KnobsOverlap",
			section("rslider bounds(10, 10, 60, 60), channel(\"a\")\nrslider bounds(40, 40, 60, 60), channel(\"b\")\n"),
			{"overlap@4:9"}, "overlaps the knob on line 3"},
		{"JackOnAButton",
			section("button bounds(10, 300, 60, 30), channel(\"a\")\ncvinput bounds(20, 310, 24, 24), channel(\"b\")\n"),
			{"overlap@4:9"}, "this input jack (20, 310, 24 x 24) overlaps the button on line 3"},
		{"LabelsAndImagesDoNotTakeTheMouse",
			section("groupbox bounds(0, 0, 120, 200)\nlabel bounds(10, 30, 60, 60), text(\"\")\n"
					"rslider bounds(10, 30, 60, 60), channel(\"a\")\nimage bounds(10, 30, 60, 60)\n"),
			{}, ""},
		{"KnobsSideBySide",
			section("rslider bounds(0, 10, 60, 60), channel(\"a\")\nrslider bounds(60, 10, 60, 60), channel(\"b\")\n"),
			{}, ""},
		{"WidthBetweenHp", "<Quorbel>\nform size(100, 380)\n</Quorbel>\n", {"panel-width@2:6"},
			"not a whole number of Rack's 15-pixel HP"},
		{"FormWithoutSize", "<Quorbel>\nform caption(\"x\")\n</Quorbel>\n", {"panel-width@2:1"},
			"the panel would be 0 pixels wide"},
		{"MissingClosingLine",
			"<Quorbel>\nform size(120, 380)\n<CsoundSynthesizer>\n<CsOptions>\n</CsOptions>\n<CsInstruments>\n",
			{"section-end@5:1"}, "ends here, at '</CsOptions>', not at '</Quorbel>'"},
		{"ClosingLineOfAnotherName", "<Quorbel>\nform size(120, 380)\n</Cabbage>\n", {"section-end@3:1"},
			"not at '</Quorbel>'"},
		{"NoClosingMarkAnywhere", "<Quorbel>\nform size(120, 380)\n", {"section-end@2:1"}, "no line holds '</'"},
		{"CsoundFileFirst", "<CsoundSynthesizer>\n<CsOptions>\n</CsOptions>\n", {"section-end@1:1"},
			"put the description section"},
		{"CommentsAndBlankLines", section("; rslidr is a typo\n\n   \n"), {}, ""},
		// What a widget draws, beyond its bounds too, against what others
		// draw: the knob's dial reaches 9 px above its bounds.
		{"KnobsDialOverAGroupsTitle",
			section("groupbox bounds(0, 34, 120, 172), text(\"Tone\")\n"
					"rslider bounds(25, 44, 70, 70), channel(\"a\"), range(0, 1, 0.5)\n"),
			{"overlap@4:9"},
			"the dial of this knob (a circle of radius 35 around 60, 70, reaching 9 px above its bounds) is drawn "
			"over the title \"Tone\" of the group box"},
		{"KnobsDialClearOfTheTitle",
			section("groupbox bounds(0, 34, 120, 172), text(\"Tone\")\n"
					"rslider bounds(25, 66, 70, 70), channel(\"a\"), range(0, 1, 0.5)\n"),
			{}, ""},
		{"JackOverALabelsText",
			section("label bounds(10, 300, 80, 16), text(\"A LONG LABEL\")\ncvinput bounds(14, 296, 24, 24), channel(\"in\")\n"),
			{"overlap@4:9"}, "this input jack (14, 296, 24 x 24) is drawn over the text \"A LONG LABEL\" of the label"},
		{"LabelsTextOverAKnobsDial",
			section("rslider bounds(10, 10, 60, 60), channel(\"a\")\nlabel bounds(10, 20, 60, 20), text(\"Over\")\n"),
			{"overlap@4:7"}, "the text \"Over\" of this label (drawn about"},
		{"KnobsThatMeetAreTheBoundsChecksOnly",
			section("rslider bounds(0, 10, 60, 60), channel(\"a\")\nrslider bounds(50, 10, 60, 60), channel(\"b\")\n"),
			{"overlap@4:9"}, "overlaps the knob on line 3"},
		{"BypassRouteOfTwoJacks", bypassed("bypass(\"in\", \"out\")"), {}, ""},
		{"BypassRoutesOfSeveralPairs", bypassed("bypass(\"in\", \"out\", \"side\", \"out2\")"), {}, ""},
		{"BypassPairTheWrongWayRound", bypassed("bypass(\"out\", \"in\")"), {"bypass-route@2:22"},
			"\"out\" is the channel of an output jack, not of an input jack: each pair names the input first"},
		{"BypassOfNoSuchJack", bypassed("bypass(\"in\", \"wet\")"), {"bypass-route@2:22"},
			"no output jack has the channel \"wet\""},
		{"BypassChannelWithoutItsPair", bypassed("bypass(\"in\", \"out\", \"side\")"), {"bypass-route@2:22"},
			"takes channels in pairs"},
		{"BypassOfNoChannel", bypassed("bypass()"), {"bypass-route@2:22"}, "names no pair of channels"},
		{"BypassToOneOutputTwice", bypassed("bypass(\"in\", \"out\", \"side\", \"out\")"),
			{"bypass-route@2:22"}, "the output \"out\" has a route already"},
		{"BypassOnAControlLine", section("cvinput bounds(10, 300, 24, 24), channel(\"in\"), bypass(\"in\", \"in\")\n"),
			{"bypass-route@3:49"}, "counts only on the form line"},
		{"EveryTypeAtItsBest",
			section("label bounds(0, 0, 120, 20), text(\"Name\"), fontcolour(200, 200, 200)\n"
					"groupbox bounds(0, 24, 120, 100), text(\"Group\")\n"
					"rslider bounds(10, 50, 50, 50), channel(\"k\"), range(0, 10, 5, 1, 0.1), value(5)\n"
					"button bounds(70, 50, 40, 20), channel(\"b\"), text(\"Go\")\n"
					"checkbox bounds(70, 76, 40, 20), channel(\"c\"), text(\"On\")\n"
					"combobox bounds(10, 102, 100, 20), channel(\"m\"), text(\"One\", \"Two\"), value(1)\n"
					"light bounds(10, 130, 20, 20), channel(\"l\")\n"
					"cvinput bounds(10, 340, 24, 24), channel(\"in\")\n"
					"cvoutput bounds(80, 340, 24, 24), channel(\"out\")\n"
					"screw bounds(0, 0, 15, 15)\n"),
			{}, ""},
	};
	return all;
}

// Holds no state; it ties the table to the two tests below, so a new row is checked for its
// findings and for its records without further code.
class DescriptionCase : public ::testing::TestWithParam<Case> {};

// The lists are compared whole, so an extra finding fails a row just as a lost one does. This is
// what lets the rows with an empty list guard against false alarms.
TEST_P(DescriptionCase, GivesExactlyItsFindingsAtTheirPlaces) {
	const Case& c = GetParam();
	const DescriptionReport r = checkDescription(c.text);
	EXPECT_EQ(placedAll(r), c.expected) << messagesOf(r);
	// The comparison above does not stop the test when it fails, so the report may be empty here
	// even though the row expects a finding; reading findings[0] would then go out of bounds.
	if (!c.expected.empty() && !r.findings.empty()) {
		// Looks for a piece of the message, so the wording around it can change without touching
		// the table.
		EXPECT_NE(r.findings[0].message.find(c.says), std::string::npos) << r.findings[0].message;
	}
}

// Runs the same text through both readers, once from a file and once from memory, and compares the
// records field by field. The rows with mistakes matter most here: where a number is misread or a
// line skipped, both sides must misread or skip alike.
TEST_P(DescriptionCase, ReadsTheSameRecordsAsTheModule) {
	// The module reads its file without an observer; the check must see the
	// very records it plays.
	const Case& c = GetParam();
	// The row's name keeps the files of different rows apart in the shared temporary folder.
	const fs::path file = fs::path(::testing::TempDir()) / (std::string(c.name) + ".csd");
	// Binary mode keeps the newlines as written on platforms that translate them. The unnamed
	// stream is destroyed at the end of this statement, which flushes and closes the file before
	// the parser opens it.
	std::ofstream(file, std::ios::binary) << c.text;
	const std::vector<QuorbelControl> module = QuorbelParser::getQuorbelControlVector(file.string());
	const DescriptionReport r = checkDescription(c.text);
	// Removed ahead of the assertion below, which leaves the test at once when it fails and would
	// leave the file behind.
	fs::remove(file);
	// Must stop the test on a difference, since the loop uses one index for both lists.
	ASSERT_EQ(r.controls.size(), module.size());
	for (size_t i = 0; i < module.size(); i++) {
		EXPECT_EQ(r.controls[i].type, module[i].type);
		EXPECT_EQ(r.controls[i].channel, module[i].channel);
		EXPECT_EQ(r.controls[i].bounds, module[i].bounds);
		EXPECT_EQ(r.controls[i].range, module[i].range);
		EXPECT_EQ(r.controls[i].value, module[i].value);
		EXPECT_EQ(r.controls[i].width, module[i].width);
		EXPECT_EQ(r.controls[i].textItems, module[i].textItems);
	}
}

INSTANTIATE_TEST_SUITE_P(OneMistakeEach, DescriptionCase, ::testing::ValuesIn(cases()),
	[](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

TEST(DescriptionCheck, FindingsNameTheControlInFileOrder) {
	const DescriptionReport r = checkDescription(
		section("label bounds(0, 0, 10, 10)\nbutton bounds(10, 10, 40, 20)\nrslidr bounds(0, 0, 10, 10)\n"));
	// Stops on a difference, because the lines below index the first two findings.
	ASSERT_EQ(placedAll(r), (std::vector<std::string>{"no-channel@4:1", "unknown-keyword@5:1"}));
	// form 0, label 1, button 2; the skipped line is no control.
	EXPECT_EQ(r.findings[0].control, 2);
	// A line that yields no control has no index to point to, and -1 says so.
	EXPECT_EQ(r.findings[1].control, -1);
}

// The bounds are 0 by 0 pixels, so the many knobs at one place give no overlap findings that would
// hide the one under test.
TEST(DescriptionCheck, ParametersPastTheModulesLimitAreOneError) {
	std::string lines;
	for (int i = 0; i <= quorbel::kModuleParameters; i++)
		lines += "rslider bounds(0, 0, 0, 0), channel(\"k" + std::to_string(i) + "\")\n";
	// A second knob past the limit: it must be counted in the message, as "the 1 after it", and
	// not reported as a finding of its own.
	lines += "rslider bounds(0, 0, 0, 0), channel(\"last\")\n";
	const DescriptionReport r = checkDescription(section(lines));
	const int first = 3 + quorbel::kModuleParameters;
	ASSERT_EQ(placedAll(r), std::vector<std::string>{"too-many-parameters@" + std::to_string(first) + ":1"});
	EXPECT_EQ(r.findings[0].severity, Severity::error);
	EXPECT_NE(r.findings[0].message.find("the 1 after it"), std::string::npos) << r.findings[0].message;
}

// In the line built below, file( follows "image bounds(0, 0, 10, 10), ", which is 28 characters
// long, hence column 29 for both failures.
TEST(DescriptionCheck, ImagesAreLookedForBesideTheInstrument) {
	const fs::path folder = fs::path(::testing::TempDir()) / "check-images";
	fs::create_directories(folder);
	std::ofstream(folder / "good.svg") << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\">"
										   "<rect width=\"10\" height=\"10\"/></svg>";
	// Exists but holds no SVG, which separates the parse failure from the missing file; the two
	// share a code and differ in their message.
	std::ofstream(folder / "bad.svg") << "no picture here";
	DescriptionOptions options;
	// The base folder for the names in file(. The names in the table are relative, so good.svg is
	// found through this option.
	options.folder = folder.string();
	struct {
		const char* file;
		std::vector<std::string> expected;
		const char* says;
	} table[] = {
		{"good.svg", {}, ""},
		{"gone.svg", {"missing-file@3:29"}, "does not exist"},
		{"bad.svg", {"missing-file@3:29"}, "does not parse as SVG"},
	};
	for (const auto& row : table) {
		const DescriptionReport r = checkDescription(
			section(std::string("image bounds(0, 0, 10, 10), file(\"") + row.file + "\")\n"), options);
		// The checks in this loop do not end the test on failure, so the remaining rows still run
		// and the folder is removed afterwards.
		EXPECT_EQ(placedAll(r), row.expected) << row.file;
		if (!row.expected.empty() && !r.findings.empty()) {
			EXPECT_NE(r.findings[0].message.find(row.says), std::string::npos) << r.findings[0].message;
		}
	}
	fs::remove_all(folder);
}

// An empty result means no suggestion. The limit works both ways: "combo" lacks three letters and
// still finds "combobox", while an empty word, which begins any word, must find nothing.
TEST(DescriptionCheck, NearestWordSuggestsOnlyWhatIsNear) {
	const std::vector<std::string> words = {"rslider", "button", "checkbox", "combobox", "channel", "colour"};
	struct {
		const char* typed;
		const char* suggested;
	} table[] = {
		{"rslidr", "rslider"},     // a letter left out
		{"buttno", "button"},      // two letters swapped
		{"CHECKBOX", "checkbox"},  // letter case
		{"combo", "combobox"},     // cut short
		{"chanel", "channel"},
		{"color", "colour"},
		{"xyz", ""},  // nothing like it
		{"", ""},
		{"rslider_with_a_very_long_tail_that_is_no_typo_at_all", ""},
	};
	for (const auto& row : table)
		EXPECT_EQ(quorbel::nearestWord(row.typed, words), row.suggested) << row.typed;
}

} // namespace

namespace {

// The reference for authors: each example is a whole description section,
// and shows exactly the findings its fence names after "quorbel", each
// explained in the text before it.
TEST(InstrumentFormatDocument, EveryExampleShowsWhatItsTextSays) {
	// The document is read line by line with two states, inside an example and outside. Text
	// outside gathers in prose, text inside in example, and a closing fence triggers the check of
	// both.
	std::ifstream in(QUORBEL_FORMAT_DOCUMENT);
	ASSERT_TRUE(in) << QUORBEL_FORMAT_DOCUMENT;
	std::string line, prose, example;
	std::vector<std::string> expected;
	bool inExample = false;
	int examples = 0, lineNumber = 0, exampleLine = 0;
	while (std::getline(in, line)) {
		lineNumber++;
		// A search backwards limited to position 0 is a test for the line's beginning. Fences of
		// other languages do not match and count as prose, together with their closing lines.
		if (!inExample && line.rfind("```quorbel", 0) == 0) {
			inExample = true;
			exampleLine = lineNumber;
			example.clear();
			expected.clear();
			// The opening mark is 10 characters long; what follows are codes separated by blanks.
			// A fence "```quorbel overlap no-channel" expects those two findings, and a bare one
			// expects an empty report.
			std::istringstream words(line.substr(10));
			for (std::string w; words >> w;)
				expected.push_back(w);
			continue;
		}
		// The line must be exactly three backticks. With a trailing blank it would be taken as
		// part of the example, which then stays open.
		if (inExample && line == "```") {
			inExample = false;
			examples++;
			std::vector<std::string> codes;
			for (const Finding& f : checkDescription(example).findings)
				codes.push_back(f.code);
			std::vector<std::string> wanted = expected;
			// Both lists are sorted, so the order of codes on the fence is free, but their number
			// counts: an example with two overlaps must name the code twice.
			std::sort(codes.begin(), codes.end());
			std::sort(wanted.begin(), wanted.end());
			EXPECT_EQ(codes, wanted) << "the example at line " << exampleLine << "\n" << example;
			// The explanation must hold the code in square brackets, such as [overlap], in the
			// text since the previous example.
			for (const std::string& code : expected)
				EXPECT_NE(prose.find("[" + code + "]"), std::string::npos)
					<< "the text before line " << exampleLine << " does not say it shows " << code;
			// Starts afresh, so an explanation given for one example cannot serve for the next.
			prose.clear();
			continue;
		}
		(inExample ? example : prose) += line + "\n";
	}
	// An example still open at the end of the document was not checked at all, since the check
	// runs at the closing fence.
	EXPECT_FALSE(inExample) << "an example is not closed";
	// Without this, a document whose fences are renamed would pass with nothing tested.
	EXPECT_GE(examples, 1) << "the document shows no example";
}

} // namespace

namespace {

// Cutting a UTF-8 text inside a letter would leave a broken byte in the message, so the cut must
// move back to the letter's start.
TEST(DescriptionCheck, LongTextInAMessageIsCutBetweenCharacters) {
	// 59 letters, then two-byte letters: the 60-byte cut falls inside one.
	const std::string keyword = std::string(59, 'x') + "\xc3\xa9\xc3\xa9\xc3\xa9slider";
	const DescriptionReport r = checkDescription(section(keyword + " bounds(0, 0, 10, 10)\n"));
	ASSERT_EQ(placedAll(r), std::vector<std::string>{"inexact-keyword@3:1"});
	const std::string& m = r.findings[0].message;
	// The closing quote directly after the dots is part of the search, and the 59 letters directly
	// before them show that no byte of the split letter is left.
	EXPECT_NE(m.find("'" + std::string(59, 'x') + "...'"), std::string::npos) << m;
}

} // namespace
