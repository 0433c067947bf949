#pragma once
// The orchestra side of the instrument check. The instrument is compiled by
// a module of the loaded plug-in, so exactly as the module compiles it, and
// played for its first control periods; what Csound says about it, and the
// channels it makes, become findings at the user's lines.
#include "common/csound_watchdog.hpp"
#include "common/host_session.hpp"
#include "description_check.hpp"
#include "module_watch.hpp"

#include <string>
#include <vector>

namespace quorbel {

struct OrchestraInput {
	std::string text;        // the instrument file as the module reads it
	std::string instrument;  // the file the module compiles (a staged copy, perhaps)
	std::string shownFile;   // the instrument as the user names it
};

// From what the module a command made showed (`record`, watched by a
// ModuleWatch), or, without one, from a module the check makes and plays
// itself.
std::vector<Finding> checkOrchestra(HostSession& session, const OrchestraInput& input,
	const DescriptionReport& description, const ModuleRecord* record = nullptr);

// The finding for an orchestra that never returned from Csound: init-hang
// (compiling or in an init pass) or perf-hang, at the line of the
// instrument it was in when known.
Finding hangFinding(const CsoundHang& hang, const std::string& text);

// The seconds after which the score ends, or a negative number when it plays
// for ever (or cannot be read); `line` is its last statement.
double scoreEnd(const std::string& text, int& line);

} // namespace quorbel
