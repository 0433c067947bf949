/*
 * Turns the text of an --in option into a source of voltages. splitAssignment() separates the
 * input id from the signal's description, and parseSignal() picks a Signal class by the word
 * before the first colon. The caller then asks voltage() for one frame at a time. Mistakes are
 * found while parsing, WAV files included, since these are read whole into memory; voltage()
 * itself reports no errors.
 */
#include "signals.hpp"

#include <sndfile.h>

#include <cmath>
#include <cstdlib>

namespace quorbel {

// The whole text has to be a number: "1.5" passes, while "1.5V" stops at the V and fails. A number
// too large becomes infinite and is refused. value may be overwritten even when the result is
// false.
bool parseNumber(const std::string& text, double& value) {
	if (text.empty())
		return false;
	char* end = nullptr;
	value = std::strtod(text.c_str(), &end);
	return end && *end == '\0' && std::isfinite(value);
}

bool splitAssignment(const std::string& text, int& id, std::string& rest, std::string& error) {
	// Splits at the first equals sign, so "0=wav:a=b.wav" gives id 0 and keeps "wav:a=b.wav"
	// whole.
	std::string::size_type eq = text.find('=');
	if (eq == std::string::npos || eq == 0) {
		error = "\"" + text + "\" is not ID=VALUE";
		return false;
	}
	double v;
	const std::string idText = text.substr(0, eq);
	// The upper bound keeps the cast to int in range. Whole numbers in other spellings pass, such
	// as "2.0" or "1e2".
	if (!parseNumber(idText, v) || v < 0 || v != std::floor(v) || v > 1e9) {
		error = "\"" + idText + "\" is not an id (a whole number from 0)";
		return false;
	}
	id = (int)v;
	rest = text.substr(eq + 1);
	return true;
}

namespace {

class ConstantSignal : public Signal {
public:
	explicit ConstantSignal(float v) : v(v) {}
	float voltage(long, double) override { return v; }

private:
	float v;
};

class PeriodicSignal : public Signal {
public:
	PeriodicSignal(bool square, double hz, double amp) : square(square), hz(hz), amp(amp) {}
	float voltage(long frame, double rate) override {
		// The phase from the frame number, not an accumulator, so long runs
		// do not drift.
		double cycles = hz * (double)frame / rate;
		// The fraction of the current cycle, from 0 up to 1. At 440 Hz and a rate of 44100, frame
		// 150 is 1.497 cycles in, so the phase is 0.497 and a square wave is still at +amp.
		double phase = cycles - std::floor(cycles);
		if (square)
			return (float)(phase < 0.5 ? amp : -amp);
		return (float)(amp * std::sin(2.0 * M_PI * phase));
	}

private:
	bool square;
	double hz, amp;
};

class WavSignal : public Signal {
public:
	std::vector<float> samples;
	float voltage(long frame, double) override {
		// Past the end of the recording the input stays at 0 V; the file does not loop.
		return frame >= 0 && (size_t)frame < samples.size() ? samples[frame] : 0.f;
	}
};

// Returns at least one part, even for empty text, so parseSignal() can read parts[0] unchecked.
// "440:" gives "440" and "", and the empty part then fails as a number.
std::vector<std::string> splitColons(const std::string& s) {
	std::vector<std::string> parts;
	std::string::size_type start = 0;
	for (;;) {
		std::string::size_type c = s.find(':', start);
		parts.push_back(s.substr(start, c == std::string::npos ? std::string::npos : c - start));
		if (c == std::string::npos)
			break;
		start = c + 1;
	}
	return parts;
}

} // namespace

std::unique_ptr<Signal> parseSignal(const std::string& spec, double rate, bool volts, std::string& error) {
	std::string::size_type colon = spec.find(':');
	const std::string kind = spec.substr(0, colon);
	const std::string rest = colon == std::string::npos ? "" : spec.substr(colon + 1);

	if (kind == "const") {
		double v;
		if (!parseNumber(rest, v)) {
			error = "\"" + spec + "\": const needs a voltage, as in const:1.5";
			return nullptr;
		}
		return std::unique_ptr<Signal>(new ConstantSignal((float)v));
	}
	if (kind == "sine" || kind == "square") {
		std::vector<std::string> parts = splitColons(rest);
		double hz, amp = 5.0;
		if (parts.size() > 2 || !parseNumber(parts[0], hz) || hz < 0 ||
			(parts.size() == 2 && !parseNumber(parts[1], amp))) {
			error = "\"" + spec + "\": " + kind + " needs HZ[:AMP], as in " + kind + ":440:5";
			return nullptr;
		}
		return std::unique_ptr<Signal>(new PeriodicSignal(kind == "square", hz, amp));
	}
	if (kind == "wav") {
		// The file name may itself hold colons; a channel is a trailing
		// ":N" only.
		std::string file = rest;
		int channel = 0;
		std::string::size_type last = rest.rfind(':');
		if (last != std::string::npos) {
			double ch;
			// "in.wav:1" selects channel 1 of in.wav. In "take:2.wav" the tail is not a number, so
			// the whole text stays the file name and the channel is 0.
			if (parseNumber(rest.substr(last + 1), ch) && ch >= 0 && ch == std::floor(ch) && ch < 1024) {
				channel = (int)ch;
				file = rest.substr(0, last);
			}
		}
		if (file.empty()) {
			error = "\"" + spec + "\": wav needs a file, as in wav:in.wav:0";
			return nullptr;
		}
		SF_INFO info = {};
		SNDFILE* sf = sf_open(file.c_str(), SFM_READ, &info);
		if (!sf) {
			error = file + ": " + sf_strerror(nullptr);
			return nullptr;
		}
		// Samples are looked up by engine frame number without resampling, so another rate would
		// change pitch and speed.
		if (info.samplerate != (int)std::lround(rate)) {
			error = file + ": recorded at " + std::to_string(info.samplerate) + " Hz, but the run is at " +
				std::to_string((long)std::lround(rate)) + " Hz; convert it or pass --rate " +
				std::to_string(info.samplerate);
			sf_close(sf);
			return nullptr;
		}
		if (channel >= info.channels) {
			error = file + ": has " + std::to_string(info.channels) + " channel(s), no channel " +
				std::to_string(channel);
			sf_close(sf);
			return nullptr;
		}
		std::unique_ptr<WavSignal> sig(new WavSignal);
		std::vector<float> block(4096 * (size_t)info.channels);
		// The reverse of the scale used when a run writes its WAV: 1.0 is read as 10 V, or as 1 V
		// with --volts. A written file therefore plays back at its original voltages under the
		// same setting.
		const float scale = volts ? 1.f : 10.f;
		for (;;) {
			sf_count_t n = sf_readf_float(sf, block.data(), 4096);
			if (n <= 0)
				break;
			for (sf_count_t i = 0; i < n; i++)
				sig->samples.push_back(block[(size_t)i * info.channels + channel] * scale);
		}
		sf_close(sf);
		return std::unique_ptr<Signal>(sig.release());
	}
	error = "\"" + spec + "\": unknown signal; use const:V, sine:HZ[:AMP], square:HZ[:AMP] or wav:FILE[:CHANNEL]";
	return nullptr;
}

} // namespace quorbel
