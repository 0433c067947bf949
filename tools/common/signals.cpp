/*
 * Turns the text of a signal option into an object that fills blocks of samples, and holds the
 * number parsing such options need. parseSignal cuts the text at its first colon, and the word
 * before it picks the kind; constant and periodic signals are computed from their arguments, while
 * a recording is opened, checked against the run and then read in pieces. A refusal comes back as
 * null or false, with the reason in `error` where the function has one.
 */
#include "signals.hpp"

#include <system.hpp>

#include <sndfile.h>
#include <unistd.h>

#include <algorithm>
#include <cfloat>
#include <cctype>
#include <cmath>
#include <cstdlib>

namespace quorbel {

// Walks the text once with `i`, which must end exactly at its end. Digits on both sides of the
// point count together, so "5." and ".5" pass while "." and "-" fail; "1e" fails because an
// exponent needs a digit of its own.
bool isDecimalNumber(const std::string& text) {
	size_t i = 0;
	if (i < text.size() && (text[i] == '+' || text[i] == '-'))
		i++;
	size_t digits = 0;
	while (i < text.size() && std::isdigit((unsigned char)text[i]))
		i++, digits++;
	if (i < text.size() && text[i] == '.') {
		i++;
		while (i < text.size() && std::isdigit((unsigned char)text[i]))
			i++, digits++;
	}
	if (digits == 0)
		return false;
	if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
		i++;
		if (i < text.size() && (text[i] == '+' || text[i] == '-'))
			i++;
		size_t exponent = 0;
		while (i < text.size() && std::isdigit((unsigned char)text[i]))
			i++, exponent++;
		if (exponent == 0)
			return false;
	}
	return i == text.size();
}

bool parseNumber(const std::string& text, double& value) {
	// strtod would take "0x10", "inf" and leading blanks as well.
	if (!isDecimalNumber(text))
		return false;
	char* end = nullptr;
	// The grammar puts no bound on size: "1e999" passes it, but strtod returns infinity, which the
	// last test refuses. `value` is written even when the answer is false.
	value = std::strtod(text.c_str(), &end);
	return end && *end == '\0' && std::isfinite(value);
}

bool parseFloat(const std::string& text, float& value) {
	double v;
	// Compared while still a double: 1e39 is finite here but beyond FLT_MAX, and has no finite
	// float to become.
	if (!parseNumber(text, v) || std::fabs(v) > FLT_MAX)
		return false;
	value = (float)v;
	return true;
}

bool parseId(const std::string& text, int& id) {
	double v;
	// An empty text passes the digit search, as it holds no wrong character; parseNumber is what
	// refuses it. The limit of 1e9 keeps the cast within int.
	if (text.find_first_not_of("0123456789") != std::string::npos || !parseNumber(text, v) || v > 1e9)
		return false;
	id = (int)v;
	return true;
}

bool splitAssignment(const std::string& text, std::string& target, std::string& rest, std::string& error) {
	// The first "=" divides, so "a=b=c" gives "a" and "b=c". "=x" is refused, while "a=" is
	// accepted with an empty rest.
	std::string::size_type eq = text.find('=');
	if (eq == std::string::npos || eq == 0) {
		error = "\"" + text + "\" is not ID=VALUE";
		return false;
	}
	target = text.substr(0, eq);
	rest = text.substr(eq + 1);
	return true;
}

namespace {

class ConstantSignal : public Signal {
public:
	explicit ConstantSignal(float v) : v(v) {}
	void fill(long, float* out, long n) override {
		for (long i = 0; i < n; i++)
			out[i] = v;
	}

private:
	float v;
};

class PeriodicSignal : public Signal {
public:
	PeriodicSignal(bool square, double hz, double amp, double rate) : square(square), hz(hz), amp(amp), rate(rate) {}
	void fill(long frame, float* out, long n) override {
		for (long i = 0; i < n; i++) {
			// The phase from the frame number, not an accumulator, so long
			// runs do not drift.
			const double cycles = hz * (double)(frame + i) / rate;
			// Dropping the whole cycles leaves a phase from 0 up to but not including 1. At 1000
			// Hz and a rate of 48000, frame 60 is 1.25 cycles, phase 0.25: the sine is at its peak
			// and the square at +amp.
			const double phase = cycles - std::floor(cycles);
			out[i] = square ? (float)(phase < 0.5 ? amp : -amp) : (float)(amp * std::sin(2.0 * M_PI * phase));
		}
	}

private:
	bool square;
	double hz, amp, rate;
};

// Reads the file block by block as the run asks for it, so a long recording
// costs one block of memory whatever the run's length.
class WavSignal : public Signal {
public:
	// Takes over both the open file and its descriptor; the destructor closes the two.
	WavSignal(SNDFILE* file, int fd, int channels, int channel, float scale)
		: file(file), fd(fd), channels(channels), channel(channel), scale(scale) {}
	~WavSignal() override {
		// sf_close comes first because the library works on the descriptor, which it was told to
		// leave open.
		sf_close(file);
		close(fd);
	}
	void fill(long frame, float* out, long n) override {
		// Blocks asked for in order match `position` and cost no seek. Once `ended` is set there
		// is no further seek or read, and later blocks are silence.
		if (frame != position && !ended) {
			ended = sf_seek(file, frame, SEEK_SET) < 0;
			position = frame;
		}
		long done = 0;
		while (done < n && !ended) {
			const long want = std::min(n - done, kBlock);
			block.resize((size_t)want * channels);
			const sf_count_t got = sf_readf_float(file, block.data(), want);
			// Channels are interleaved: in a stereo file, channel 1 of frame 3 is at 3 * 2 + 1 =
			// 7.
			for (sf_count_t i = 0; i < got; i++)
				out[done + i] = block[(size_t)i * channels + channel] * scale;
			done += (long)got;
			// A short read means the end of the file or a failed read; either way the rest of the
			// block is zeros.
			ended = got < want;
		}
		for (long i = done; i < n; i++)
			out[i] = 0.f;
		// Advances by the whole block even past the file's end, so it stays in step with the run.
		position = frame + n;
	}

private:
	static constexpr long kBlock = 4096;
	SNDFILE* file;
	int fd;
	int channels, channel;
	float scale;
	long position = 0;
	bool ended = false;
	std::vector<float> block;
};

// Returns at least one part, even for an empty text, which is why parseSignal may read parts[0]
// unchecked. "440:" gives "440" and an empty part.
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

// wav:FILE[:CHANNEL]. The file name may itself hold colons; a channel is a
// trailing ":N" only.
void splitWav(const std::string& rest, std::string& file, int& channel) {
	file = rest;
	channel = 0;
	std::string::size_type last = rest.rfind(':');
	if (last != std::string::npos) {
		double ch;
		// Anything but a whole number below 1024 stays in the file name: "a:b.wav" is a file on
		// channel 0, "in.wav:1" is channel 1 of in.wav.
		if (parseNumber(rest.substr(last + 1), ch) && ch >= 0 && ch == std::floor(ch) && ch < 1024) {
			channel = (int)ch;
			file = rest.substr(0, last);
		}
	}
}

std::unique_ptr<Signal> openWav(const std::string& spec, const std::string& rest, double rate, bool volts,
	std::string& error) {
	std::string file;
	int channel;
	splitWav(rest, file, channel);
	if (file.empty()) {
		error = "\"" + spec + "\": wav needs a file, as in wav:in.wav:0";
		return nullptr;
	}
	std::string why;
	const int fd = rack::system::openRegularFd(file, &why);
	if (fd < 0) {
		error = file + ": " + why;
		return nullptr;
	}
	SF_INFO info = {};
	// SF_FALSE leaves the descriptor ours to close, also when opening fails.
	SNDFILE* sf = sf_open_fd(fd, SFM_READ, &info, SF_FALSE);
	if (!sf) {
		error = file + ": " + sf_strerror(nullptr);
		close(fd);
		return nullptr;
	}
	// From here the signal owns file and descriptor, so the refusals below release both by
	// returning. Without `volts` a sample of 0.5 becomes 5 V.
	std::unique_ptr<WavSignal> signal(new WavSignal(sf, fd, info.channels, channel, volts ? 1.f : 10.f));
	// Frames are handed out one for each sample of the run with no resampling, so another rate
	// would change pitch and speed.
	if (info.samplerate != (int)std::lround(rate)) {
		error = file + ": recorded at " + std::to_string(info.samplerate) + " Hz, but the run is at " +
			std::to_string((long)std::lround(rate)) + " Hz; convert it or pass --rate " +
			std::to_string(info.samplerate);
		return nullptr;
	}
	if (channel >= info.channels) {
		error = file + ": has " + std::to_string(info.channels) + " channel(s), no channel " + std::to_string(channel);
		return nullptr;
	}
	return std::unique_ptr<Signal>(signal.release());
}

} // namespace

std::string signalFile(const std::string& spec) {
	if (spec.compare(0, 4, "wav:") != 0)
		return "";
	std::string file;
	int channel;
	// The same split as openWav uses, so both agree on where the name ends.
	splitWav(spec.substr(4), file, channel);
	return file;
}

std::unique_ptr<Signal> parseSignal(const std::string& spec, double rate, bool volts, std::string& error) {
	std::string::size_type colon = spec.find(':');
	const std::string kind = spec.substr(0, colon);
	const std::string rest = colon == std::string::npos ? "" : spec.substr(colon + 1);

	if (kind == "const") {
		float v;
		if (!parseFloat(rest, v)) {
			error = "\"" + spec + "\": const needs a voltage, as in const:1.5";
			return nullptr;
		}
		return std::unique_ptr<Signal>(new ConstantSignal(v));
	}
	if (kind == "sine" || kind == "square") {
		std::vector<std::string> parts = splitColons(rest);
		double hz;
		float amp = 5.f;
		// The amplitude stays 5 when left out, but "sine:440:" is refused, since its second part
		// is there and empty.
		if (parts.size() > 2 || !parseNumber(parts[0], hz) || hz < 0 ||
			(parts.size() == 2 && !parseFloat(parts[1], amp))) {
			error = "\"" + spec + "\": " + kind + " needs HZ[:AMP], as in " + kind + ":440:5";
			return nullptr;
		}
		return std::unique_ptr<Signal>(new PeriodicSignal(kind == "square", hz, amp, rate));
	}
	if (kind == "wav")
		return openWav(spec, rest, rate, volts, error);
	error = "\"" + spec + "\": unknown signal; use const:V, sine:HZ[:AMP], square:HZ[:AMP] or wav:FILE[:CHANNEL]";
	return nullptr;
}

} // namespace quorbel
