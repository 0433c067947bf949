#pragma once
// The CV sources a run can plug into the module's inputs.
#include <memory>
#include <string>
#include <vector>

namespace quorbel {

class Signal {
public:
	virtual ~Signal() {}
	// The voltage at sample `frame` of a run at `rate` samples per second.
	virtual float voltage(long frame, double rate) = 0;
};

// Parses const:V, sine:HZ[:AMP], square:HZ[:AMP] or wav:FILE[:CHANNEL].
// A wav file must be at `rate`; its samples are volts / 10 unless `volts`.
std::unique_ptr<Signal> parseSignal(const std::string& spec, double rate, bool volts, std::string& error);

// Splits "ID=REST" into a non-negative id and the rest.
bool splitAssignment(const std::string& text, int& id, std::string& rest, std::string& error);

// Parses a number the way the user wrote it: the whole text must be one.
bool parseNumber(const std::string& text, double& value);

} // namespace quorbel
