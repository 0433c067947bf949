// `quorbel panel`: the session of `quorbel run` (run.cpp), asked for its
// picture only, after the engine ran for --after seconds.
#include "commands.hpp"
#include "common/script_options.hpp"
#include "common/usage_error.hpp"
#include "run.hpp"

#include <memory>

namespace quorbel {

// Registers the `panel` subcommand by binding its options to a RunOptions that its callback hands
// to runSession, whose result becomes `status`.
void addPanelCommand(CLI::App& app, int& status) {
	auto opt = std::make_shared<RunOptions>();
	// Makes runSession's messages name --after and --png where `run` would say --seconds and
	// --panel.
	opt->command = "panel";
	// Zero frames skip the run loop, yet finish() still performs the scripted actions before
	// drawing; --after 0.5 at 44100 Hz plays 22050 frames.
	opt->seconds = 0.0;
	CLI::App* sub = app.add_subcommand("panel", "Draw an instrument's panel to a PNG picture");
	addSessionOptions(sub, *opt);
	sub->add_option("--png", opt->panel, "The picture to write")->required()->check(nonEmptyName());
	sub->add_option("--zoom", opt->zoom, "PNG pixels per panel pixel (default 1)")->check(decimalNumber());
	sub->add_option("--after", opt->seconds, "Run the engine this many seconds first, so lights show (default 0)")->check(decimalNumber());
	sub->add_option("--rate", opt->rate, "Engine sample rate in Hz (default 44100)")->check(decimalNumber());
	addScriptOptions(*sub, opt->script, SCRIPT_PARAMS);
	sub->add_option("--in", opt->inputs, "CV input ID or CHANNEL = SPEC, as for run");
	// A preview returns from start() before a module is created, so nothing compiles or plays.
	sub->add_flag("--preview", opt->preview, "Draw the module browser's preview: the panel without a module");
	sub->add_flag("--quiet", opt->quiet, "Nothing on standard error but errors");
	sub->add_option("--log", opt->log, "Write what Csound and the plug-in print to this file")->check(nonEmptyName());
	sub->add_flag("--no-check", opt->noCheck, "Start without printing what quorbel check finds");
	// Holding `opt` by value keeps the bound options alive until parsing; `status` is a reference
	// and must outlive the callback.
	sub->callback([opt, &status]() { status = runSession(*opt); });
}

} // namespace quorbel
