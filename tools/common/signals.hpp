#pragma once
// The CV sources a run can plug into the module's inputs.
#include <memory>
#include <string>
#include <vector>

namespace quorbel {

class Signal {
public:
	virtual ~Signal() {}
	// The voltages of `n` samples from sample `frame` on. A run asks for its
	// samples in order, block after block.
	virtual void fill(long frame, float* out, long n) = 0;
};

// Parses const:V, sine:HZ[:AMP], square:HZ[:AMP] or wav:FILE[:CHANNEL] for a
// run at `rate`. A wav file must be at `rate`; its samples are volts / 10
// unless `volts`. It is read as the run goes, never whole.
std::unique_ptr<Signal> parseSignal(const std::string& spec, double rate, bool volts, std::string& error);

// The file a wav: signal reads, or empty for the others.
std::string signalFile(const std::string& spec);

// Splits "TARGET=REST": the target is an id or a channel name.
bool splitAssignment(const std::string& text, std::string& target, std::string& rest, std::string& error);

// A whole number from 0, as ids are written.
bool parseId(const std::string& text, int& id);

// A number as a user writes one in decimal: digits with an optional sign,
// point and exponent; no hexadecimal, "inf", "nan" or blanks.
bool isDecimalNumber(const std::string& text);
// Parses a number the way the user wrote it: the whole text must be one in
// decimal, and finite.
bool parseNumber(const std::string& text, double& value);
// The same, for a value the run holds as a float: beyond float range it is
// refused rather than turned into infinity.
bool parseFloat(const std::string& text, float& value);

} // namespace quorbel
