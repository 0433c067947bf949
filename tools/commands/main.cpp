#include "commands.hpp"
#include "common/script.hpp"
#include "common/termination.hpp"
#include "common/usage_error.hpp"

#include <cstdio>
#include <string>

#ifndef QUORBEL_VERSION
#define QUORBEL_VERSION "unknown"
#endif

namespace quorbel {

void addModuleOption(CLI::App* sub, std::string& module) {
	sub->add_option("--module", module, "The module of a plug-in folder of several, by its slug");
}

} // namespace quorbel

int main(int argc, char** argv) {
	// Every signal that would end the process mid-file is the tool's to
	// handle, and a file-size limit makes a write fail with EFBIG, which the
	// tool reports and cleans up after.
	const std::string who = argc > 1 && argv[1][0] != '-' ? std::string("quorbel ") + argv[1] : "quorbel";
	quorbel::installTerminationHandlers(who.c_str());
	int forwarded = 0;
	if (quorbel::forwardLiveCommand(argc, argv, forwarded))
		return forwarded;
	CLI::App app{"quorbel: play, render, draw and inspect Quorbel Rack instruments without starting Rack"};
	app.name("quorbel");
	app.set_version_flag("--version", "quorbel " QUORBEL_VERSION);
	app.require_subcommand(1);
	quorbel::rememberCommandLine(argc, argv);
	int status = 0;
	quorbel::addInspectCommand(app, status);
	quorbel::addRunCommand(app, status);
	quorbel::addPanelCommand(app, status);
	quorbel::addPackCommand(app, status);
	quorbel::addCheckCommand(app, status);
	quorbel::addLiveCommand(app);

	if (argc < 2) {
		std::fputs(app.help().c_str(), stdout);
		return quorbel::kUsageError;
	}
	CLI::App* command = nullptr;
	const std::string first = argv[1];
	for (CLI::App* sub : app.get_subcommands([](CLI::App*) { return true; }))
		if (sub->get_name() == first)
			command = sub;
	if (!command && first[0] != '-') {
		const std::string guess = quorbel::nearestCommand(first, app);
		std::fprintf(stderr, "quorbel: %s is not a command%s; see quorbel --help\n", first.c_str(),
			guess.empty() ? "" : (" (did you mean " + guess + "?)").c_str());
		return quorbel::kUsageError;
	}
	try {
		app.parse(argc, argv);
	}
	catch (const CLI::ParseError& e) {
		return quorbel::reportUsageError(e, app, command);
	}
	std::fflush(stdout);
	// A command that finished its work after a signal (a closed pipe on its
	// standard output, say) still ends as the signal asked.
	const int signal = quorbel::terminationSignal();
	return signal != 0 && status == 0 ? quorbel::statusForSignal(signal) : status;
}
