#pragma once
// How a tool's process ends when it cannot finish its work: on a signal, or
// when Csound never returns. Every file a tool is writing is a temporary
// until it is complete, and each is listed here while it exists, so that
// whatever ends the process removes it first, or, for a log, moves it into
// place. Signal handlers read the list, so it is a fixed table written only
// from ordinary code and read without locks.
#include <string>

namespace quorbel {

// Handles every signal whose default action ends the process and that can
// be caught (SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGPIPE, SIGALRM, SIGUSR1,
// SIGUSR2, SIGXCPU, SIGVTALRM, SIGPROF, SIGIO, SIGPWR, SIGSTKFLT): the first
// is noted for the tool to stop at its next step (terminationSignal), a
// second of any of them ends the process at once, its temporaries removed,
// whatever it is doing. SIGXFSZ is ignored, so that a write past a file-size
// limit fails with EFBIG and is reported. `who` ("quorbel run") starts the
// messages.
void installTerminationHandlers(const char* who);

// The first terminating signal the process received, or 0.
int terminationSignal();
// "SIGTERM", or "signal N".
std::string signalName(int signal);
// 128 + the signal, as a shell reports a process the signal ended.
inline int statusForSignal(int signal) {
	return 128 + signal;
}

// A file the process is writing under a temporary name until it is done.
// `keep` files (a log) are moved to `place` however the process ends; the
// others are removed. `shown` names the output as the user gave it. Returns
// a slot for forgetTemporary, or -1 when the table is full (the file then
// still carries the process id, for the next run to find).
int rememberTemporary(const std::string& temporary, const std::string& place, const std::string& shown, bool keep);
// The temporary was moved into place or removed by its owner.
void forgetTemporary(int slot);

// What ending now would do to the temporaries, in words: "removed the
// unfinished a.wav and l.csv; kept the log run.log". Empty when there are
// none.
std::string temporariesReport();

// Where the ending's message goes: standard error, unless a tool that
// catches its own standard error (the live window's strip) names the
// terminal's descriptor here. -1 goes back to standard error.
void sendEndingMessagesTo(int fd);

// Ends the process at once: each temporary removed or moved into place,
// "<who>: <message>; <what was removed and kept>" on standard error, exit
// with `status`. Safe in a signal handler and from any thread; stdio
// buffers are flushed only when no other thread holds them.
[[noreturn]] void endProcessNow(int status, const char* message);

} // namespace quorbel
