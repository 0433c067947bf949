#pragma once
// Figures read off a recorded signal, the way a listener would judge it.
#include <cstddef>
#include <vector>

namespace qtest {

// Frequency from the rising zero crossings between frames `from` and `to` of
// one channel of interleaved samples; 0 when fewer than two crossings.
inline double risingCrossingFrequency(const std::vector<float>& samples, int channels, int channel, size_t from,
	size_t to, double rate) {
	std::vector<double> crossings;
	for (size_t i = from + 1; i < to; i++) {
		const float a = samples[(i - 1) * channels + channel], b = samples[i * channels + channel];
		if (a < 0 && b >= 0)
			crossings.push_back((double)(i - 1) + a / (a - b));
	}
	if (crossings.size() < 2)
		return 0;
	return (double)(crossings.size() - 1) * rate / (crossings.back() - crossings.front());
}

} // namespace qtest
