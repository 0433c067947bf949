#include "script_options.hpp"

namespace quorbel {

void addScriptOptions(CLI::App& app, ScriptOptions& o, int families) {
	const bool names = o.channelNames;
	const std::string at = names ? "X,Y or on CHANNEL's control" : "X,Y (panel pixels)";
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
