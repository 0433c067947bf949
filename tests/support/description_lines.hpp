#pragma once
// Description lines as instruments write them, for inputs of any size: a
// knob, a button, a label and a combo box in turn, about 100 bytes each.
#include <cstdio>
#include <string>

namespace qtest {

inline std::string typicalControlLine(long i) {
	char line[256];
	switch (i % 4) {
		case 0:
			std::snprintf(line, sizeof line, "rslider bounds(%ld, 56, 70, 70), channel(\"cutoff%ld\"), "
				"text(\"Cutoff\"), range(0, 1, 0.45, 1, 0.01), value(0.45)\n", i % 300, i);
			break;
		case 1:
			std::snprintf(line, sizeof line, "button bounds(%ld, 222, 60, 24), channel(\"gate%ld\"), "
				"text(\"Off\", \"On\"), colour:0(40, 40, 40), colour:1(200, 80, 30)\n", i % 300, i);
			break;
		case 2:
			std::snprintf(line, sizeof line, "label bounds(%ld, 10, 80, 20), text(\"Voice %ld\"), "
				"fontcolour(220, 220, 220)\n", i % 300, i);
			break;
		default:
			std::snprintf(line, sizeof line, "combobox bounds(95, 222, 72, 24), channel(\"wave%ld\"), "
				"text(\"Saw\", \"Square\", \"Triangle\"), value(1)\n", i);
	}
	return line;
}

} // namespace qtest
