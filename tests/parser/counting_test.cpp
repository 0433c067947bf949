// Sorting controls by type for the module's channel, port and light counts.

#include "parser_test_util.hpp"

#include <string>
#include <vector>

namespace {

using quorbel_test::FileTest;
using quorbel_test::controlsOfTypes;

// Four types are left out of the count: form, groupbox, cvinput and cvoutput. Everything else
// counts, even a label or a light, so in the second case rslider, label and light give 3.
TEST(NumberOfControlChannels, CountsAllButFormsGroupBoxesAndPorts) {
	struct Case {
		std::vector<std::string> types;
		int count;
	};
	const std::vector<Case> cases = {
		{{}, 0},
		{{"rslider", "label", "cvinput", "form", "light"}, 3},
		{{"form", "groupbox", "cvinput", "cvoutput"}, 0},
		{{"rslider", "button", "checkbox", "combobox", "label", "image", "light", "screw", "cslider"}, 9},
		// Exact comparison: other letter case, extra characters or an empty
		// type are not the excluded types, so they count.
		{{"Form", "form ", "groupbox2", "CVINPUT", "cvout", ""}, 6},
		{{"form", "form", "rslider", "rslider"}, 2},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(testing::PrintToString(c.types));
		EXPECT_EQ(QuorbelParser::getNumberOfControlChannels(controlsOfTypes(c.types)), c.count);
	}
}

TEST(AudioChannels, PicksFullCopiesOfOneTypeInOrder) {
	// The rslider between the two outputs shows that other types are skipped without disturbing
	// the order of the matches.
	std::vector<QuorbelControl> controls = controlsOfTypes({"cvoutput", "rslider", "cvoutput", "cvinput"});
	controls[0].channel = "left";
	// The two outputs are changed in different fields, so a result that carried over only the
	// channel would fail.
	controls[0].bounds = {1, 2, 3, 4};
	controls[0].textItems = {"L"};
	controls[2].channel = "right";
	controls[2].range = {5.f, 6.f, 7.f, 8.f, 9.f};

	const std::vector<QuorbelControl> outputs = QuorbelParser::getAudioChannels(controls, "cvoutput");
	// An ASSERT, because the lines below index both elements and must not run on a shorter result.
	ASSERT_EQ(outputs.size(), 2u);
	EXPECT_EQ(outputs[0].channel, "left");
	EXPECT_EQ(outputs[0].bounds, (std::vector<int>{1, 2, 3, 4}));
	EXPECT_EQ(outputs[0].textItems, std::vector<std::string>{"L"});
	EXPECT_EQ(outputs[1].channel, "right");
	EXPECT_EQ(outputs[1].range, (std::vector<float>{5.f, 6.f, 7.f, 8.f, 9.f}));
	// This field was not touched above, so the copy must show the cvoutput default of one empty
	// item.
	EXPECT_EQ(outputs[1].textItems, std::vector<std::string>{""});

	const std::vector<QuorbelControl> inputs = QuorbelParser::getAudioChannels(controls, "cvinput");
	ASSERT_EQ(inputs.size(), 1u);
	EXPECT_EQ(inputs[0].type, "cvinput");
}

TEST(AudioChannels, TypeMustMatchExactly) {
	const std::vector<QuorbelControl> controls = controlsOfTypes({"cvinput", "cvinput"});
	// Near misses in turn: a prefix, a longer word, other letter case, a blank after or before,
	// nothing, and a valid type that is absent from the list.
	for (const char* type : {"cvinp", "cvinputs", "CVINPUT", "cvinput ", " cvinput", "", "cvoutput"}) {
		SCOPED_TRACE(testing::PrintToString(type));
		EXPECT_TRUE(QuorbelParser::getAudioChannels(controls, type).empty());
	}
	EXPECT_TRUE(QuorbelParser::getAudioChannels({}, "cvinput").empty());
	// An empty type is a type like any other.
	EXPECT_EQ(QuorbelParser::getAudioChannels(controlsOfTypes({"", "label", ""}), "").size(), 2u);
}

class CountingReadFile : public FileTest {};

// Runs the counts on records made by the reader rather than by controlsOfTypes, which shows that
// the reader sets the type the counting depends on.
TEST_F(CountingReadFile, CountsWhatTheReaderGives) {
	const auto controls = read(
		"<Cabbage>\n"
		"form size(300, 200), caption(\"Echo\")\n"
		"groupbox bounds(0, 0, 300, 200), text(\"Delay\")\n"
		"cvinput bounds(10, 10, 30, 30), channel(\"in\")\n"
		"rslider bounds(50, 10, 60, 60), channel(\"time\")\n"
		"checkbox bounds(120, 10, 60, 20), channel(\"on\")\n"
		"light bounds(200, 10, 20, 20), channel(\"led\")\n"
		"cvoutput bounds(250, 10, 30, 30), channel(\"outL\")\n"
		"cvoutput bounds(250, 50, 30, 30), channel(\"outR\")\n"
		"</Cabbage>\n");
	// Ten lines give eight controls: the opening and closing tags make none.
	ASSERT_EQ(controls.size(), 8u);
	// Without the form, the group box and the three ports, the rslider, checkbox and light remain.
	EXPECT_EQ(QuorbelParser::getNumberOfControlChannels(controls), 3);
	const auto outputs = QuorbelParser::getAudioChannels(controls, "cvoutput");
	ASSERT_EQ(outputs.size(), 2u);
	EXPECT_EQ(outputs[0].channel, "outL");
	EXPECT_EQ(outputs[1].channel, "outR");
	// The two outputs differ in their second bound, 10 against 50, so this also proves which line
	// the record came from.
	EXPECT_EQ(outputs[1].bounds, (std::vector<int>{250, 50, 30, 30}));
	const auto inputs = QuorbelParser::getAudioChannels(controls, "cvinput");
	ASSERT_EQ(inputs.size(), 1u);
	EXPECT_EQ(inputs[0].channel, "in");
}

} // namespace
