#pragma once
// Csound never returns from an orchestra that loops for ever (an i-time
// `while 1 == 1 do od`, the same at k-rate or in the header, a note that
// schedules itself again at once), and nothing can stop it safely from
// another thread in the middle of a control period. So the tools run every
// compile, init pass and control period as a step watched from a thread of
// the watchdog's own: a step that makes no progress for longer than the limit
// (--timeout) is a hang, and what happens then is the step's policy.
//
// - END_PROCESS, for a step on the thread that does the tool's work: the
//   process ends, its temporaries removed (termination.hpp), with a message
//   that says what Csound was doing, exit status 2 (or what the installed
//   reporter says, see CsoundHangReport).
// - ABANDON, for work a tool can do without (a reload in the live window):
//   the work runs on a thread of its own, the caller learns of the hang and
//   goes on, and the thread is left to Csound until the process ends.
// - NOTIFY, for a thread the tool cannot replace (the live window's audio):
//   the hang is noted, for the tool to show, and the thread stays stuck.
//
// The watchdog is a thread rather than a child process: the module that is
// compiled is the one that plays, in this process, and a child per compile
// would double every start; a fork of a process with audio and window
// threads cannot safely run Csound at all.
#include <csound/csound.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace quorbel {

// The longest a step may go without progress: a few seconds, far beyond
// any control period and any compile an instrument needs.
const double kDefaultCsoundTimeLimit = 5.0;
// --timeout SECONDS; 0 turns the watchdog off.
void setCsoundTimeLimit(double seconds);
double csoundTimeLimit();

// What Csound was doing when a step ran out of time.
struct CsoundHang {
	std::string step;           // the step's own words: "compiling Echo.csd"
	bool initialising = false;  // in an init pass, the orchestra header's or a note's
	bool performing = false;    // in a control period's performance
	std::string instrument;     // "1", "Bass", "0" for the orchestra's header; empty when unknown
	int line = 0;               // the line Csound counts for the opcode it was in, 0 when unknown
	double seconds = 0;         // how long the step went without progress
	// "Csound has not returned for 5 s while initialising instr 1 (near line
	// 12), as the tool was compiling Echo.csd"
	std::string describe() const;
	// What usually makes Csound do that, in a sentence.
	std::string likelyCause() const;
};

class CsoundStep {
public:
	enum Policy { END_PROCESS, ABANDON, NOTIFY };
	// Watched from now on; `what` says what the tool is doing, in words.
	explicit CsoundStep(const std::string& what, Policy policy = END_PROCESS);
	~CsoundStep();
	CsoundStep(const CsoundStep&) = delete;
	CsoundStep& operator=(const CsoundStep&) = delete;

	// The engine the step runs, once there is one, so that a hang can say
	// what it was doing. An engine that speaks through the tools' message
	// callback on this thread is attached by it, the last one heard.
	void attach(CSOUND* csound);
	// The step goes on as another: new words, the clock started afresh.
	void rename(const std::string& what);
	// Progress: the clock starts afresh. Cheap enough for every sample.
	void beat() { beats.store(beats.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed); }
	// A NOTIFY step is watched only while busy (the audio thread between
	// blocks waits for the card, which is no hang). Lock-free.
	void setBusy(bool busy);
	// For NOTIFY: whether it hung, and how.
	bool hung(CsoundHang& hang) const;

	// The tools' message callback: an engine speaking on a thread becomes
	// the engine of that thread's step.
	static void heardFrom(CSOUND* csound);

	struct State;
	struct Outcome;

private:
	// An ABANDON step whose hang `outcome` hears of.
	CsoundStep(const std::string& what, const std::shared_ptr<Outcome>& outcome);
	void watch();
	friend bool runOrAbandon(const std::string&, const std::function<void(CsoundStep&)>&, CsoundHang&);
	std::atomic<uint64_t> beats{0};
	std::shared_ptr<State> state;
};

// How the process ends when an END_PROCESS step hangs: the message to print
// after the tool's name (empty: none) and the exit status. The default says
// what Csound was doing and that nothing was written, status 2; a check
// installs its own to end with its report. Scoped.
class CsoundHangReport {
public:
	using Reporter = std::function<void(const CsoundHang& hang, std::string& message, int& status)>;
	explicit CsoundHangReport(Reporter reporter);
	~CsoundHangReport();

private:
	Reporter previous;
};

// The instrument file the messages name, as the user named it.
void setCsoundHangFile(const std::string& shownFile);
// Csound and the module read the whole instrument while compiling, at a few
// megabytes a second: each step's limit grows by a second per megabyte of
// it, so that a file far larger than any instrument is read, not taken for
// a hang (an instrument of a few kilobytes adds nothing that shows).
void setCsoundInstrumentSize(uintmax_t bytes);

// Runs `work` on a thread of its own under an ABANDON step made for it, and
// waits. True when it finished; false when it hung, with `hang` saying how:
// the thread is then left to Csound, and `work` must own what it uses.
bool runOrAbandon(const std::string& what, const std::function<void(CsoundStep&)>& work, CsoundHang& hang);
// Whether work was left to a stuck thread: the process must then end
// without unloading the plug-in it runs in (HostSession knows).
bool workWasAbandoned();

// Reads, from another thread, what a Csound engine is doing: the instrument
// and line of the init pass or performance it is in. Fills what it can.
void describeCsound(CSOUND* csound, CsoundHang& hang);

} // namespace quorbel
