#include "private_servers.hpp"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace qtest {

bool onPath(const std::string& program) {
	return std::system(("command -v " + program + " >/dev/null 2>&1").c_str()) == 0;
}

void ChildServer::stop() {
	if (pid > 0) {
		kill(pid, SIGTERM);
		int status;
		waitpid(pid, &status, 0);
	}
	pid = -1;
}

namespace {

// Xvfb picks a free display itself and writes its number to the pipe once
// it accepts clients.
bool startOnce(ChildServer& server, std::string& display, std::string& why) {
	int p[2];
	if (pipe(p) != 0) {
		why = "no pipe";
		return false;
	}
	server.pid = fork();
	if (server.pid == 0) {
		close(p[0]);
		const std::string fd = std::to_string(p[1]);
		execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp", "-noreset",
			(char*)nullptr);
		_exit(127);
	}
	close(p[1]);
	char buf[32] = {0};
	ssize_t n = read(p[0], buf, sizeof buf - 1);
	close(p[0]);
	if (n <= 0) {
		server.stop();
		why = "Xvfb did not start";
		return false;
	}
	display = ":" + std::string(buf, (size_t)n);
	while (!display.empty() && (display.back() == '\n' || display.back() == ' '))
		display.pop_back();
	return true;
}

} // namespace

bool startXvfb(ChildServer& server, std::string& why) {
	if (!onPath("Xvfb")) {
		why = "Xvfb is not installed (Debian package xvfb)";
		return false;
	}
	// Servers starting side by side can pick the same display and one of
	// them gives up; a server that is still running a moment after it said
	// it was ready kept its display.
	for (int attempt = 0; attempt < 5; attempt++) {
		std::string display;
		why.clear();
		if (!startOnce(server, display, why))
			continue;
		std::this_thread::sleep_for(std::chrono::milliseconds(200));
		int status;
		struct stat st;
		const std::string socket = "/tmp/.X11-unix/X" + display.substr(1);
		const pid_t gone = waitpid(server.pid, &status, WNOHANG);
		if (gone == 0 && stat(socket.c_str(), &st) == 0) {
			setenv("DISPLAY", display.c_str(), 1);
			return true;
		}
		if (gone == server.pid)
			server.pid = -1;
		server.stop();
		why = "Xvfb stopped right after starting";
	}
	return false;
}

} // namespace qtest
