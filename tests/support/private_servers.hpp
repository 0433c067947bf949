#pragma once
// Servers of a test's own, for tests that need a screen or a sound server:
// started by the suite, stopped with it.
#include <sys/types.h>

#include <string>

namespace qtest {

// Whether the shell finds the program.
bool onPath(const std::string& program);

// A server process, stopped (SIGTERM, then waited for) by stop().
struct ChildServer {
	pid_t pid = -1;
	void stop();
};

// Starts a private Xvfb and points DISPLAY at it. False with the reason when
// it is not installed or does not start.
bool startXvfb(ChildServer& server, std::string& why);

} // namespace qtest
