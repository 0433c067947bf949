#include "output_capture.hpp"

#include "common/termination.hpp"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace quorbel::live {

namespace {

const size_t kKeptLines = 200;

void writeAll(int fd, const char* p, size_t n) {
	while (n > 0) {
		ssize_t w = ::write(fd, p, n);
		if (w < 0 && errno == EINTR)
			continue;
		if (w <= 0)
			return;
		p += w;
		n -= (size_t)w;
	}
}

// What the panel prints while it is built (each knob's caption between rules
// of thirty "+", each form's width on a line of its own) tells the strip's
// reader nothing about why an instrument is silent, and at start-up would
// fill the strip; the terminal still gets it.
bool isPanelDiagnostic(const std::string& line) {
	static const std::string kRule(30, '+');
	if (line.size() >= kRule.size() && line.compare(line.size() - kRule.size(), kRule.size(), kRule) == 0)
		return true;
	return !line.empty() && line.find_first_not_of("0123456789-") == std::string::npos;
}

} // namespace

OutputCapture::~OutputCapture() {
	stop();
}

bool OutputCapture::start(std::string& error) {
	if (reader.joinable())
		return true;
	std::fflush(stdout);
	std::fflush(stderr);
	for (int i = 0; i < 2; i++) {
		const int fd = i + 1;
		int p[2];
		if (pipe2(p, O_CLOEXEC) != 0) {
			error = std::string("cannot make a pipe for the status strip: ") + std::strerror(errno);
			stop();
			return false;
		}
		saved[i] = fcntl(fd, F_DUPFD_CLOEXEC, 3);
		dup2(p[1], fd);
		close(p[1]);
		readEnds[i] = p[0];
	}
	// A pipe makes stdio buffer whole blocks; lines should reach the strip as
	// they are written.
	std::setvbuf(stdout, nullptr, _IOLBF, 0);
	// The reader echoes through duplicates of its own: stop() closes the
	// saved descriptors while the last bytes may still be on their way.
	echo[0] = fcntl(saved[0], F_DUPFD_CLOEXEC, 3);
	echo[1] = fcntl(saved[1], F_DUPFD_CLOEXEC, 3);
	// A process that ends at once (a signal, a hang) says why on the
	// terminal: the strip's reader would not pass it on in time.
	sendEndingMessagesTo(echo[1]);
	reader = std::thread([this]() { readLoop(); });
	return true;
}

void OutputCapture::stop() {
	if (saved[0] < 0 && saved[1] < 0)
		return;
	std::fflush(stdout);
	std::fflush(stderr);
	sendEndingMessagesTo(-1);
	// Putting the terminal back closes the pipes' last write ends (children
	// inherit none: the pipes are close-on-exec), so the reader sees the end
	// of both after it has passed on everything.
	for (int i = 0; i < 2; i++) {
		if (saved[i] >= 0) {
			dup2(saved[i], i + 1);
			close(saved[i]);
			saved[i] = -1;
		}
	}
	if (reader.joinable())
		reader.join();
	for (int& fd : readEnds) {
		if (fd >= 0)
			close(fd);
		fd = -1;
	}
}

void OutputCapture::readLoop() {
	pollfd fds[2] = {{readEnds[0], POLLIN, 0}, {readEnds[1], POLLIN, 0}};
	int open = 2;
	char buf[4096];
	while (open > 0) {
		if (poll(fds, 2, -1) < 0) {
			if (errno == EINTR)
				continue;
			break;
		}
		for (int i = 0; i < 2; i++) {
			if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
				continue;
			ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
			if (n < 0 && errno == EINTR)
				continue;
			if (n <= 0) {
				fds[i].fd = -1;
				open--;
				continue;
			}
			if (echo[i] >= 0)
				writeAll(echo[i], buf, (size_t)n);
			take(i, buf, (size_t)n);
		}
	}
	for (int& fd : echo) {
		if (fd >= 0)
			close(fd);
		fd = -1;
	}
}

void OutputCapture::take(int stream, const char* data, size_t size) {
	std::string& partial = partials[stream];
	std::lock_guard<std::mutex> lock(mutex);
	for (size_t i = 0; i < size; i++) {
		const char c = data[i];
		if (c == '\n' || c == '\r') {
			if (!partial.empty() && !isPanelDiagnostic(partial)) {
				lines.push_back(partial);
				total++;
				if (lines.size() > kKeptLines)
					lines.pop_front();
			}
			partial.clear();
		}
		else if (c == '\t') {
			partial += ' ';
		}
		else if ((unsigned char)c >= 0x20) {
			if (partial.size() < 1000)
				partial += c;
		}
	}
}

std::vector<std::string> OutputCapture::latest(size_t count) const {
	std::lock_guard<std::mutex> lock(mutex);
	std::vector<std::string> out;
	std::vector<const std::string*> unfinished;
	for (const std::string& partial : partials)
		if (!partial.empty() && !isPanelDiagnostic(partial))
			unfinished.push_back(&partial);
	const size_t have = lines.size() + unfinished.size();
	const size_t skip = have > count ? have - count : 0;
	for (size_t i = skip; i < lines.size(); i++)
		out.push_back(lines[i]);
	for (const std::string* partial : unfinished)
		if (out.size() < count)
			out.push_back(*partial);
	return out;
}

size_t OutputCapture::lineCount() const {
	std::lock_guard<std::mutex> lock(mutex);
	return total;
}

} // namespace quorbel::live

namespace quorbel::live {

void OutputCapture::forgetBefore(size_t mark) {
	std::lock_guard<std::mutex> lock(mutex);
	while (!lines.empty() && total - lines.size() < mark)
		lines.pop_front();
}

} // namespace quorbel::live

namespace quorbel::live {

MutedOutput::MutedOutput() {
	std::fflush(stdout);
	std::fflush(stderr);
	const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
	if (null < 0)
		return;
	for (int fd = 1; fd <= 2; fd++) {
		saved[fd - 1] = ::dup(fd);
		if (saved[fd - 1] >= 0)
			::dup2(null, fd);
	}
	::close(null);
}

MutedOutput::~MutedOutput() {
	std::fflush(stdout);
	std::fflush(stderr);
	for (int fd = 1; fd <= 2; fd++) {
		if (saved[fd - 1] >= 0) {
			::dup2(saved[fd - 1], fd);
			::close(saved[fd - 1]);
		}
	}
}

} // namespace quorbel::live
