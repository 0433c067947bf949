/*
 * Notices when a step of work stops making progress and acts on it. Each CsoundStep registers its
 * State with one detached thread, which wakes at short intervals, compares the step's beat counter
 * with the value it saw last and measures how long it has stood still. A stuck step is described
 * and then handled by its policy: the process ends, the hang is stored for the owner to poll, or
 * the caller waiting in runOrAbandon is woken. One mutex guards the list of steps, the reporter
 * and the shown file name, while beats, the busy flag and the engine pointer are atomics.
 */
#include "csound_watchdog.hpp"

#include "termination.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

namespace quorbel {

using Clock = std::chrono::steady_clock;

// What the caller of runOrAbandon waits on.
struct CsoundStep::Outcome {
	std::mutex mutex;
	std::condition_variable changed;
	bool done = false, hung = false;
	CsoundHang hang;
};

struct CsoundStep::State {
	std::string what;  // guarded by the watchdog's mutex
	Policy policy = END_PROCESS;
	std::atomic<CSOUND*> csound{nullptr};
	// Points into the CsoundStep itself, so the step must leave the watchdog's list before it is
	// destroyed.
	const std::atomic<uint64_t>* beats = nullptr;
	std::atomic<bool> busy{true};
	// The watchdog's own view of it.
	uint64_t seenBeats = 0;
	Clock::time_point since;
	bool reported = false;
	// NOTIFY: the hang, for the step's owner to read.
	std::atomic<bool> hung{false};
	mutable std::mutex hangMutex;
	CsoundHang hang;
	// ABANDON: the caller waiting for the work.
	std::shared_ptr<CsoundStep::Outcome> outcome;
	State* previous = nullptr;  // the step this thread ran before, nested
};

namespace {

thread_local CsoundStep::State* currentStep = nullptr;

std::atomic<double> timeLimit{kDefaultCsoundTimeLimit};
std::atomic<double> readingAllowance{0};
std::atomic<bool> abandoned{false};

// The watchdog's steps and thread. Made once and never destroyed: the
// thread outlives main, and must not meet its mutex destroyed at exit.
struct Watchdog {
	std::mutex mutex;
	std::condition_variable changed;
	std::vector<CsoundStep::State*> steps;
	CsoundHangReport::Reporter reporter;
	std::string shownFile;
	bool started = false;

	void add(CsoundStep::State* s) {
		std::lock_guard<std::mutex> lock(mutex);
		s->since = Clock::now();
		s->seenBeats = s->beats->load(std::memory_order_relaxed);
		steps.push_back(s);
		if (!started) {
			started = true;
			std::thread([this] { watch(); }).detach();
		}
		changed.notify_all();
	}

	void remove(CsoundStep::State* s) {
		std::lock_guard<std::mutex> lock(mutex);
		steps.erase(std::remove(steps.begin(), steps.end(), s), steps.end());
	}

	void watch() {
		std::unique_lock<std::mutex> lock(mutex);
		for (;;) {
			const double limit = timeLimit.load();
			// An eighth of the limit, kept between 0.01 and 0.25 s: a limit of 1 s polls every
			// 0.125 s, one of 5 s would give 0.625 and is capped at 0.25.
			const double poll = limit > 0 ? std::min(std::max(limit / 8, 0.01), 0.25) : 0.25;
			// Waiting releases the mutex, so steps can come and go meanwhile. An early wake-up
			// only means an early look.
			changed.wait_for(lock, std::chrono::duration<double>(poll));
			if (limit <= 0)
				continue;
			const Clock::time_point now = Clock::now();
			// A step that hangs leaves the list, so walk a copy.
			const std::vector<CsoundStep::State*> watched = steps;
			// The mutex stays held for the whole walk, so a step's destructor waits in remove()
			// and the pointers in the copy stay valid.
			for (CsoundStep::State* s : watched)
				look(s, now, limit + readingAllowance.load());
		}
	}

	void look(CsoundStep::State* s, Clock::time_point now, double limit) {
		const uint64_t beats = s->beats->load(std::memory_order_relaxed);
		if (!s->busy.load(std::memory_order_acquire) || beats != s->seenBeats) {
			s->seenBeats = beats;
			s->since = now;
			// A NOTIFY step that moves again withdraws its hang, and a later one is reported anew.
			if (s->policy == CsoundStep::NOTIFY && s->reported) {
				s->reported = false;
				s->hung.store(false);
			}
			return;
		}
		const double seconds = std::chrono::duration<double>(now - s->since).count();
		// Without the reported flag, a step that stays stuck would be handled again at every poll.
		if (seconds < limit || s->reported)
			return;
		CsoundHang hang;
		hang.step = s->what;
		hang.seconds = std::floor(seconds);
		describeCsound(s->csound.load(), hang);
		hung(s, hang);
	}

	void hung(CsoundStep::State* s, const CsoundHang& hang) {
		s->reported = true;
		switch (s->policy) {
			// The reporter runs with the watchdog's mutex held, so it must not make or end a
			// CsoundStep or a CsoundHangReport: that would deadlock. No break follows, as
			// endProcessNow is relied on not to return.
			case CsoundStep::END_PROCESS: {
				std::string message;
				int status = 2;
				if (reporter) {
					reporter(hang, message, status);
				}
				else {
					message = (shownFile.empty() ? "" : shownFile + ": ") + hang.describe() + ". " +
						hang.likelyCause() + "; stopped (--timeout SECONDS sets the limit)";
				}
				endProcessNow(status, message.c_str());
			}
			case CsoundStep::NOTIFY: {
				std::lock_guard<std::mutex> hangLock(s->hangMutex);
				s->hang = hang;
				s->hung.store(true);
				return;
			}
			case CsoundStep::ABANDON: {
				abandoned.store(true);
				// The State itself lives on, held by the stuck worker's CsoundStep. Should that
				// worker return after all, remove() finds nothing to erase.
				steps.erase(std::remove(steps.begin(), steps.end(), s), steps.end());
				std::lock_guard<std::mutex> outcomeLock(s->outcome->mutex);
				s->outcome->hung = true;
				s->outcome->hang = hang;
				s->outcome->changed.notify_all();
				return;
			}
		}
	}
};

Watchdog& watchdog() {
	static Watchdog* w = new Watchdog;
	return *w;
}

std::string secondsText(double seconds) {
	char text[32];
	std::snprintf(text, sizeof text, "%g s", seconds);
	return text;
}

} // namespace

void setCsoundInstrumentSize(uintmax_t bytes) {
	// One second for each 1048576 bytes: a file of 3145728 bytes adds 3 s to the limit.
	readingAllowance.store((double)bytes / (1 << 20));
}

void setCsoundTimeLimit(double seconds) {
	timeLimit.store(seconds);
}

double csoundTimeLimit() {
	return timeLimit.load();
}

std::string CsoundHang::describe() const {
	std::string doing;
	if (initialising && instrument.empty())
		doing = "initialising";
	else if (initialising)
		doing = instrument == "0" ? "initialising the orchestra's header (instr 0)" : "initialising instr " + instrument;
	else if (performing)
		doing = "performing instr " + instrument;
	std::string text = "Csound has not returned for " + secondsText(seconds);
	// With an instrument known, the step's words become an aside; with none they take its place,
	// as in "Csound has not returned for 5 s while compiling Echo.csd".
	if (!doing.empty())
		text += " while " + doing + (line > 0 ? " (near line " + std::to_string(line) + ")" : "");
	if (!step.empty())
		text += doing.empty() ? " while " + step : ", as the tool was " + step;
	return text;
}

std::string CsoundHang::likelyCause() const {
	if (initialising || performing)
		return "The orchestra seems to loop for ever (a while or until loop that never ends, or a note that starts "
			   "itself again at once)";
	return "Csound was in no instrument: it may be reading something that never ends, or a file far larger than "
		   "instruments are";
}

CsoundStep::CsoundStep(const std::string& what, Policy policy) : state(std::make_shared<State>()) {
	state->what = what;
	state->policy = policy;
	watch();
}

CsoundStep::CsoundStep(const std::string& what, const std::shared_ptr<Outcome>& outcome)
	: state(std::make_shared<State>()) {
	state->what = what;
	state->policy = ABANDON;
	state->outcome = outcome;
	watch();
}

// Runs last in both constructors: the watchdog may look at the State as soon as it is added, so
// its words, policy and outcome must be set by then.
void CsoundStep::watch() {
	state->beats = &beats;
	// A NOTIFY step watches another thread, made and ended elsewhere: it is
	// no thread's own.
	if (state->policy != NOTIFY) {
		state->previous = currentStep;
		currentStep = state.get();
	}
	watchdog().add(state.get());
}

// Removing comes first and waits for a look in progress; only then may the beat counter and the
// State go. Steps nested on a thread must end in reverse order, since each puts back the one
// before it.
CsoundStep::~CsoundStep() {
	watchdog().remove(state.get());
	if (state->policy != NOTIFY)
		currentStep = state->previous;
}

void CsoundStep::attach(CSOUND* csound) {
	state->csound.store(csound);
}

void CsoundStep::rename(const std::string& what) {
	{
		std::lock_guard<std::mutex> lock(watchdog().mutex);
		state->what = what;
	}
	beat();
}

void CsoundStep::setBusy(bool busy) {
	// The beat makes even an idle spell too short for any poll to notice restart the clock.
	beat();
	state->busy.store(busy, std::memory_order_release);
}

bool CsoundStep::hung(CsoundHang& hang) const {
	// While nothing hangs this costs one atomic load, and `hang` is left untouched. The lock keeps
	// the watchdog from rewriting the details during the copy.
	if (!state->hung.load())
		return false;
	std::lock_guard<std::mutex> lock(state->hangMutex);
	hang = state->hang;
	return true;
}

// Speaking is not progress: no beat is counted, so an orchestra that prints for ever still runs
// into the limit.
void CsoundStep::heardFrom(CSOUND* csound) {
	// The engine heard last: a compile may make an engine, read it and
	// delete it before the one that plays, and a hang must never read the
	// first one's memory.
	State* s = currentStep;
	if (s)
		s->csound.store(csound);
}

// Reports must end in reverse order of their making, as each restores the reporter it found; an
// empty one brings back the default message.
CsoundHangReport::CsoundHangReport(Reporter reporter) {
	std::lock_guard<std::mutex> lock(watchdog().mutex);
	previous = watchdog().reporter;
	watchdog().reporter = reporter;
}

CsoundHangReport::~CsoundHangReport() {
	std::lock_guard<std::mutex> lock(watchdog().mutex);
	watchdog().reporter = previous;
}

void setCsoundHangFile(const std::string& shownFile) {
	std::lock_guard<std::mutex> lock(watchdog().mutex);
	watchdog().shownFile = shownFile;
}

bool runOrAbandon(const std::string& what, const std::function<void(CsoundStep&)>& work, CsoundHang& hang) {
	auto outcome = std::make_shared<CsoundStep::Outcome>();
	// The worker holds its own copies of `what` and `work` and a share of the outcome, so it can
	// outlive this call when it is left stuck.
	std::thread worker([outcome, what, work] {
		{
			CsoundStep step(what, outcome);
			work(step);
		}
		// The step has ended by now and released the watchdog's mutex. The watchdog takes the
		// outcome's mutex while holding its own, so taking them here in the opposite order could
		// deadlock.
		std::lock_guard<std::mutex> lock(outcome->mutex);
		outcome->done = true;
		outcome->changed.notify_all();
	});
	std::unique_lock<std::mutex> lock(outcome->mutex);
	outcome->changed.wait(lock, [&] { return outcome->done || outcome->hung; });
	// Tested before the hang: work that finishes just after being given up on, but before this
	// thread wakes, still counts as finished.
	if (outcome->done) {
		lock.unlock();
		worker.join();
		return true;
	}
	hang = outcome->hang;
	worker.detach();
	return false;
}

bool workWasAbandoned() {
	// Once set, the flag is not cleared, even if a later piece of work finishes.
	return abandoned.load();
}

} // namespace quorbel
