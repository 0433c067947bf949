// Which lines of a description section become controls, and in what order.

#include "parser_test_util.hpp"

#include <string>
#include <vector>

namespace {

using quorbel_test::FileTest;

std::vector<std::string> typesOf(const std::vector<QuorbelControl>& controls) {
	std::vector<std::string> types;
	for (const QuorbelControl& c : controls)
		types.push_back(c.type);
	return types;
}

std::vector<std::string> channelsOf(const std::vector<QuorbelControl>& controls) {
	std::vector<std::string> channels;
	for (const QuorbelControl& c : controls)
		channels.push_back(c.channel);
	return channels;
}

class ReaderLines : public FileTest {};

TEST_F(ReaderLines, TypicalKnobLine) {
	const QuorbelControl c = readOne(R"(rslider bounds(10, 20, 60, 60), channel("gain"), range(0, 1, 0.5))");
	EXPECT_EQ(c.type, "rslider");
	EXPECT_EQ(c.bounds, (std::vector<int>{10, 20, 60, 60}));
	EXPECT_EQ(c.channel, "gain");
	EXPECT_EQ(c.range, (std::vector<float>{0.f, 1.f, 0.5f, 1.f, 0.01f}));
	EXPECT_EQ(c.value, 0.f);
	EXPECT_EQ(c.textItems, std::vector<std::string>{""});
	EXPECT_TRUE(c.isParameter);
}

TEST_F(ReaderLines, StopsAtTheFirstLineHoldingAClosingTagMark) {
	const auto controls = read(
		"<Cabbage>\n"
		"rslider channel(\"one\")\n"
		"button channel(\"two\")\n"
		"</Cabbage>\n"
		"checkbox channel(\"three\")\n");
	EXPECT_EQ(channelsOf(controls), (std::vector<std::string>{"one", "two"}));
}

TEST_F(ReaderLines, ClosingMarkEndsReadingWhereverItStands) {
	// The test comes before the comment test and before any identifier, so
	// neither a comment nor a control line holding "</" is read.
	EXPECT_EQ(channelsOf(read("rslider channel(\"a\")\n; see </form>\nbutton channel(\"b\")\n")),
		std::vector<std::string>{"a"});
	EXPECT_EQ(channelsOf(read("rslider channel(\"a\")\nlabel text(\"x</y\"), channel(\"b\")\nbutton channel(\"c\")\n")),
		std::vector<std::string>{"a"});
	EXPECT_TRUE(read("</Cabbage>\nrslider channel(\"a\")\n").empty());
}

TEST_F(ReaderLines, CommentsAreLinesStartingWithASemicolon) {
	const auto controls = read(
		";rslider channel(\"commented\")\n"
		"; rslider channel(\"commented too\")\n"
		"button bounds(0, 0, 40, 20) ;note channel(\"after\")\n");
	ASSERT_EQ(controls.size(), 1u);
	EXPECT_EQ(controls[0].type, "button");
	EXPECT_EQ(controls[0].bounds, (std::vector<int>{0, 0, 40, 20}));
	// A later ";" means nothing: what follows is searched like the rest.
	EXPECT_EQ(controls[0].channel, "after");
}

TEST_F(ReaderLines, KeywordIsTheTextBeforeTheFirstBlank) {
	const auto controls = read(
		" rslider channel(\"leading blank\")\n"
		"screw\n"
		"\n"
		"   \n"
		"screw \n"
		"rslider\tchannel(\"tab\"), bounds(1, 2, 3, 4)\n");
	ASSERT_EQ(controls.size(), 2u);
	EXPECT_EQ(controls[0].type, "screw");
	// A tab is not a blank: the keyword runs to the first space and swallows
	// the identifier the tab seemed to separate.
	EXPECT_EQ(controls[1].type, "rslider\tchannel(\"tab\"),");
	EXPECT_EQ(controls[1].channel, "");
	EXPECT_EQ(controls[1].bounds, (std::vector<int>{1, 2, 3, 4}));
}

TEST_F(ReaderLines, AcceptsKeywordsContainingAnAcceptedWord) {
	struct Case {
		std::string keyword;
		bool accepted;
	};
	const std::vector<Case> cases = {
		{"slider", true}, {"rslider", true}, {"hslider", true}, {"vslider2", true}, {"Rslider", true},
		{"button", true}, {"checkbox", true}, {"groupbox", true}, {"form", true}, {"image", true},
		{"light", true}, {"cvinput", true}, {"cvoutput", true}, {"combobox", true}, {"cslider", true},
		{"label", true}, {"screw", true},
		{"xformy", true}, {"labels", true}, {"myimage", true},
		{"knob", false}, {"slide", false}, {"Slider", false}, {"BUTTON", false}, {"butto", false},
		{"box", false}, {"cvin", false}, {"input", false}, {"lab", false}, {"scr", false},
		{"<Cabbage>", false}, {"instr", false},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.keyword);
		const auto controls = read(c.keyword + " bounds(1, 2, 3, 4)\n");
		if (!c.accepted) {
			EXPECT_TRUE(controls.empty());
			continue;
		}
		ASSERT_EQ(controls.size(), 1u);
		EXPECT_EQ(controls[0].type, c.keyword);
		EXPECT_EQ(controls[0].bounds, (std::vector<int>{1, 2, 3, 4}));
	}
}

TEST_F(ReaderLines, AcceptedKeywordWithoutARowKeepsTheCommonDefaults) {
	const QuorbelControl c = readOne("hslider bounds(1, 2, 3, 4)");
	EXPECT_EQ(c.type, "hslider");
	EXPECT_EQ(c.bounds, (std::vector<int>{1, 2, 3, 4}));
	EXPECT_EQ(c.range, (std::vector<float>{0.f, 1.f, 0.f, 1.f, 0.01f}));
	EXPECT_EQ(c.channel, "");
	EXPECT_TRUE(c.textItems.empty());
	EXPECT_FALSE(c.isParameter);
	EXPECT_FALSE(c.isLight);
}

TEST_F(ReaderLines, KeepsFileOrderAndReadsALastLineWithoutLineFeed) {
	const auto controls = read(
		"form size(400, 300)\n"
		"knob channel(\"skipped\")\n"
		"cvinput channel(\"in\")\n"
		"rslider channel(\"gain\")\n"
		"light channel(\"led\")");
	EXPECT_EQ(typesOf(controls), (std::vector<std::string>{"form", "cvinput", "rslider", "light"}));
	EXPECT_EQ(channelsOf(controls), (std::vector<std::string>{"", "in", "gain", "led"}));
}

TEST_F(ReaderLines, CarriageReturnStaysPartOfTheLine) {
	const auto controls = read(
		"<Cabbage>\r\n"
		"rslider channel(\"gain\")\r\n"
		"label text(\"hi\")\r\n"
		"screw\r\n"
		"button channel(open\r\n"
		"</Cabbage>\r\n"
		"rslider channel(\"after\")\r\n");
	ASSERT_EQ(controls.size(), 3u);
	// Values that end at ")" never see the carriage return...
	EXPECT_EQ(controls[0].channel, "gain");
	EXPECT_EQ(controls[1].textItems, std::vector<std::string>{"hi"});
	// ..."screw\r" still has no blank, so it is no control...
	EXPECT_EQ(controls[2].type, "button");
	// ...and a value with no ")" runs to the end of the line, "\r" included.
	EXPECT_EQ(controls[2].channel, "open\r");
}

TEST_F(ReaderLines, IdentifiersAreFoundByBlankNameAndParenthesis) {
	struct Case {
		std::string line;
		std::string channel;
		std::vector<int> bounds;
	};
	const std::vector<int> rsliderBounds = {0, 0, 80, 80};
	const std::vector<Case> cases = {
		// Order within the line does not matter.
		{R"(rslider channel("c"), bounds(1, 2, 3, 4))", "c", {1, 2, 3, 4}},
		// Only the first occurrence counts.
		{R"(rslider channel("a"), channel("b"), bounds(1, 1, 1, 1), bounds(2, 2, 2, 2))", "a", {1, 1, 1, 1}},
		// No blank before the name: not that identifier.
		{R"(rslider bounds(1, 2, 3, 4),channel("x"))", "rslider_", {1, 2, 3, 4}},
		{R"(rslider mybounds(1, 2, 3, 4), xchannel("x"))", "rslider_", rsliderBounds},
		// A blank between name and parenthesis: not that identifier.
		{R"(rslider bounds (1, 2, 3, 4), channel ("x"))", "rslider_", rsliderBounds},
		// Unknown identifiers are ignored.
		{R"(rslider foo(1), identchannel("x"), bounds(5, 6, 7, 8))", "rslider_", {5, 6, 7, 8}},
		// The search runs over the whole line, values included.
		{R"~(rslider caption("see channel(q)"))~", "q", rsliderBounds},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.line);
		const QuorbelControl control = readOne(c.line);
		EXPECT_EQ(control.channel, c.channel);
		EXPECT_EQ(control.bounds, c.bounds);
	}
}

TEST_F(ReaderLines, ReadingTheSameFileAgainGivesTheSameControls) {
	// Also catches a reader that leaks its file handle: a few thousand reads
	// exceed the usual open-file limit.
	const std::string path = writeFile("again.csd", "rslider bounds(1, 2, 3, 4), colour(9, 8, 7)\nlabel fontcolour(6)\n");
	for (int i = 0; i < 3000; i++) {
		const auto controls = QuorbelParser::getQuorbelControlVector(path);
		ASSERT_EQ(controls.size(), 2u) << "read " << i;
		ASSERT_EQ(quorbel_test::bytesOf(controls[1].fontColour), (quorbel_test::Bytes{6, 8, 7, 255})) << "read " << i;
	}
}

// Files as editors save them: a UTF-8 byte-order mark is no part of the
// first keyword, and a carriage return alone ends a line as Csound has it.
TEST_F(ReaderLines, ByteOrderMarkAndLoneCarriageReturnsAsCsoundReadsThem) {
	struct Case {
		const char* name;
		std::string text;
		std::vector<std::string> types;
		int formWidth;
	};
	const Case cases[] = {
		{"mark before a first control line", "\xEF\xBB\xBF" "form size(300, 380)\nlabel bounds(1, 2, 3, 4)\n</Q>\n",
			{"form", "label"}, 300},
		{"mark before an opening tag", "\xEF\xBB\xBF<Quorbel>\nform size(300, 380)\n</Q>\n", {"form"}, 300},
		{"mark only at the start", "form size(300, 380)\n\xEF\xBB\xBF" "label bounds(1, 2, 3, 4)\n</Q>\n",
			{"form", "\xEF\xBB\xBF" "label"}, 300},
		{"lone carriage returns", "form size(300, 380)\rlabel bounds(1, 2, 3, 4)\r\rcvinput bounds(0, 0, 9, 9)\r</Q>\r",
			{"form", "label", "cvinput"}, 300},
		{"mixed line ends", "form size(300, 380)\r\nlabel bounds(1, 2, 3, 4)\rcvinput bounds(0, 0, 9, 9)\n</Q>\n",
			{"form", "label", "cvinput"}, 300},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		const auto controls = read(c.text);
		EXPECT_EQ(typesOf(controls), c.types);
		if (!controls.empty() && controls[0].type == "form") {
			EXPECT_EQ(controls[0].width, c.formWidth);
		}
	}
}

} // namespace
