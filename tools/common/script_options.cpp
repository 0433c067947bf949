/*
 * Registers the scripted-play options and --timeout with a CLI11 app. Script values are only
 * stored in the caller's ScriptOptions, and parseScript checks them later, whereas --timeout is
 * checked and applied while CLI11 parses. CLI11 writes through references to the vectors, so the
 * ScriptOptions must stay alive until parsing is done.
 */
#include "script_options.hpp"

#include "csound_watchdog.hpp"
#include "signals.hpp"

#include <string>

namespace quorbel {

void addTimeoutOption(CLI::App& app) {
	app.add_option_function<std::string>(
		   "--timeout",
		   [](const std::string& text) {
			   double seconds = 0;
			   // Written as !(seconds > 0) so that NaN is refused along with zero and negative
			   // numbers. CLI11 reports the exception as a usage error.
			   if (!parseNumber(text, seconds) || !(seconds > 0) || seconds > 1e6)
				   throw CLI::ValidationError("--timeout " + text, "expected a number of seconds above 0");
			   setCsoundTimeLimit(seconds);
		   },
		   "Seconds a compile, an init pass or a control period may take before the orchestra counts as hanging "
		   "(default " +
			   std::to_string((int)kDefaultCsoundTimeLimit) + ")")
		->type_name("SECONDS");
}

void addScriptOptions(CLI::App& app, ScriptOptions& o, int families) {
	// Affects the help text only; the parser reads channelNames for itself later.
	const bool names = o.channelNames;
	const std::string at = names ? "X,Y or on CHANNEL's control" : "X,Y (panel pixels)";
	// `families` is a set of bits: SCRIPT_PARAMS | SCRIPT_MOUSE adds --param and the three mouse
	// options. An option left out is unknown to CLI11, and its vector stays empty.
	if (families & SCRIPT_PARAMS)
		app.add_option("--param", o.params,
			std::string("Set parameter ID") + (names ? " or CHANNEL" : "") + " = VALUE[@SECONDS] through its quantity");
	if (families & SCRIPT_MOUSE) {
		app.add_option("--press", o.presses, "Press and release the mouse at " + at + ", @SECONDS");
		app.add_option("--drag", o.drags,
			std::string("Drag from ") + (names ? "X,Y (or CHANNEL's control)" : "X,Y") +
				" by DY screen pixels (negative is up), @SECONDS");
		app.add_option("--double-click", o.doubleClicks, "Double-click at " + at + ", @SECONDS");
	}
	if (families & SCRIPT_CONTEXT) {
		app.add_option("--initialise", o.initialise, "The module's Initialise at SECONDS");
		app.add_option("--randomise", o.randomise, "The module's Randomise at SECONDS");
	}
	if (families & SCRIPT_WINDOW) {
		app.add_option("--right-click", o.rightClicks, "Right-click at " + at + ", @SECONDS: opens a menu");
		app.add_option("--menu-choose", o.menuChoices, "Click the open menu's item TEXT@SECONDS");
		app.add_option("--type", o.typed, "Type TEXT@SECONDS into the focused field, then Enter");
		app.add_option("--key-down", o.keyDowns, "Press KEY@SECONDS (GLFW's name in lower case: z, 1, grave_accent...)");
		app.add_option("--key-up", o.keyUps, "Release KEY@SECONDS");
	}
}

} // namespace quorbel
