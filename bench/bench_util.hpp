#pragma once
// Small timing helpers: every figure is reported against a baseline timed in
// the same run, so machines of different speed give comparable numbers.
#include <algorithm>
#include <chrono>
#include <functional>
#include <vector>

namespace qbench {

// Median wall time of `runs` calls, in seconds.
inline double medianSeconds(int runs, const std::function<void()>& f) {
	std::vector<double> t;
	for (int i = 0; i < runs; i++) {
		auto a = std::chrono::steady_clock::now();
		f();
		auto b = std::chrono::steady_clock::now();
		t.push_back(std::chrono::duration<double>(b - a).count());
	}
	std::sort(t.begin(), t.end());
	return t[t.size() / 2];
}

} // namespace qbench
