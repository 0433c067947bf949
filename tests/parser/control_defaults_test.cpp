// Defaults of a control record before the reader applies any identifier.

#include "parser_test_util.hpp"

#include <cctype>
#include <ostream>
#include <string>
#include <vector>

namespace {

using quorbel_test::Bytes;
using quorbel_test::bytesOf;

// Bytes run red, green, blue, alpha. The alpha of 0 keeps a field left at this default apart from
// opaque black, {0, 0, 0, 255}, which the cvinput row expects for its font.
const Bytes none = {0, 0, 0, 0};
const Bytes white = {255, 255, 255, 255};
const Bytes panelGrey = {20, 20, 20, 255};

// Rows fill this struct by position, so a field added here needs its value at the same place in
// each row. The two bools are neighbours: swapping them in a row still compiles and shows up only
// as a failed test.
struct DefaultsCase {
	std::string keyword;
	// In field order: colour, trackerColour, outlineColour, fontColour,
	// textColour, colour0, colour1.
	std::vector<Bytes> colours;
	std::vector<int> bounds;
	std::vector<float> range;
	std::string channel;
	std::vector<std::string> textItems;
	bool isParameter;
	bool isLight;
	float value;
};

// Names the case in failure messages instead of dumping its bytes.
void PrintTo(const DefaultsCase& c, std::ostream* os) {
	*os << testing::PrintToString(c.keyword);
}

// These three must stay above defaultsCases: globals of one source file are initialised in the
// order they are defined, and the table copies them while it is built.
const std::vector<int> commonBounds = {0, 0, 100, 100};
const std::vector<float> commonRange = {0.f, 1.f, 0.f, 1.f, 0.01f};
const std::vector<Bytes> allNone = {none, none, none, none, none, none, none};

// For textItems, {} means no item and {""} means one empty item. That difference is all that sets
// screw apart from the common defaults.
const std::vector<DefaultsCase> defaultsCases = {
	{"rslider", {{220, 220, 220, 255}, {0, 128, 0, 255}, {25, 25, 25, 255}, none, white, none, none},
		{0, 0, 80, 80}, {0.f, 1.f, 0.f, 1.f, 0.01f}, "rslider_", {""}, true, false, 0.f},
	{"button", {none, none, none, white, white, panelGrey, {30, 30, 30, 255}},
		{0, 0, 80, 30}, {0.f, 1.f, 0.f, 1.f, 1.f}, "button_", {}, true, false, 0.f},
	{"checkbox", {none, none, none, white, white, panelGrey, {147, 210, 0, 255}},
		{0, 0, 80, 30}, {0.f, 1.f, 0.f, 1.f, 1.f}, "checkbox_", {""}, true, false, 0.f},
	{"label", {{255, 255, 255, 0}, none, none, white, none, none, none},
		{0, 0, 80, 30}, commonRange, "", {""}, false, false, 0.f},
	{"combobox", {panelGrey, none, none, {0, 255, 0, 255}, none, none, none},
		{0, 0, 80, 30}, {1.f, 2.f, 1.f, 1.f, 0.01f}, "combobox_", {}, true, false, 1.f},
	{"groupbox", {{255, 255, 255, 0}, none, white, white, none, none, none},
		{0, 0, 80, 30}, commonRange, "", {"Groupbox"}, false, false, 0.f},
	{"image", {white, none, white, none, none, none, none},
		{0, 0, 80, 30}, commonRange, "", {}, false, false, 0.f},
	{"light", {{255, 0, 0, 255}, none, white, none, none, none, none},
		{0, 0, 80, 30}, commonRange, "", {}, false, true, 0.f},
	{"form", {panelGrey, none, none, none, none, none, none},
		commonBounds, commonRange, "", {}, false, false, 0.f},
	{"cvinput", {panelGrey, none, {180, 180, 180, 255}, {0, 0, 0, 255}, none, none, none},
		commonBounds, commonRange, "", {""}, false, false, 0.f},
	{"cvoutput", {panelGrey, none, {180, 180, 180, 255}, {0, 0, 0, 255}, none, none, none},
		commonBounds, commonRange, "", {""}, false, false, 0.f},
	{"screw", allNone, commonBounds, commonRange, "", {""}, false, false, 0.f},
	// No row of their own: the common defaults, whatever they resemble.
	{"cslider", allNone, commonBounds, commonRange, "", {}, false, false, 0.f},
	{"hslider", allNone, commonBounds, commonRange, "", {}, false, false, 0.f},
	{"Rslider", allNone, commonBounds, commonRange, "", {}, false, false, 0.f},
	{"BUTTON", allNone, commonBounds, commonRange, "", {}, false, false, 0.f},
	{"Light", allNone, commonBounds, commonRange, "", {}, false, false, 0.f},
	{"rslider ", allNone, commonBounds, commonRange, "", {}, false, false, 0.f},
	{"xcombobox", allNone, commonBounds, commonRange, "", {}, false, false, 0.f},
	{"", allNone, commonBounds, commonRange, "", {}, false, false, 0.f},
};

class ControlDefaults : public ::testing::TestWithParam<DefaultsCase> {};

TEST_P(ControlDefaults, MatchTheTypeRow) {
	const DefaultsCase& c = GetParam();
	// Built from the keyword alone, without the reader, so what is checked comes from the
	// constructor only.
	const QuorbelControl control(c.keyword);

	// The order must follow the colours column of the table, because the two lists are compared
	// element by element.
	const std::vector<Bytes> colours = {bytesOf(control.colour), bytesOf(control.trackerColour),
		bytesOf(control.outlineColour), bytesOf(control.fontColour), bytesOf(control.textColour),
		bytesOf(control.colour0), bytesOf(control.colour1)};
	// One compare covers all seven colours. The message gives their order, so a mismatch reported
	// at element 3 is the font colour.
	EXPECT_EQ(colours, c.colours) << "colour, tracker, outline, font, text, colour0, colour1";
	EXPECT_EQ(control.bounds, c.bounds);
	// The compare has no tolerance: the constructor must produce the very float that 0.01f gives.
	EXPECT_EQ(control.range, c.range);
	EXPECT_EQ(control.channel, c.channel);
	EXPECT_EQ(control.textItems, c.textItems);
	EXPECT_EQ(control.isParameter, c.isParameter);
	EXPECT_EQ(control.isLight, c.isLight);
	EXPECT_EQ(control.value, c.value);

	// The same for every type.
	EXPECT_EQ(control.corners, 3);
	// Both stay 0 until a size(...) is read.
	EXPECT_EQ(control.width, 0);
	EXPECT_EQ(control.height, 0);
	EXPECT_EQ(control.caption, "");
	EXPECT_EQ(control.file, "");
	// The keyword is not kept: the reader sets `type` itself.
	EXPECT_EQ(control.type, "");
}

// Test names may hold only letters, digits and underscores, and must be unique and not empty. The
// index sees to the last two: "rslider " becomes 17_rslider_ and the empty keyword becomes 19_.
std::string keywordName(const ::testing::TestParamInfo<DefaultsCase>& info) {
	std::string name;
	// The cast is needed because isalnum is undefined for negative values, which a plain char
	// above 127 can have.
	for (char ch : info.param.keyword)
		name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
	return std::to_string(info.index) + "_" + name;
}

INSTANTIATE_TEST_SUITE_P(AllTypes, ControlDefaults, ::testing::ValuesIn(defaultsCases), keywordName);

// Changes the copy's vectors and strings in place, by element, by growth and by assignment, then
// checks that the source kept its values. Storage shared between the two records would show up
// here.
TEST(ControlRecord, CopyIsIndependentOfItsSource) {
	QuorbelControl original("rslider");
	original.type = "rslider";
	original.textItems = {"a", "b"};

	QuorbelControl copy = original;
	copy.textItems[0] = "changed";
	copy.textItems.push_back("c");
	copy.bounds[2] = 7;
	copy.range[4] = 5.f;
	copy.channel += "x";
	copy.type = "label";

	// The extra parentheses keep the commas inside the braces from being taken as separators of
	// macro arguments.
	EXPECT_EQ(original.textItems, (std::vector<std::string>{"a", "b"}));
	EXPECT_EQ(original.bounds, (std::vector<int>{0, 0, 80, 80}));
	EXPECT_EQ(original.range[4], 0.01f);
	EXPECT_EQ(original.channel, "rslider_");
	EXPECT_EQ(original.type, "rslider");
}

} // namespace
