// What each identifier of a control line writes into the record.

#include "parser_test_util.hpp"

#include <cfloat>
#include <climits>
#include <string>
#include <vector>

namespace {

using quorbel_test::Bytes;
using quorbel_test::bytesOf;
using quorbel_test::FileTest;

using Items = std::vector<std::string>;
using Range = std::vector<float>;

class ReaderIdentifiers : public FileTest {};

// ---- item lists ---------------------------------------------------------------

struct ItemsCase {
	std::string line;
	Items items;
	Range range;
};

const Range buttonRange = {0.f, 1.f, 0.f, 1.f, 1.f};
const Range commonRange = {0.f, 1.f, 0.f, 1.f, 0.01f};

const std::vector<ItemsCase> itemsCases = {
	// One item replaces the first default item, or becomes the only one.
	{R"(button text("Go"))", {"Go"}, buttonRange},
	{R"(label text("hi"))", {"hi"}, commonRange},
	{R"(groupbox text("Filter"))", {"Filter"}, commonRange},
	{R"(label text(" padded "))", {" padded "}, commonRange},
	{R"(label text(""))", {""}, commonRange},
	// A list is appended after the default items.
	{R"(button text("Off", "On"))", {"Off", "On"}, buttonRange},
	{R"(checkbox text("x", "y"))", {"", "x", "y"}, buttonRange},
	{R"(groupbox text("a", "b"))", {"Groupbox", "a", "b"}, commonRange},
	// Combo box and cslider ranges follow the number of items.
	{R"(combobox text("a", "b", "c"))", {"a", "b", "c"}, {0.f, 3.f, 0.f, 1.f, 1.f}},
	{R"(combobox text("one"))", {"one"}, {0.f, 1.f, 0.f, 1.f, 1.f}},
	{R"(cslider text("a", "b", "c", "d"))", {"a", "b", "c", "d"}, {0.f, 2.f, 0.f, 1.f, 1.f}},
	{R"(cslider text("a", "b"))", {"a", "b"}, {0.f, 0.f, 0.f, 1.f, 1.f}},
	// Fewer than two items: the maximum stays at 0 rather than going negative.
	{R"(cslider text("a"))", {"a"}, {0.f, 0.f, 0.f, 1.f, 1.f}},
	{R"(cslider text(""))", {""}, {0.f, 0.f, 0.f, 1.f, 1.f}},
	// Only the exact keywords get an item range.
	{R"(mycombobox text("a", "b"))", {"a", "b"}, commonRange},
	{R"(button text("a", "b", "c"))", {"a", "b", "c"}, buttonRange},
	// Quotes are removed before splitting, so a comma inside one string splits it.
	{R"(combobox text("a, b"))", {"a", "b"}, {0.f, 2.f, 0.f, 1.f, 1.f}},
	// Pieces are trimmed of blanks and tabs; a blank piece is an empty item;
	// empty pieces (adjacent commas, either end) are dropped.
	{"combobox text(\" a\t, \tb \")", {"a", "b"}, {0.f, 2.f, 0.f, 1.f, 1.f}},
	{R"(combobox text("a", " ", "b"))", {"a", "", "b"}, {0.f, 3.f, 0.f, 1.f, 1.f}},
	{R"(combobox text("a",,"b"))", {"a", "b"}, {0.f, 2.f, 0.f, 1.f, 1.f}},
	{R"(combobox text(",a,"))", {"a"}, {0.f, 1.f, 0.f, 1.f, 1.f}},
	{R"(combobox text("50%", "100%"))", {"50%", "100%"}, {0.f, 2.f, 0.f, 1.f, 1.f}},
	// The characters right after "(" and right before ")" are dropped as
	// quotes, whatever they are.
	{R"(label text(hello))", {"ell"}, commonRange},
	{R"(combobox text(a, b, c))", {"b", ""}, {0.f, 2.f, 0.f, 1.f, 1.f}},
	// The value ends at the first ")", even inside quotes...
	{R"~(combobox text("a)", "b"))~", {""}, {0.f, 1.f, 0.f, 1.f, 1.f}},
	// ...unless it comes first, or there is none: then all of the rest is kept.
	{R"~(label text(")"))~", {"))"}, commonRange},
	{R"(label text("abc)", {"abc"}, commonRange},
	{"label text(\"", {""}, commonRange},
	// Other identifiers after the list do not leak into it.
	{R"(combobox text("x", "y"), channel("mode"))", {"x", "y"}, {0.f, 2.f, 0.f, 1.f, 1.f}},
	// A range identifier is applied after the list and overrides what it gives.
	{R"(combobox text("a", "b", "c"), range(1, 5, 2))", {"a", "b", "c"}, {1.f, 5.f, 2.f, 1.f, 1.f}},
	{R"(combobox range(1, 5, 2), text("a", "b", "c"))", {"a", "b", "c"}, {1.f, 5.f, 2.f, 1.f, 1.f}},
	{R"(cslider text("a", "b", "c"), range(0, 9))", {"a", "b", "c"}, {0.f, 9.f, 0.f, 1.f, 1.f}},
};

TEST_F(ReaderIdentifiers, ItemLists) {
	for (const ItemsCase& c : itemsCases) {
		SCOPED_TRACE(c.line);
		const QuorbelControl control = readOne(c.line);
		EXPECT_EQ(control.textItems, c.items);
		EXPECT_EQ(control.range, c.range);
	}
}

TEST_F(ReaderIdentifiers, ItemListLongerThanThirtyOneCharactersIsSplitWhole) {
	const QuorbelControl c = readOne(
		R"(combobox text("Sine", "Triangle", "Sawtooth", "Square", "Pulse 25%", "Noise"), channel("wave"))");
	EXPECT_EQ(c.textItems, (Items{"Sine", "Triangle", "Sawtooth", "Square", "Pulse 25%", "Noise"}));
	EXPECT_EQ(c.range, (Range{0.f, 6.f, 0.f, 1.f, 1.f}));
	EXPECT_EQ(c.channel, "wave");

	// A single item of the same length is not a list and stays whole too.
	const std::string longItem(200, 'w');
	EXPECT_EQ(readOne("label text(\"" + longItem + "\")").textItems, Items{longItem});
}

// ---- bounds, range, value, corners ------------------------------------------------

TEST_F(ReaderIdentifiers, Bounds) {
	struct Case {
		std::string value;
		std::vector<int> bounds;
	};
	const std::vector<Case> cases = {
		{"10, 20, 60, 60", {10, 20, 60, 60}},
		// Missing elements keep the type's defaults; extra ones are ignored.
		{"1, 2", {1, 2, 80, 80}},
		{"1, 2, 3, 4, 5", {1, 2, 3, 4}},
		{"", {0, 0, 80, 80}},
		// Empty pieces are dropped, not read as 0.
		{",, 5,, 6", {5, 6, 80, 80}},
		// Decimal reading truncated toward zero.
		{"10.9, -3.9, 50, 50", {10, -3, 50, 50}},
		{"+7, -0, .5, 5.", {7, 0, 0, 5}},
		{"2e1, 1.5E1, 3e, -2e-1", {20, 15, 3, 0}},
		// A piece that is no number reads 0: words, quoted numbers, hexadecimal.
		{"x, \"7\", 0x10, 12px", {0, 0, 0, 12}},
		{"5 6, 7", {5, 7, 80, 80}},
		// Beyond int, and non-finite spellings, never reach an undefined conversion.
		{"1e40, -1e40, 3000000000, -3000000000", {INT_MAX, INT_MIN, INT_MAX, INT_MIN}},
		{"1e400, -1e400, 2147483647.9, -2147483648.9", {INT_MAX, INT_MIN, INT_MAX, INT_MIN}},
		{"inf, nan, -inf, 2147483646.5", {0, 0, 0, 2147483646}},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.value);
		EXPECT_EQ(readOne("rslider bounds(" + c.value + ")").bounds, c.bounds);
	}
	// Without ")" the value runs to the end of the line.
	EXPECT_EQ(readOne("rslider bounds(1, 2, 3, 4").bounds, (std::vector<int>{1, 2, 3, 4}));
}

TEST_F(ReaderIdentifiers, Range) {
	struct Case {
		std::string value;
		Range range;
	};
	const std::vector<Case> cases = {
		{"0, 1, 0.5", {0.f, 1.f, 0.5f, 1.f, 0.01f}},
		{"0, 10, 5, 1, 0.5, 99", {0.f, 10.f, 5.f, 1.f, 0.5f}},
		{"-12.5, 2.5E+2, 0.25, 2, 0.125", {-12.5f, 250.f, 0.25f, 2.f, 0.125f}},
		{"5, \"7\"", {5.f, 0.f, 0.f, 1.f, 0.01f}},
		{",, 3", {3.f, 1.f, 0.f, 1.f, 0.01f}},
		{"", {0.f, 1.f, 0.f, 1.f, 0.01f}},
		// Saturates at the largest finite float; non-finite spellings read 0.
		{"-1e40, 1e40, 1e400, -1e400, 1e-50", {-FLT_MAX, FLT_MAX, FLT_MAX, -FLT_MAX, 0.f}},
		{"3, nan, inf, -inf, 0x1p3", {3.f, 0.f, 0.f, 0.f, 0.f}},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.value);
		EXPECT_EQ(readOne("rslider range(" + c.value + ")").range, c.range);
	}
}

TEST_F(ReaderIdentifiers, RangeAndValueAreSeparate) {
	const QuorbelControl withRange = readOne("rslider range(0, 1, 0.5)");
	EXPECT_EQ(withRange.value, 0.f);
	const QuorbelControl withValue = readOne("rslider value(0.75)");
	EXPECT_EQ(withValue.value, 0.75f);
	EXPECT_EQ(withValue.range, (Range{0.f, 1.f, 0.f, 1.f, 0.01f}));
}

TEST_F(ReaderIdentifiers, Value) {
	struct Case {
		std::string line;
		float value;
	};
	const std::vector<Case> cases = {
		{"rslider value(0.25)", 0.25f},
		{"rslider value( 0.5 )", 0.5f},
		// Quotes are removed before reading.
		{"rslider value(\"0.75\")", 0.75f},
		{"rslider value(-3)", -3.f},
		{"rslider value(abc)", 0.f},
		// An empty value is 0, even where the type's default is not.
		{"combobox value(\"\")", 0.f},
		{"combobox value()", 0.f},
		{"combobox channel(\"x\")", 1.f},
		{"rslider value(1e40)", FLT_MAX},
		{"rslider value(-1e400)", -FLT_MAX},
		{"rslider value(nan)", 0.f},
		{"rslider value(inf)", 0.f},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.line);
		EXPECT_EQ(readOne(c.line).value, c.value);
	}
}

TEST_F(ReaderIdentifiers, Corners) {
	struct Case {
		std::string value;
		int corners;
	};
	const std::vector<Case> cases = {
		{"7", 7},
		{" 6 ", 6},
		{"\"5\"", 5},
		{"-4", -4},
		// Integer reading: it stops at the first character that is no digit.
		{"2.9", 2},
		{"1e12", 1},
		{"x", 0},
		{"", 0},
		{"99999999999", INT_MAX},
		{"-99999999999", INT_MIN},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.value);
		EXPECT_EQ(readOne("image corners(" + c.value + ")").corners, c.corners);
	}
}

// ---- string identifiers ---------------------------------------------------------------

TEST_F(ReaderIdentifiers, StringValues) {
	struct Case {
		std::string line;
		std::string channel;
		std::string caption;
		std::string file;
	};
	const std::vector<Case> cases = {
		{R"(rslider channel( "gain" ))", " gain ", "", ""},
		{R"(rslider channel("a)b"))", "a", "", ""},
		{R"(rslider channel())", "", "", ""},
		{R"(rslider channel(noquotes))", "noquotes", "", ""},
		{R"(image file("panel.svg"), channel("img"))", "img", "", "panel.svg"},
		{R"(label caption("Hi there"))", "", "Hi there", ""},
		// Captions are present only after a blank, yet their value comes from
		// the first "caption(" of the line, blank or not.
		{R"(label xcaption(a), caption(b))", "", "a", ""},
		{R"(label xcaption(a))", "", "", ""},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.line);
		const QuorbelControl control = readOne(c.line);
		EXPECT_EQ(control.channel, c.channel);
		EXPECT_EQ(control.caption, c.caption);
		EXPECT_EQ(control.file, c.file);
	}
}

// ---- size -------------------------------------------------------------------------------------

TEST_F(ReaderIdentifiers, Size) {
	struct Case {
		std::string value;
		int width;
		int height;
	};
	const std::vector<Case> cases = {
		{"100", 100, 100},
		{"200, 380", 200, 380},
		{" 200 ,  380 ", 200, 380},
		{"+5, -6", 5, -6},
		{"10px, 20.7", 10, 20},
		{"100 200", 100, 100},
		{"1e3, 5", 1, 5},
		{"2147483647, -2147483648", INT_MAX, INT_MIN},
		{"007, 0000000000000000000042", 7, 42},
		// The height is read after the first comma, past the ")".
		{"400, 300), caption(\"x\"", 400, 300},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.value);
		testing::internal::CaptureStdout();
		const QuorbelControl control = readOne("form size(" + c.value + ")");
		EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
		EXPECT_EQ(control.width, c.width);
		EXPECT_EQ(control.height, c.height);
	}
}

TEST_F(ReaderIdentifiers, MalformedSizeIsSkippedWithOneLineNamingIt) {
	const std::vector<std::string> malformed = {
		"abc", ", 5", "5,", "5, x", "", "- 5, 5", "+, 5", ".5, 5", "2147483648, 1", "1, -2147483649",
		"99999999999999999999",
	};
	for (const std::string& value : malformed) {
		SCOPED_TRACE(value);
		const std::string identifier = "size(" + value + ")";
		const std::string path = writeFile("malformed.csd",
			"<Cabbage>\n"
			"; the panel\n"
			"form " + identifier + ", colour(1, 2, 3, 4), range(2, 3)\n"
			"label bounds(1, 2, 3, 4)\n");

		testing::internal::CaptureStdout();
		const auto controls = QuorbelParser::getQuorbelControlVector(path);
		const std::string out = testing::internal::GetCapturedStdout();

		ASSERT_EQ(controls.size(), 2u);
		EXPECT_EQ(controls[0].width, 0);
		EXPECT_EQ(controls[0].height, 0);
		// The rest of the line, and the lines after it, are read as usual.
		EXPECT_EQ(bytesOf(controls[0].colour), (Bytes{1, 2, 3, 4}));
		EXPECT_EQ(controls[0].range, (Range{2.f, 3.f, 0.f, 1.f, 0.01f}));
		EXPECT_EQ(controls[1].bounds, (std::vector<int>{1, 2, 3, 4}));

		ASSERT_FALSE(out.empty());
		EXPECT_EQ(out.find('\n'), out.size() - 1) << out;
		EXPECT_NE(out.find(path), std::string::npos) << out;
		EXPECT_NE(out.find(":3:"), std::string::npos) << out;
		EXPECT_NE(out.find(identifier), std::string::npos) << out;
	}
}

TEST_F(ReaderIdentifiers, OneNumberSizeStandsForBothWhereverItStands) {
	// The height is read inside the parentheses: the colour's comma after
	// size(100) must not be taken for the size's own.
	const std::string path = writeFile("one.csd",
		"form size(100), colour(1, 2, 3, 4)\n"
		"form colour(1, 2, 3, 4), size(100)\n"
		"form size(120, 380), colour(5, 6, 7)\n");
	testing::internal::CaptureStdout();
	const auto controls = QuorbelParser::getQuorbelControlVector(path);
	const std::string out = testing::internal::GetCapturedStdout();

	ASSERT_EQ(controls.size(), 3u);
	EXPECT_EQ(controls[0].width, 100);
	EXPECT_EQ(controls[0].height, 100);
	EXPECT_EQ(bytesOf(controls[0].colour), (Bytes{1, 2, 3, 4}));
	EXPECT_EQ(controls[1].width, 100);
	EXPECT_EQ(controls[1].height, 100);
	EXPECT_EQ(controls[2].width, 120);
	EXPECT_EQ(controls[2].height, 380);
	EXPECT_EQ(out, "") << "nothing here is malformed";
}

TEST_F(ReaderIdentifiers, EachMalformedSizeIsReportedOnItsOwnLine) {
	const std::string path = writeFile("two.csd",
		"form size(wide, tall)\n"
		"form size(400, 300)\n"
		"\n"
		"image size(x)\n");
	testing::internal::CaptureStdout();
	const auto controls = QuorbelParser::getQuorbelControlVector(path);
	const std::string out = testing::internal::GetCapturedStdout();

	ASSERT_EQ(controls.size(), 3u);
	EXPECT_EQ(controls[1].width, 400);
	EXPECT_EQ(controls[1].height, 300);
	const std::string::size_type firstEnd = out.find('\n');
	ASSERT_NE(firstEnd, std::string::npos) << out;
	const std::string first = out.substr(0, firstEnd);
	const std::string second = out.substr(firstEnd + 1);
	EXPECT_NE(first.find(path + ":1:"), std::string::npos) << out;
	EXPECT_NE(first.find("size(wide, tall)"), std::string::npos) << out;
	EXPECT_NE(second.find(path + ":4:"), std::string::npos) << out;
	EXPECT_NE(second.find("size(x)"), std::string::npos) << out;
	EXPECT_EQ(second.find('\n'), second.size() - 1) << out;
}

// ---- colours --------------------------------------------------------------------------

TEST_F(ReaderIdentifiers, ColourComponentsAreTakenModulo256) {
	struct Case {
		std::string value;
		Bytes bytes;
	};
	const std::vector<Case> cases = {
		{"256, -1, 300, 255", {0, 255, 44, 255}},
		{"511, -256, -257, 512", {255, 0, 255, 0}},
		{"0.9, 1.9, -2.5, 200", {0, 1, 254, 200}},
		// Saturated at the int limits first: 0x7fffffff and 0x80000000.
		{"1e12, -1e12, 1e400, -1e400", {255, 0, 255, 0}},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.value);
		EXPECT_EQ(bytesOf(readOne("rslider colour(" + c.value + ")").colour), c.bytes);
	}
}

TEST_F(ReaderIdentifiers, EachColourIdentifierWritesItsOwnField) {
	// Four components each, so the colour memory plays no part here.
	const QuorbelControl c = readOne(
		"button colour(1, 1, 1, 1), outlinecolour(2, 2, 2, 2), colour:0(3, 3, 3, 3), colour:1(4, 4, 4, 4), "
		"textcolour(5, 5, 5, 5), trackercolour(6, 6, 6, 6), fontcolour(7, 7, 7, 7)");
	EXPECT_EQ(bytesOf(c.colour), (Bytes{1, 1, 1, 1}));
	EXPECT_EQ(bytesOf(c.outlineColour), (Bytes{2, 2, 2, 2}));
	EXPECT_EQ(bytesOf(c.colour0), (Bytes{3, 3, 3, 3}));
	EXPECT_EQ(bytesOf(c.colour1), (Bytes{4, 4, 4, 4}));
	EXPECT_EQ(bytesOf(c.textColour), (Bytes{5, 5, 5, 5}));
	EXPECT_EQ(bytesOf(c.trackerColour), (Bytes{6, 6, 6, 6}));
	EXPECT_EQ(bytesOf(c.fontColour), (Bytes{7, 7, 7, 7}));

	// "colour:0(" holds no " colour(", and "fontcolour(" no blank before
	// "colour": neither touches the main colour.
	const QuorbelControl d = readOne("button colour:0(9, 9, 9, 9), fontcolour(8, 8, 8, 8)");
	EXPECT_EQ(bytesOf(d.colour), (Bytes{0, 0, 0, 0}));
	EXPECT_EQ(bytesOf(d.colour0), (Bytes{9, 9, 9, 9}));
	EXPECT_EQ(bytesOf(d.colour1), (Bytes{30, 30, 30, 255}));
}

TEST_F(ReaderIdentifiers, ColoursApplyInFixedOrderThroughTheMemory) {
	// Written in reverse of the order they are applied in; each gives fewer
	// components than the one applied before, so each result shows which
	// colour was read just before it.
	const QuorbelControl c = readOne(
		"rslider fontcolour(70), trackercolour(60, 61, 62), textcolour(50, 51), colour:1(40), "
		"colour:0(30, 31), outlinecolour(20, 21, 22), colour(10, 11, 12, 13)");
	EXPECT_EQ(bytesOf(c.colour), (Bytes{10, 11, 12, 13}));
	EXPECT_EQ(bytesOf(c.outlineColour), (Bytes{20, 21, 22, 13}));
	EXPECT_EQ(bytesOf(c.colour0), (Bytes{30, 31, 22, 13}));
	EXPECT_EQ(bytesOf(c.colour1), (Bytes{40, 31, 22, 13}));
	EXPECT_EQ(bytesOf(c.textColour), (Bytes{50, 51, 22, 13}));
	EXPECT_EQ(bytesOf(c.trackerColour), (Bytes{60, 61, 62, 13}));
	EXPECT_EQ(bytesOf(c.fontColour), (Bytes{70, 61, 62, 13}));
}

TEST_F(ReaderIdentifiers, EachPairOfColoursKeepsItsOrder) {
	struct Identifier {
		std::string name;
		NVGcolor QuorbelControl::*field;
	};
	// In the order they are applied.
	const std::vector<Identifier> identifiers = {
		{"colour", &QuorbelControl::colour},
		{"outlinecolour", &QuorbelControl::outlineColour},
		{"colour:0", &QuorbelControl::colour0},
		{"colour:1", &QuorbelControl::colour1},
		{"textcolour", &QuorbelControl::textColour},
		{"trackercolour", &QuorbelControl::trackerColour},
		{"fontcolour", &QuorbelControl::fontColour},
	};
	for (std::size_t i = 0; i < identifiers.size(); i++) {
		for (std::size_t j = i + 1; j < identifiers.size(); j++) {
			const Identifier& earlier = identifiers[i];
			const Identifier& later = identifiers[j];
			// The later one written first. If it were applied first (or an
			// extra time before the earlier one), the earlier one would take
			// its green from it instead of the fresh 255.
			const std::string line =
				"button " + later.name + "(2, 3), " + earlier.name + "(1)";
			SCOPED_TRACE(line);
			const QuorbelControl c = readOne(line);
			EXPECT_EQ(bytesOf(c.*earlier.field), (Bytes{1, 255, 255, 255}));
			EXPECT_EQ(bytesOf(c.*later.field), (Bytes{2, 3, 255, 255}));
		}
	}
}

TEST_F(ReaderIdentifiers, ColourMemoryCarriesOverWithinAFile) {
	const auto controls = read(
		"rslider colour(10, 20, 30, 40)\n"
		"form size(100, 100)\n"
		"label fontcolour(1, 2, 3)\n"
		"image colour(\"red\"), outlinecolour(5,,6)\n");
	ASSERT_EQ(controls.size(), 4u);
	EXPECT_EQ(bytesOf(controls[2].fontColour), (Bytes{1, 2, 3, 40}));
	// A quoted name reads 0 for its component; the empty piece is dropped.
	EXPECT_EQ(bytesOf(controls[3].colour), (Bytes{0, 2, 3, 40}));
	EXPECT_EQ(bytesOf(controls[3].outlineColour), (Bytes{5, 6, 3, 40}));
}

TEST_F(ReaderIdentifiers, ColourMemoryStartsAfreshForEachFile) {
	const std::string partial = writeFile("partial.csd", "label fontcolour(1, 2)\n");
	const std::string full = writeFile("full.csd", "rslider colour(10, 20, 30, 40)\n");

	const auto first = QuorbelParser::getQuorbelControlVector(partial);
	ASSERT_EQ(QuorbelParser::getQuorbelControlVector(full).size(), 1u);
	const auto afterOther = QuorbelParser::getQuorbelControlVector(partial);
	// Leave the memory dirty through a direct call as well.
	QuorbelParser::getColourFromText(" colour", "x colour(7, 7, 7, 7)");
	const auto afterDirect = QuorbelParser::getQuorbelControlVector(partial);

	ASSERT_EQ(first.size(), 1u);
	ASSERT_EQ(afterOther.size(), 1u);
	ASSERT_EQ(afterDirect.size(), 1u);
	EXPECT_EQ(bytesOf(first[0].fontColour), (Bytes{1, 2, 255, 255}));
	EXPECT_EQ(bytesOf(afterOther[0].fontColour), (Bytes{1, 2, 255, 255}));
	EXPECT_EQ(bytesOf(afterDirect[0].fontColour), (Bytes{1, 2, 255, 255}));
}

TEST_F(ReaderIdentifiers, ColourNeedsItsParenthesisRightAfterTheName) {
	const QuorbelControl c = readOne("rslider colour (1, 2, 3, 4), trackercolour(5, 6, 7, 8");
	EXPECT_EQ(bytesOf(c.colour), (Bytes{220, 220, 220, 255}));
	// No ")" at all: the rest of the line is the value.
	EXPECT_EQ(bytesOf(c.trackerColour), (Bytes{5, 6, 7, 8}));
}

// ---- bypass routes ------------------------------------------------------------

// The form's bypass(...) names channels in pairs, input then output, as text
// items are read: quotes removed, blanks and tabs trimmed, empty places
// dropped; a last channel without its pair and any other line's bypass(
// make no route.
TEST_F(ReaderIdentifiers, BypassRoutesOfTheFormInPairs) {
	using Routes = std::vector<std::pair<std::string, std::string>>;
	const struct {
		std::string line;
		Routes routes;
	} cases[] = {
		{R"(form size(120, 380), bypass("in", "out"))", {{"in", "out"}}},
		{R"(form bypass("inL", "outL", "inR", "outR"), size(120, 380))", {{"inL", "outL"}, {"inR", "outR"}}},
		{"form bypass( \"in\"\t,\t\"out\" )", {{"in", "out"}}},
		{R"(form bypass("in",, "out"))", {{"in", "out"}}},
		{R"(form bypass("a", "b", "c"))", {{"a", "b"}}},
		{R"(form bypass("in"))", {}},
		{R"(form bypass())", {}},
		{R"(form size(120, 380))", {}},
		{R"(rslider bypass("in", "out"))", {}},
		{R"(myform bypass("in", "out"))", {}},
	};
	for (const auto& c : cases) {
		const QuorbelControl control = readOne(c.line);
		Routes routes;
		for (const QuorbelBypassRoute& r : control.bypassRoutes)
			routes.push_back({r.input, r.output});
		EXPECT_EQ(routes, c.routes) << c.line;
	}
}

} // namespace
