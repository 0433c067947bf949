// `quorbel live` starts the live window program installed beside the tool.
// The window draws through libGL and the tool's pictures through OSMesa;
// both libraries define every gl* function, so they cannot share a process.
#include "commands.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace quorbel {

namespace {

std::string liveProgram() {
	std::error_code ec;
	const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
	const fs::path dir = ec ? fs::path(".") : exe.parent_path();
	for (const fs::path& p : {dir / "quorbel-live", dir / ".." / "lib" / "quorbel" / "quorbel-live"}) {
		if (fs::is_regular_file(p, ec))
			return p.string();
	}
	return (dir / "quorbel-live").string();
}

} // namespace

bool forwardLiveCommand(int argc, char** argv, int& status) {
	if (argc < 2 || std::strcmp(argv[1], "live") != 0)
		return false;
	const std::string program = liveProgram();
	std::vector<char*> args;
	args.push_back(const_cast<char*>(program.c_str()));
	for (int i = 2; i < argc; i++)
		args.push_back(argv[i]);
	args.push_back(nullptr);
	std::fflush(stdout);
	execv(program.c_str(), args.data());
	std::fprintf(stderr, "quorbel live: cannot start %s: %s\n", program.c_str(), std::strerror(errno));
	status = 2;
	return true;
}

void addLiveCommand(CLI::App& app) {
	// Listed for --help; forwardLiveCommand runs it before parsing.
	app.add_subcommand("live", "Play an instrument in a window with the sound card, rebuilt on every save")
		->allow_extras();
}

} // namespace quorbel
