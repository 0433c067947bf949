#pragma once
// The command-line options of scripted play, declared here once for every
// program that plays a panel by script. Each takes the families of actions
// it can perform: `run` has no window to type into, `live` no engine time to
// set parameters at.
#include "script.hpp"

#include <CLI/CLI.hpp>

namespace quorbel {

enum ScriptOptionFamily {
	SCRIPT_PARAMS = 1 << 0,   // --param
	SCRIPT_MOUSE = 1 << 1,    // --press, --drag, --double-click
	SCRIPT_CONTEXT = 1 << 2,  // --initialise, --randomise
	SCRIPT_WINDOW = 1 << 3,   // --right-click, --menu-choose, --type, --key-down, --key-up
};

// Adds the options of `families` to `app`, storing into `options`; the help
// names channels where options.channelNames allows them, so set it first.
void addScriptOptions(CLI::App& app, ScriptOptions& options, int families);

// --timeout SECONDS, for every program that runs Csound: how long a compile,
// an init pass or a control period may take before the orchestra counts as
// hanging (csound_watchdog.hpp).
void addTimeoutOption(CLI::App& app);

} // namespace quorbel
