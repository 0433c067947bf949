#pragma once
// Runs the quorbel command as a user would, from a shell, and keeps what it
// printed on each stream and how it ended.
#include <string>
#include <vector>

namespace qtest {

struct ToolResult {
	int exitCode = -1;  // -1 when it did not exit normally
	std::string out;
	std::string err;
};

// Each argument is quoted for the shell; standard error goes through a file
// in `scratchDir`, so the two streams never block each other.
ToolResult runTool(const std::string& tool, const std::vector<std::string>& args, const std::string& scratchDir);

} // namespace qtest
