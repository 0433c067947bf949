/*
 * Builds one shell command line, reads the tool's standard output to its end through a pipe, and
 * picks up standard error from a file afterwards.
 */
#include "run_tool.hpp"

#include "staged_plugin.hpp"

#include <sys/wait.h>

#include <cstdio>

namespace qtest {

namespace {

// A quote inside single quotes has to close the string, add an escaped quote and reopen it.
std::string quote(const std::string& s) {
	std::string q = "'";
	for (char c : s)
		q += c == '\'' ? std::string("'\\''") : std::string(1, c);
	return q + "'";
}

} // namespace

ToolResult runTool(const std::string& tool, const std::vector<std::string>& args, const std::string& scratchDir) {
	std::string command = quote(tool);
	for (const std::string& a : args)
		command += " " + quote(a);
	const std::string errPath = scratchDir + "/stderr.txt";
	command += " 2>" + quote(errPath);
	ToolResult r;
	FILE* pipe = popen(command.c_str(), "r");
	if (!pipe)
		return r;
	char buf[4096];
	size_t n;
	while ((n = fread(buf, 1, sizeof buf, pipe)) > 0)
		r.out.append(buf, n);
	const int status = pclose(pipe);
	r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
	// pclose has waited for the command, so the file is complete.
	r.err = readFile(errPath);
	return r;
}

} // namespace qtest
