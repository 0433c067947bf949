#include "termination.hpp"

#include <limits.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>

namespace quorbel {

namespace {

const int kTerminatingSignals[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGPIPE, SIGALRM, SIGUSR1, SIGUSR2, SIGXCPU,
	SIGVTALRM, SIGPROF, SIGIO, SIGPWR, SIGSTKFLT};

char who[64] = "quorbel";
std::atomic<int> firstSignal{0};
std::atomic<int> messageFd{2};

// One temporary: its state is written last when it is taken and first when
// it is let go, so a reader that sees a state sees whole names.
enum SlotState { FREE, BEING_WRITTEN, REMOVE, KEEP };
struct Slot {
	std::atomic<int> state{FREE};
	char temporary[PATH_MAX];
	char place[PATH_MAX];
	char shown[512];
};
const int kSlots = 32;
Slot slots[kSlots];

void copyName(char* to, size_t size, const std::string& from) {
	const size_t n = from.size() < size - 1 ? from.size() : size - 1;
	std::memcpy(to, from.data(), n);
	to[n] = '\0';
}

// A message built without allocating, for a signal handler.
class FixedText {
public:
	void add(const char* s) {
		while (*s && length < sizeof(text) - 2)
			text[length++] = *s++;
	}
	void addNumber(unsigned n) {
		char digits[16];
		int k = 0;
		do {
			digits[k++] = (char)('0' + n % 10);
			n /= 10;
		} while (n > 0);
		while (k > 0) {
			const char one[2] = {digits[--k], '\0'};
			add(one);
		}
	}
	const char* c_str() {
		text[length] = '\0';
		return text;
	}
	void writeLine(int fd) {
		text[length++] = '\n';
		size_t done = 0;
		while (done < length) {
			const ssize_t n = ::write(fd, text + done, length - done);
			if (n <= 0)
				break;
			done += (size_t)n;
		}
	}

private:
	char text[8192];
	size_t length = 0;
};

// "removed the unfinished a.wav and b.csv; kept the log x.log", listing each
// kind of slot in `kind`.
void listSlots(FixedText& text, int kind, const char* heading) {
	int count = 0, total = 0;
	for (const Slot& s : slots)
		total += s.state.load(std::memory_order_acquire) == kind;
	for (const Slot& s : slots) {
		if (s.state.load(std::memory_order_acquire) != kind)
			continue;
		text.add(count == 0 ? heading : count == total - 1 ? " and " : ", ");
		text.add(s.shown);
		count++;
	}
}

void describeSlots(FixedText& text, const char* before) {
	bool any = false;
	for (const Slot& s : slots) {
		const int state = s.state.load(std::memory_order_acquire);
		any = any || state == REMOVE || state == KEEP;
	}
	if (!any)
		return;
	text.add(before);
	listSlots(text, REMOVE, "removed the unfinished ");
	bool removed = false, kept = false;
	for (const Slot& s : slots) {
		removed = removed || s.state.load(std::memory_order_acquire) == REMOVE;
		kept = kept || s.state.load(std::memory_order_acquire) == KEEP;
	}
	if (removed)
		text.add(" (a file that was there before is as it was)");
	if (removed && kept)
		text.add("; ");
	listSlots(text, KEEP, "kept ");
}

void settleSlots() {
	for (Slot& s : slots) {
		const int state = s.state.load(std::memory_order_acquire);
		if (state == REMOVE)
			::unlink(s.temporary);
		else if (state == KEEP && ::rename(s.temporary, s.place) != 0)
			::unlink(s.temporary);
	}
}

// Flushes a stream unless another thread holds it: a thread stuck in a
// write to a full pipe must not stop the process from ending.
void flushIfFree(std::FILE* stream) {
	if (ftrylockfile(stream) == 0) {
		std::fflush(stream);
		funlockfile(stream);
	}
}

[[noreturn]] void endNow(int status, const char* message, bool flushStdio) {
	// No signal may interrupt the ending: a closed standard error would
	// raise SIGPIPE as the message is written, and end it halfway.
	sigset_t all;
	sigfillset(&all);
	pthread_sigmask(SIG_BLOCK, &all, nullptr);
	if (flushStdio) {
		flushIfFree(stdout);
		flushIfFree(stderr);
	}
	FixedText text;
	text.add(who);
	text.add(": ");
	text.add(message);
	const bool said = *message != '\0';
	describeSlots(text, said ? "; " : "");
	const bool anything = said || text.c_str()[std::strlen(who) + 2] != '\0';
	settleSlots();
	if (anything)
		text.writeLine(messageFd.load());
	_exit(status);
}

void addSignalName(FixedText& text, int signal) {
	const char* name = sigabbrev_np(signal);
	if (name) {
		text.add("SIG");
		text.add(name);
	}
	else {
		text.add("signal ");
		text.addNumber((unsigned)signal);
	}
}

void onTerminatingSignal(int signal) {
	int expected = 0;
	if (firstSignal.compare_exchange_strong(expected, signal))
		return;
	FixedText message;
	message.add("stopped at once by a second signal, ");
	addSignalName(message, signal);
	endNow(statusForSignal(signal), message.c_str(), false);
}

} // namespace

void installTerminationHandlers(const char* name) {
	copyName(who, sizeof who, name);
	struct sigaction action;
	std::memset(&action, 0, sizeof action);
	action.sa_handler = onTerminatingSignal;
	sigemptyset(&action.sa_mask);
	// Blocking calls carry on after the first signal: the tool looks at it
	// between its own steps.
	action.sa_flags = SA_RESTART;
	for (int signal : kTerminatingSignals)
		sigaction(signal, &action, nullptr);
	signal(SIGXFSZ, SIG_IGN);
}

int terminationSignal() {
	return firstSignal.load();
}

std::string signalName(int signal) {
	const char* name = sigabbrev_np(signal);
	return name ? std::string("SIG") + name : "signal " + std::to_string(signal);
}

int rememberTemporary(const std::string& temporary, const std::string& place, const std::string& shown, bool keep) {
	for (int i = 0; i < kSlots; i++) {
		int expected = FREE;
		if (!slots[i].state.compare_exchange_strong(expected, BEING_WRITTEN))
			continue;
		copyName(slots[i].temporary, sizeof slots[i].temporary, temporary);
		copyName(slots[i].place, sizeof slots[i].place, place);
		copyName(slots[i].shown, sizeof slots[i].shown, (keep ? "the log " : "") + shown);
		slots[i].state.store(keep ? KEEP : REMOVE, std::memory_order_release);
		return i;
	}
	return -1;
}

void forgetTemporary(int slot) {
	if (slot >= 0 && slot < kSlots)
		slots[slot].state.store(FREE, std::memory_order_release);
}

std::string temporariesReport() {
	FixedText text;
	describeSlots(text, "");
	return text.c_str();
}

void sendEndingMessagesTo(int fd) {
	messageFd.store(fd >= 0 ? fd : 2);
}

void endProcessNow(int status, const char* message) {
	endNow(status, message, true);
}

} // namespace quorbel
