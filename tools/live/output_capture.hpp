#pragma once
// What the process writes to standard output and standard error, kept for
// the window's status strip and still passed on to the terminal. Csound
// reports a failed compile on standard error before the module installs its
// own message callback, so file descriptors are what has to be caught, not
// one library's callback.
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace quorbel::live {

class OutputCapture {
public:
	OutputCapture() = default;
	~OutputCapture();
	OutputCapture(const OutputCapture&) = delete;
	OutputCapture& operator=(const OutputCapture&) = delete;

	// Puts pipes behind file descriptors 1 and 2 and starts the reader.
	bool start(std::string& error);
	// Gives the descriptors back and waits until everything written before
	// was passed on.
	void stop();

	// The latest complete lines (and the lines being written), oldest first.
	std::vector<std::string> latest(size_t count) const;
	// Lines seen so far, for noticing new ones.
	size_t lineCount() const;
	// Drops the lines before line number `mark` (a lineCount() taken
	// earlier): a reload's strip starts with the new module's own.
	void forgetBefore(size_t mark);

private:
	void readLoop();
	void take(int stream, const char* data, size_t size);
	int saved[2] = {-1, -1};
	int readEnds[2] = {-1, -1};
	int echo[2] = {-1, -1};
	std::thread reader;
	mutable std::mutex mutex;
	std::deque<std::string> lines;
	// The unfinished line of standard output and of standard error: the two
	// interleave freely (the plug-in prints a caption without its line end
	// while Csound reports on the other), and must not run into one line.
	std::string partials[2];
	size_t total = 0;
};

// While alive, what the process writes to standard output and error goes
// nowhere: a replaced module's Csound says goodbye ("0 errors in
// performance") as it is deleted, which would read as news of the new one.
class MutedOutput {
public:
	MutedOutput();
	~MutedOutput();
	MutedOutput(const MutedOutput&) = delete;
	MutedOutput& operator=(const MutedOutput&) = delete;

private:
	int saved[2] = {-1, -1};
};

} // namespace quorbel::live
