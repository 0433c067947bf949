#pragma once
// What the instrument check reports: one finding per mistake, with the place
// an editor jumps to, and the ways the tool shows them.
#include "common/edit_distance.hpp"

#include <cstdio>
#include <string>
#include <vector>

namespace quorbel {

enum class Severity { error, warning, note };
const char* severityName(Severity severity);

struct Finding {
	int line = 0;    // 1-based; 0 for the file as a whole
	int column = 0;  // 1-based, at the start of the offending text; 0 with no line
	Severity severity = Severity::warning;
	std::string code;
	std::string message;
	int control = -1;  // the control's index in file order, as inspect numbers them; -1 for none
	std::string file;  // set only for a finding in another file (an #include), as the user would name it
};

// A finding at LINE:COLUMN; a column before the first counts as the first,
// and a finding with no line has no column either.
Finding makeFinding(Severity severity, const std::string& code, int line, int column, const std::string& message);

struct Findings {
	std::string file;  // the instrument, as the user named it
	std::vector<Finding> list;
	int count(Severity severity) const;
	// In file order: the instrument's lines first, then other files'.
	void sort();
};

// "FILE:LINE:COLUMN: SEVERITY: MESSAGE [CODE]", as compilers write them.
std::string findingLine(const Findings& findings, const Finding& finding);
// "1 error, 2 warnings, 0 notes"
std::string findingCounts(const Findings& findings);

} // namespace quorbel
