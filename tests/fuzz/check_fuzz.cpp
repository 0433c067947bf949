// The instrument check's description half over arbitrary bytes: it must
// read the records the module's reader makes, and every finding must point
// at a place in the text that exists, with a code it documents.
#include "check/description_check.hpp"

#include "QuorbelParser.hpp"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

void require(bool condition, const char* what) {
	if (!condition) {
		std::fprintf(stderr, "instrument check: %s\n", what);
		std::abort();
	}
}

const std::set<std::string>& descriptionCodes() {
	static const std::set<std::string> codes = {"unknown-keyword", "inexact-keyword", "indented-line",
		"unknown-identifier", "identifier-without-blank", "duplicate-identifier", "unclosed-value", "unquoted-text",
		"bad-number", "value-out-of-range", "empty-range", "no-channel", "outside-panel", "overlap", "panel-width",
		"missing-file", "too-many-parameters", "bypass-route", "section-end", "byte-order-mark", "line-ends"};
	return codes;
}

// The lines as the reader counts them: a line feed ends one, and so does a
// carriage return that does not close it.
std::vector<std::string> linesOf(const std::string& text) {
	std::vector<std::string> lines;
	std::istringstream in(text);
	for (std::string l; std::getline(in, l);) {
		for (size_t cr = l.find('\r'); cr != std::string::npos && cr + 1 < l.size(); cr = l.find('\r')) {
			lines.push_back(l.substr(0, cr));
			l.erase(0, cr + 1);
		}
		lines.push_back(l);
	}
	return lines;
}

bool sameRoutes(const std::vector<QuorbelBypassRoute>& a, const std::vector<QuorbelBypassRoute>& b) {
	if (a.size() != b.size())
		return false;
	for (size_t i = 0; i < a.size(); i++)
		if (a[i].input != b[i].input || a[i].output != b[i].output)
			return false;
	return true;
}

bool sameRecord(const QuorbelControl& a, const QuorbelControl& b) {
	return a.type == b.type && a.channel == b.channel && a.bounds == b.bounds && a.width == b.width &&
		a.height == b.height && a.value == b.value && a.textItems == b.textItems && a.file == b.file &&
		a.caption == b.caption && a.corners == b.corners && sameRoutes(a.bypassRoutes, b.bypassRoutes) &&
		// Compared as bits: a NaN would never equal itself.
		std::memcmp(a.range.data(), b.range.data(), a.range.size() * sizeof(float)) == 0;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
	// The module's reader reports malformed identifiers on stdout when it
	// reads without an observer, as the comparison below does.
	if (!std::freopen("/dev/null", "w", stdout))
		return 0;
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	const std::string text(reinterpret_cast<const char*>(data), size);
	const quorbel::DescriptionReport report = quorbel::checkDescription(text);

	std::istringstream in(text);
	const std::vector<QuorbelControl> module = QuorbelParser::readControls(in, "fuzz.csd");
	require(report.controls.size() == module.size(), "the check reads as many controls as the module");
	for (size_t i = 0; i < module.size(); i++)
		require(sameRecord(report.controls[i], module[i]), "the check reads the module's records");
	require(report.sources.size() == module.size(), "each control has its source line");

	const std::vector<std::string> lines = linesOf(text);
	int previousLine = 0, previousColumn = 0;
	for (const quorbel::Finding& f : report.findings) {
		require(descriptionCodes().count(f.code) == 1, "a finding's code is one the check documents");
		require(!f.message.empty(), "a finding says what it found");
		require(f.line >= 1 && f.line <= (int)lines.size(), "a finding's line is a line of the text");
		const std::string& line = lines[(size_t)f.line - 1];
		require(f.column >= 1 && f.column <= (int)line.size() + 1, "a finding's column lies in its line");
		require(f.control >= -1 && f.control < (int)module.size(), "a finding names a control that exists");
		if (f.control >= 0)
			require(report.sources[(size_t)f.control].line == f.line, "a finding about a control is on its line");
		require(f.line > previousLine || (f.line == previousLine && f.column >= previousColumn),
			"findings come in file order");
		previousLine = f.line;
		previousColumn = f.column;
	}
	return 0;
}
