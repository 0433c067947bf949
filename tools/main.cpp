/*
 * Sets up one subcommand for each tool, lets the parser run the chosen one and returns its status,
 * unless forwardLiveCommand has already dealt with the command line.
 */
#include "commands.hpp"
#include "script.hpp"

#include <cstdio>

int main(int argc, char** argv) {
	int forwarded = 0;
	if (quorbel::forwardLiveCommand(argc, argv, forwarded))
		return forwarded;
	CLI::App app{"quorbel: play, render, draw and inspect Quorbel Rack instruments without starting Rack"};
	app.require_subcommand(1);
	quorbel::rememberCommandLine(argc, argv);
	int status = 0;
	quorbel::addInspectCommand(app, status);
	quorbel::addRunCommand(app, status);
	quorbel::addPanelCommand(app, status);
	quorbel::addPackCommand(app, status);
	quorbel::addCheckCommand(app, status);
	quorbel::addLiveCommand(app);
	try {
		app.parse(argc, argv);
	}
	catch (const CLI::ParseError& e) {
		// Requests for help arrive here too: CLI11 throws for them, and exit prints the text and
		// returns 0.
		return app.exit(e);
	}
	std::fflush(stdout);
	return status;
}
