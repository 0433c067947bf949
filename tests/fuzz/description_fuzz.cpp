// The description reader over arbitrary bytes: every record it makes, then
// the value helpers on each line and the counting queries on the records.
#include "QuorbelParser.hpp"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace {

void require(bool condition, const char* what) {
	if (!condition) {
		std::fprintf(stderr, "description reader: %s\n", what);
		std::abort();
	}
}

bool isFiniteColour(const NVGcolor& c) {
	for (float v : c.rgba) {
		if (!(v >= 0.f && v <= 1.f))
			return false;
	}
	return true;
}

void checkRecord(const QuorbelControl& c) {
	require(c.bounds.size() == 4, "bounds has four numbers");
	require(c.range.size() == 5, "range has five numbers");
	for (float r : c.range)
		require(std::isfinite(r), "range values are finite");
	require(std::isfinite(c.value), "value is finite");
	for (const NVGcolor* colour : {&c.colour, &c.trackerColour, &c.outlineColour, &c.fontColour, &c.textColour,
			 &c.colour0, &c.colour1})
		require(isFiniteColour(*colour), "colour components lie in 0..1");
	require(!c.type.empty() && c.type.find(' ') == std::string::npos, "the type is the line's first word");
}

// The helpers the widgets call on a line's pieces, fed every line as it is.
void exerciseHelpers(const std::string& line) {
	static const char* const identifiers[] = {"caption(", " text(", " channel(", " file(", " bounds(", " size(",
		" range(", " value(", " corners(", ""};
	for (const char* id : identifiers) {
		const std::string v = QuorbelParser::getParameter(line, id);
		require(v.find('"') == std::string::npos && v.find(')') == std::string::npos,
			"a parameter has neither quotes nor the closing parenthesis");
		QuorbelParser::trim(v, " \t");
		const double d = QuorbelParser::decimalReading(v);
		require(std::isfinite(d), "decimal readings are finite");
		QuorbelParser::saturatingInt(d);
		QuorbelParser::saturatingFloat(d);
		QuorbelParser::integerReading(v);
		int strict = 0;
		QuorbelParser::strictIntegerReading(v, strict);
	}
	const int* colour = QuorbelParser::getColourFromText(" colour", line);
	require(colour != NULL, "a colour reading gives its components");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
	// The reader reports malformed identifiers on stdout; libFuzzer's own
	// reports go to stderr and stay visible.
	if (!std::freopen("/dev/null", "w", stdout))
		return 0;
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	const std::string text(reinterpret_cast<const char*>(data), size);
	std::istringstream in(text);
	const std::vector<QuorbelControl> controls = QuorbelParser::readControls(in, "fuzz.csd");

	size_t uncounted = 0;
	for (const QuorbelControl& c : controls) {
		checkRecord(c);
		if (c.type == "form" || c.type == "groupbox" || c.type == "cvinput" || c.type == "cvoutput")
			uncounted++;
	}
	const int channels = QuorbelParser::getNumberOfControlChannels(controls);
	require(channels >= 0 && static_cast<size_t>(channels) + uncounted == controls.size(),
		"the channel count leaves out exactly forms, group boxes and ports");
	// The module's queries: its jacks in the order of the description.
	for (const char* type : {"cvinput", "cvoutput"}) {
		size_t expected = 0;
		for (const QuorbelControl& c : controls)
			expected += c.type == type;
		const std::vector<QuorbelControl> ports = QuorbelParser::getAudioChannels(controls, type);
		require(ports.size() == expected, "a type query returns every control of the type");
		for (const QuorbelControl& c : ports)
			require(c.type == type, "a type query returns only that type");
	}

	std::istringstream lines(text);
	std::string line;
	while (std::getline(lines, line))
		exerciseHelpers(line);
	return 0;
}
