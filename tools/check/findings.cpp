/*
 * Checks push findings into a list; sort() puts it in reading order, and findingLine() and
 * findingCounts() turn it into text without changing it.
 */
#include "findings.hpp"

#include <algorithm>

namespace quorbel {

Finding makeFinding(Severity severity, const std::string& code, int line, int column, const std::string& message) {
	Finding f;
	f.severity = severity;
	f.code = code;
	f.line = line;
	f.column = line > 0 ? std::max(column, 1) : 0;
	f.message = message;
	return f;
}

const char* severityName(Severity severity) {
	switch (severity) {
		case Severity::error: return "error";
		case Severity::warning: return "warning";
		case Severity::note: return "note";
	}
	// Reached only by a value outside the enum, which prints as a note.
	return "note";
}

int Findings::count(Severity severity) const {
	int n = 0;
	for (const Finding& f : list)
		n += f.severity == severity;
	return n;
}

void Findings::sort() {
	std::stable_sort(list.begin(), list.end(), [](const Finding& a, const Finding& b) {
		if (a.file.empty() != b.file.empty())
			return a.file.empty();
		if (a.file != b.file)
			return a.file < b.file;
		if (a.line != b.line)
			return a.line < b.line;
		return a.column < b.column;
	});
}

std::string findingLine(const Findings& findings, const Finding& f) {
	std::string place = f.file.empty() ? findings.file : f.file;
	if (f.line > 0) {
		place += ":" + std::to_string(f.line);
		if (f.column > 0)
			place += ":" + std::to_string(f.column);
	}
	return place + ": " + severityName(f.severity) + ": " + f.message + " [" + f.code + "]";
}

std::string findingCounts(const Findings& findings) {
	auto counted = [](int n, const char* one, const char* many) {
		return std::to_string(n) + " " + (n == 1 ? one : many);
	};
	return counted(findings.count(Severity::error), "error", "errors") + ", " +
		counted(findings.count(Severity::warning), "warning", "warnings") + ", " +
		counted(findings.count(Severity::note), "note", "notes");
}

} // namespace quorbel
