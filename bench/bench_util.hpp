#pragma once
// Small timing helpers: every figure is reported against a baseline timed in
// the same run, so machines of different speed give comparable numbers.
#include <algorithm>
#include <chrono>
#include <functional>
#include <vector>

namespace qbench {

inline double median(std::vector<double> v) {
	std::sort(v.begin(), v.end());
	return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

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

// Median wall times of several functions timed in turn, round after round,
// so that drift in the machine's speed reaches all of them alike.
inline std::vector<double> interleavedMedians(int rounds, const std::vector<std::function<void()>>& fs) {
	std::vector<std::vector<double>> t(fs.size());
	for (int r = 0; r < rounds; r++) {
		for (size_t i = 0; i < fs.size(); i++) {
			auto a = std::chrono::steady_clock::now();
			fs[i]();
			auto b = std::chrono::steady_clock::now();
			t[i].push_back(std::chrono::duration<double>(b - a).count());
		}
	}
	std::vector<double> medians;
	for (auto& v : t) {
		std::sort(v.begin(), v.end());
		medians.push_back(v[v.size() / 2]);
	}
	return medians;
}

} // namespace qbench
