#pragma once
// The whole check of an instrument, its description section and its
// orchestra, and the ways the commands show it.
#include "common/host_session.hpp"
#include "common/json_writer.hpp"
#include "findings.hpp"
#include "module_watch.hpp"

#include <functional>

namespace quorbel {

// Stages the instrument as every command does and loads its plug-in
// quietly: the check speaks for itself. `module` chooses the module of a
// folder of several. False with the reason.
bool loadInstrument(const std::string& target, const std::string& slug, const std::string& module,
	HostSession& session, std::string& error);

// How a check ends when the orchestra never returns from Csound: given the
// findings so far and the hang's (init-hang, perf-hang), it writes the
// report and returns the exit status; the process then ends
// (csound_watchdog.hpp). Without one, the hang ends the process as any
// hang does.
using CheckHangEnding = std::function<int(const Findings& findings)>;

// Checks the instrument of the plug-in the session loaded, as its module
// reads and compiles it: a module the check makes of its own.
Findings checkInstrument(HostSession& session, const CheckHangEnding& onHang = nullptr);
// The same from what the command's own module showed as it was made and
// played (ModuleWatch), so that the orchestra compiles once; the command
// watches its module's steps itself.
Findings checkInstrument(HostSession& session, const ModuleRecord& record);

// The errors and warnings on standard error, as `quorbel check` prints them,
// for the commands that start the instrument after it.
void showFindings(const Findings& findings);
// The same for a command that does not load the instrument itself: it is
// staged and loaded as `check` loads it. Says nothing when that fails; the
// command says why in its own words.
void showInstrumentCheck(const std::string& target, const std::string& slug);

// The "findings" array of a JSON report.
void writeFindings(JsonWriter& w, const Findings& findings);

} // namespace quorbel
