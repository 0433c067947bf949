// The host numbers of controls: each kind counted from 0 in file order, and
// parameter controls past the slots left without a number.

#include "QuorbelNumbering.hpp"
#include "parser_test_util.hpp"

#include <string>
#include <vector>

namespace {

using quorbel_test::controlsOfTypes;

// A control's numbers as "p0", "i1", "o0", "l2" or "-" for none, so a case
// reads as the panel it describes.
std::string idsText(const QuorbelHostIds& ids) {
	std::string text;
	if (ids.paramId >= 0)
		text += "p" + std::to_string(ids.paramId);
	if (ids.inputId >= 0)
		text += "i" + std::to_string(ids.inputId);
	if (ids.outputId >= 0)
		text += "o" + std::to_string(ids.outputId);
	if (ids.lightId >= 0)
		text += "l" + std::to_string(ids.lightId);
	return text.empty() ? "-" : text;
}

TEST(Numbering, EachKindCountsInFileOrderAndParametersStopAtTheSlots) {
	struct Case {
		std::vector<std::string> types;
		int slots;
		std::vector<std::string> ids;
		int params, inputs, outputs, lights, refused;
	};
	const std::vector<Case> cases = {
		{{}, 1000, {}, 0, 0, 0, 0, 0},
		{{"form", "rslider", "cvinput", "label", "button", "cvoutput", "light", "cvoutput", "checkbox", "combobox",
			 "light", "cvinput", "screw", "groupbox", "image"},
			1000, {"-", "p0", "i0", "-", "p1", "o0", "l0", "o1", "p2", "p3", "l1", "i1", "-", "-", "-"}, 4, 2, 2, 2, 0},
		// Keywords the reader accepts without a type of their own get no number.
		{{"lights", "cvinputs", "mycvoutput", "Rslider", "hslider", "xbutton", "cslider", ""}, 1000,
			{"-", "-", "-", "-", "-", "-", "-", "-"}, 0, 0, 0, 0, 0},
		// Past the slots a parameter control is refused; jacks and lights
		// after it are numbered as ever.
		{{"rslider", "button", "checkbox", "light", "combobox", "cvinput"}, 2, {"p0", "p1", "-", "l0", "-", "i0"}, 2, 1,
			0, 1, 2},
		{{"rslider", "cvoutput"}, 0, {"-", "o0"}, 0, 0, 1, 0, 1},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(testing::PrintToString(c.types) + " in " + std::to_string(c.slots) + " slots");
		const QuorbelNumbering n(controlsOfTypes(c.types), c.slots);
		std::vector<std::string> ids;
		for (const QuorbelHostIds& i : n.ids)
			ids.push_back(idsText(i));
		EXPECT_EQ(ids, c.ids);
		EXPECT_EQ(n.params, c.params);
		EXPECT_EQ(n.inputs, c.inputs);
		EXPECT_EQ(n.outputs, c.outputs);
		EXPECT_EQ(n.lights, c.lights);
		EXPECT_EQ(n.refused, c.refused);
	}
}

} // namespace
