#pragma once
// Figures read off a recorded signal, the way a listener would judge it.
#include <cmath>
#include <complex>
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

// The magnitude at `hz` of a Hann-windowed DFT of samples `from` to `to`,
// sample i being `at(i)`.
template <class At>
double magnitudeAt(const At& at, size_t from, size_t to, double rate, double hz) {
	const double pi = 3.14159265358979323846;
	std::complex<double> sum = 0;
	const double n = (double)(to - from);
	for (size_t i = from; i < to; i++) {
		const double w = 0.5 - 0.5 * std::cos(2 * pi * (double)(i - from) / n);
		sum += w * (double)at(i) * std::polar(1.0, -2 * pi * hz * (double)i / rate);
	}
	return std::abs(sum) / n;
}

// The strongest frequency within 3 % of `near`, to a hundredth of a hertz:
// one voice's pitch among others a few semitones away.
template <class At>
double peakNear(const At& at, size_t from, size_t to, double rate, double near) {
	double best = 0, bestMagnitude = -1;
	for (double hz = near * 0.97; hz <= near * 1.03; hz += 0.25) {
		const double m = magnitudeAt(at, from, to, rate, hz);
		if (m > bestMagnitude) {
			bestMagnitude = m;
			best = hz;
		}
	}
	for (double hz = best - 0.25; hz <= best + 0.25; hz += 0.01) {
		const double m = magnitudeAt(at, from, to, rate, hz);
		if (m > bestMagnitude) {
			bestMagnitude = m;
			best = hz;
		}
	}
	return best;
}

} // namespace qtest
