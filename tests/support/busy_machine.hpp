#pragma once
// Every processor kept busy by a spinning thread while one lives: a loaded
// machine, for the timing the live window must keep under load.
#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace qtest {

class BusyMachine {
public:
	BusyMachine() : count(std::max(2u, std::thread::hardware_concurrency())) {
		for (unsigned i = 0; i < count; i++) {
			loops.emplace_back([this]() {
				volatile unsigned long x = 0;
				while (busy.load(std::memory_order_relaxed))
					x = x + 1;
			});
		}
	}
	~BusyMachine() { stop(); }
	BusyMachine(const BusyMachine&) = delete;
	BusyMachine& operator=(const BusyMachine&) = delete;

	void stop() {
		busy.store(false);
		for (std::thread& t : loops)
			t.join();
		loops.clear();
	}
	unsigned threads() const { return count; }

private:
	const unsigned count;
	std::atomic<bool> busy{true};
	std::vector<std::thread> loops;
};

} // namespace qtest
