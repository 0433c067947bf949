#include "orchestra_check.hpp"

#include "instrument_files.hpp"

#include "common/csound_messages.hpp"
#include "common/csound_watchdog.hpp"
#include "common/module_report.hpp"
#include "common/shown_names.hpp"
#include "voice_check.hpp"

#include <QuorbelRackModule.hpp>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <sstream>

namespace fs = std::filesystem;

namespace quorbel {

static_assert(kModuleParameters == QuorbelRackModule::MAX_PARAMETERS, "the check counts the module's parameters");

namespace {

// Lines as Csound counts them: a line feed, a carriage return and line
// feed, or a carriage return alone ends one.
std::vector<std::string> linesOf(const std::string& text) {
	std::vector<std::string> lines;
	std::string line;
	for (size_t i = 0; i < text.size(); i++) {
		const char c = text[i];
		if (c != '\n' && c != '\r') {
			line += c;
			continue;
		}
		if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
			i++;
		lines.push_back(line);
		line.clear();
	}
	if (!line.empty())
		lines.push_back(line);
	return lines;
}

std::string trimmed(const std::string& s) {
	const size_t a = s.find_first_not_of(" \t\r\n");
	if (a == std::string::npos)
		return "";
	const size_t b = s.find_last_not_of(" \t\r\n");
	return s.substr(a, b - a + 1);
}

std::string collapsed(const std::string& s) {
	std::string out;
	for (char c : trimmed(s)) {
		if ((c == ' ' || c == '\t') && !out.empty() && out.back() == ' ')
			continue;
		out += c == '\t' ? ' ' : c;
	}
	return out;
}

// The lines of a section such as <CsInstruments>, with their 1-based numbers.
struct Section {
	bool found = false;
	std::string tagLine;  // the opening tag's line, attributes and all
	int firstLine = 0;    // the line after the opening tag
	std::vector<std::string> lines;
};

Section sectionOf(const std::vector<std::string>& lines, const std::string& tag) {
	Section s;
	const std::string open = "<" + tag, close = "</" + tag + ">";
	for (size_t i = 0; i < lines.size(); i++) {
		const std::string t = trimmed(lines[i]);
		if (!s.found) {
			if (t.compare(0, open.size(), open) == 0 && (t.size() == open.size() || t[open.size()] == '>' ||
															  t[open.size()] == ' ')) {
				s.found = true;
				s.tagLine = t;
				s.firstLine = (int)i + 2;
			}
			continue;
		}
		if (t.find(close) != std::string::npos)
			break;
		s.lines.push_back(lines[i]);
	}
	return s;
}

// How the orchestra's text names a channel: the string after a channel
// opcode, or any string at all (a name may reach an opcode through a
// variable).
struct ChannelUse {
	enum Kind { READ, WRITE, DECLARE, STRING };
	std::string name;
	Kind kind;
	int line;
	int column;  // 1-based, at the opening quote
};

ChannelUse::Kind opcodeKind(const std::string& word, bool& channelOpcode) {
	std::string base = word.substr(0, word.find_first_of(".:"));
	channelOpcode = true;
	// invalue and outvalue reach the same controls through the module's
	// answers to Csound's channel callbacks.
	if (base.compare(0, 6, "chnget") == 0 || base == "invalue")
		return ChannelUse::READ;
	if (base.compare(0, 6, "chnset") == 0 || base == "chnmix" || base == "chnclear" || base == "outvalue")
		return ChannelUse::WRITE;
	if (base == "chn_k" || base == "chn_a" || base == "chn_S" || base == "chnexport")
		return ChannelUse::DECLARE;
	channelOpcode = false;
	return ChannelUse::STRING;
}

// A word or a string of the orchestra, past comments, with what follows it
// on its line.
struct Token {
	bool isString;
	std::string text;  // a string's contents, escapes resolved
	int line;
	int column;        // 1-based, at the word or the opening quote
	std::string rest;  // the line after the token
};

std::vector<Token> tokensOf(const std::vector<std::string>& lines, int firstLine) {
	std::vector<Token> tokens;
	bool blockComment = false;
	for (size_t n = 0; n < lines.size(); n++) {
		const std::string& l = lines[n];
		for (size_t i = 0; i < l.size(); i++) {
			if (blockComment) {
				if (l.compare(i, 2, "*/") == 0) {
					blockComment = false;
					i++;
				}
				continue;
			}
			const char c = l[i];
			if (c == ';' || l.compare(i, 2, "//") == 0)
				break;
			if (l.compare(i, 2, "/*") == 0) {
				blockComment = true;
				i++;
				continue;
			}
			size_t j = i + 1;
			std::string text;
			if (c == '"') {
				while (j < l.size() && l[j] != '"') {
					if (l[j] == '\\' && j + 1 < l.size())
						j++;
					text += l[j++];
				}
				tokens.push_back({true, text, firstLine + (int)n, (int)i + 1, j < l.size() ? l.substr(j + 1) : ""});
				i = j;
				continue;
			}
			if (!std::isalpha((unsigned char)c) && c != '_')
				continue;
			j = i;
			while (j < l.size() && (std::isalnum((unsigned char)l[j]) || l[j] == '_' || l[j] == '.' || l[j] == ':'))
				j++;
			tokens.push_back({false, l.substr(i, j - i), firstLine + (int)n, (int)i + 1, l.substr(j)});
			i = j - 1;
		}
	}
	return tokens;
}

// Strings and channel opcodes: the first string after a channel opcode on
// its line names that channel; every string may name one.
std::vector<ChannelUse> channelUses(const std::vector<std::string>& lines, int firstLine) {
	std::vector<ChannelUse> uses;
	ChannelUse::Kind pending = ChannelUse::STRING;
	bool waiting = false;
	int line = 0;
	for (const Token& t : tokensOf(lines, firstLine)) {
		if (t.line != line) {
			line = t.line;
			waiting = false;
		}
		if (!t.isString) {
			bool channelOpcode = false;
			const ChannelUse::Kind k = opcodeKind(t.text, channelOpcode);
			if (channelOpcode) {
				pending = k;
				waiting = true;
			}
			continue;
		}
		// A name with a "%" in it is a format that makes names, not one.
		if (t.text.find('%') != std::string::npos)
			waiting = false;
		uses.push_back({t.text, waiting ? pending : ChannelUse::STRING, t.line, t.column});
		if (waiting && pending != ChannelUse::STRING && pending != ChannelUse::DECLARE)
			uses.push_back({t.text, ChannelUse::STRING, t.line, t.column});
		waiting = false;
	}
	return uses;
}

// The orchestra's words, with what follows each on its line.
std::vector<Token> wordsOf(const std::vector<std::string>& lines, int firstLine) {
	std::vector<Token> words;
	for (Token& t : tokensOf(lines, firstLine))
		if (!t.isString)
			words.push_back(std::move(t));
	return words;
}

// The first string literal of a text, or "" when it has none.
std::string firstString(const std::string& text) {
	static const std::regex re("\"((?:[^\"\\\\]|\\\\.)*)\"");
	std::smatch m;
	return std::regex_search(text, m, re) ? m[1].str() : std::string();
}

// A message Csound printed, taken apart.
struct CsoundReport {
	std::string message;
	std::string file;  // as Csound names it; empty when it names none
	int line = 0;
	std::string token;  // the text it complains about, to find the column
};

std::string firstMatch(const std::string& text, const std::regex& re, int group = 1) {
	std::smatch m;
	return std::regex_search(text, m, re) ? m[group].str() : std::string();
}

// Scanners for what Csound says of every instrument, compiled or not: a
// regular expression costs more to build and run than all the rest of the
// check. Each finds what the expression in its comment finds.

bool isSpace(char c) {
	return std::isspace((unsigned char)c) != 0;
}

// What a regular expression's "." does not match.
bool endsLine(char c) {
	return c == '\n' || c == '\r';
}

bool isDigit(char c) {
	return c >= '0' && c <= '9';
}

// Digits from `at`, then `after`; the position past both, or npos.
size_t digitsThen(const std::string& text, size_t at, const char* after) {
	size_t i = at;
	while (i < text.size() && isDigit(text[i]))
		i++;
	const size_t n = std::strlen(after);
	if (i == at || text.compare(i, n, after) != 0)
		return std::string::npos;
	return i + n;
}

// " from file (.+?) \(\d+\),": the file Csound names after a message.
std::string fromFile(const std::string& text) {
	static const std::string marker = " from file ";
	for (size_t at = text.find(marker); at != std::string::npos; at = text.find(marker, at + 1)) {
		const size_t name = at + marker.size();
		for (size_t end = name + 1; end < text.size() && !endsLine(text[end - 1]); end++) {
			if (text.compare(end, 2, " (") == 0 && digitsThen(text, end + 2, "),") != std::string::npos)
				return text.substr(name, end - name);
		}
	}
	return "";
}

// "(?: \(opcode ([^)]*)\))?(?: line (\d+))?: " at `at`, each optional part
// tried first with, then without; the message's start, or npos.
size_t errorTail(const std::string& text, size_t at, std::string& opcode, int& line) {
	static const std::string opcodeMark = " (opcode ", lineMark = " line ";
	size_t afterOpcode = std::string::npos;
	if (text.compare(at, opcodeMark.size(), opcodeMark) == 0) {
		const size_t close = text.find(')', at + opcodeMark.size());
		if (close != std::string::npos)
			afterOpcode = close + 1;
	}
	for (const size_t from : {afterOpcode, at}) {
		if (from == std::string::npos)
			continue;
		size_t afterLine = std::string::npos;
		if (text.compare(from, lineMark.size(), lineMark) == 0)
			afterLine = digitsThen(text, from + lineMark.size(), "");
		for (const size_t end : {afterLine, from}) {
			if (end == std::string::npos || text.compare(end, 2, ": ") != 0)
				continue;
			opcode = from == afterOpcode ? text.substr(at + opcodeMark.size(), from - 1 - at - opcodeMark.size()) : "";
			line = end == afterLine ? std::atoi(text.c_str() + from + lineMark.size()) : 0;
			return end + 2;
		}
	}
	return std::string::npos;
}

// "instr (\S+?)\(\d+\) undefined" from `at`: the instrument's name, or "".
std::string undefinedName(const std::string& text, size_t at) {
	for (size_t end = at + 1; end <= text.size() && !isSpace(text[end - 1]); end++) {
		if (end < text.size() && text[end] == '(' && digitsThen(text, end + 1, ") undefined") != std::string::npos)
			return text.substr(at, end - at);
	}
	return "";
}

// "^\s*#include\s+(.)(.+?)\1": the name an #include line gives, or "".
std::string includedName(const std::string& line) {
	size_t i = 0;
	while (i < line.size() && isSpace(line[i]))
		i++;
	static const std::string mark = "#include";
	if (line.compare(i, mark.size(), mark) != 0)
		return "";
	const size_t spaces = i + mark.size();
	size_t run = spaces;
	while (run < line.size() && isSpace(line[run]))
		run++;
	// The longest run of spaces first, as the expression backtracks.
	for (size_t delimiter = run; delimiter > spaces; delimiter--) {
		if (delimiter >= line.size() || endsLine(line[delimiter]))
			continue;
		for (size_t close = delimiter + 2; close < line.size() && !endsLine(line[close - 1]); close++) {
			if (line[close] == line[delimiter])
				return line.substr(delimiter + 1, close - delimiter - 1);
		}
	}
	return "";
}

// Csound's closing words after a failed compile, which say nothing of where.
bool isNoise(const std::string& line) {
	static const char* const noise[] = {"Parsing failed", "Stopping on parser failure", "cannot compile orchestra",
		"end of score", "overall", "errors in performance", "Elapsed time", "UnifiedCSD", "orchname",
		"Reading CSD failed"};
	bool found = line.empty();
	for (const char* n : noise)
		found = found || line.find(n) != std::string::npos;
	return found;
}

// The error's first line, with the parser's explanation after it when it
// gives one. A token that is a line end spreads "(token" over two lines; it
// says no more than "unexpected NEWLINE" already does.
std::string errorMessage(const std::string& block) {
	std::string message, explanation;
	for (const std::string& l : linesOf(block)) {
		const std::string t = collapsed(l);
		if (t.empty())
			continue;
		if (message.empty()) {
			message = t;
			const size_t token = message.find("(token \"");
			if (token != std::string::npos && message.find('"', token + 8) == std::string::npos)
				message = trimmed(message.substr(0, token));
			continue;
		}
		if (t == "\")" || t.compare(0, 9, "from file") == 0 || t.find(">>>") != std::string::npos || isNoise(t))
			continue;
		explanation = t;
		break;
	}
	if (explanation.empty())
		return message;
	return message + (message.back() == ':' ? " " : ": ") + explanation;
}

std::vector<CsoundReport> compileErrors(const std::string& log) {
	static const std::regex lineRe("[Ll]ine:? (\\d+)");
	static const std::regex markedRe(">>>(.*?)<<<");
	static const std::regex tokenRe("\\(token \"([^\"]+)\"\\)");
	static const std::regex quotedRe("'([^']+)'");
	std::vector<CsoundReport> reports;
	std::vector<size_t> starts;
	for (size_t at = log.find("error:"); at != std::string::npos; at = log.find("error:", at + 6))
		starts.push_back(at);
	for (size_t k = 0; k < starts.size(); k++) {
		const size_t end = k + 1 < starts.size() ? starts[k + 1] : log.size();
		std::string block = log.substr(starts[k] + 6, end - starts[k] - 6);
		// Csound spells the marked text out one character at a time, each in
		// a message of its own; the block holds it whole.
		CsoundReport r;
		r.message = errorMessage(block);
		const std::string lineText = firstMatch(block, lineRe);
		r.line = lineText.empty() ? 0 : std::atoi(lineText.c_str());
		r.file = fromFile(block);
		r.token = trimmed(firstMatch(block, markedRe));
		if (r.token.empty())
			r.token = firstMatch(r.message, tokenRe);
		if (r.token.empty())
			r.token = firstMatch(r.message, quotedRe);
		if (!r.message.empty())
			reports.push_back(r);
	}
	if (!reports.empty())
		return reports;
	// Failures that are not parse errors come as plain lines.
	for (const std::string& l : linesOf(log)) {
		const std::string t = collapsed(l);
		if (isNoise(t))
			continue;
		std::string lowered = t;
		std::transform(lowered.begin(), lowered.end(), lowered.begin(), ::tolower);
		if (lowered.find("cannot") == std::string::npos && lowered.find("could not") == std::string::npos &&
			lowered.find("not found") == std::string::npos && lowered.find("failed") == std::string::npos &&
			lowered.find("error") == std::string::npos)
			continue;
		CsoundReport r;
		r.message = t;
		static const std::regex includeRe("#include'd file (.+)$");
		r.token = firstMatch(t, includeRe);
		reports.push_back(r);
	}
	return reports;
}

struct InitError {
	std::string instrument, opcode, message, file;
	int line = 0;
	bool undefined = false;  // the score starts an instrument that does not exist
};

// Every "(INIT|PERF) ERROR in instr (\S+?)(?: \(opcode ([^)]*)\))?(?: line
// (\d+))?: ([^\n]*)" and every "note deleted\.\s+instr (\S+?)\(\d+\)
// undefined" of the log.
std::vector<InitError> firstPassErrors(const std::string& log) {
	std::vector<InitError> errors;
	static const std::string mark = " ERROR in instr ";
	for (size_t at = log.find(mark); at != std::string::npos; at = log.find(mark, at + 1)) {
		if (at < 4 || (log.compare(at - 4, 4, "INIT") != 0 && log.compare(at - 4, 4, "PERF") != 0))
			continue;
		const size_t name = at + mark.size();
		InitError e;
		size_t message = std::string::npos;
		for (size_t end = name + 1; end <= log.size() && !isSpace(log[end - 1]); end++) {
			if ((message = errorTail(log, end, e.opcode, e.line)) != std::string::npos) {
				e.instrument = log.substr(name, end - name);
				break;
			}
		}
		if (message == std::string::npos)
			continue;
		const size_t lineEnd = std::min(log.find('\n', message), log.size());
		e.message = collapsed(log.substr(message, lineEnd - message));
		e.file = fromFile(log.substr(lineEnd, 400));
		errors.push_back(e);
		at = lineEnd - 1;
	}
	static const std::string deleted = "note deleted.";
	for (size_t at = log.find(deleted); at != std::string::npos; at = log.find(deleted, at + 1)) {
		size_t i = at + deleted.size();
		const size_t spaces = i;
		while (i < log.size() && isSpace(log[i]))
			i++;
		if (i == spaces || log.compare(i, 6, "instr ") != 0)
			continue;
		InitError e;
		e.instrument = undefinedName(log, i + 6);
		e.undefined = true;
		if (!e.instrument.empty())
			errors.push_back(e);
	}
	return errors;
}

std::string formatSeconds(double s) {
	char buf[64];
	std::snprintf(buf, sizeof buf, "%.6g s", s);
	std::string out = buf;
	if (s >= 120) {
		std::snprintf(buf, sizeof buf, " (%.3g %s)", s >= 7200 ? s / 3600 : s / 60, s >= 7200 ? "hours" : "minutes");
		out += buf;
	}
	return out;
}

void silentCsound(CSOUND*, int, const char*, va_list) {}

// A statement's fields, a quoted string as one.
std::vector<std::string> fieldsOf(const std::string& statement) {
	std::vector<std::string> fields;
	for (size_t i = 0; i < statement.size();) {
		if (isSpace(statement[i])) {
			i++;
			continue;
		}
		size_t end = i;
		if (statement[i] == '"') {
			end = statement.find('"', i + 1);
			end = end == std::string::npos ? statement.size() : end + 1;
		}
		while (end < statement.size() && !isSpace(statement[end]))
			end++;
		fields.push_back(statement.substr(i, end - i));
		i = end;
	}
	return fields;
}

bool isNumber(const std::string& field, bool negative) {
	const size_t digits = negative && !field.empty() && field[0] == '-' ? 1 : 0;
	return field.size() > digits && field.find_first_not_of("0123456789.", digits) == std::string::npos &&
		std::count(field.begin(), field.end(), '.') <= 1 && field.find_first_of("0123456789") != std::string::npos;
}

// The end of a score of nothing but plain i and f statements, with numbers
// in seconds (or z) for their times, as Csound's sorter finds it, which
// costs an instance of Csound of its own: the latest end of a note or time
// of a table, or a negative number when a note of length z or an f 0 z
// keeps it playing. False for anything else (sections, carried or relative
// fields, repeats, macros, tempo, comment blocks), left to the sorter.
bool plainScoreEnd(const std::vector<std::string>& score, double& end) {
	end = 0;
	bool events = false, held = false, ended = false;
	for (const std::string& full : score) {
		const std::string l = trimmed(full.substr(0, full.find(';')));
		if (l.empty())
			continue;
		if (ended || l.find_first_of("/*{}[]$#@~!<>()") != std::string::npos)
			return false;
		if (l == "e") {
			ended = true;
			continue;
		}
		const std::vector<std::string> f = fieldsOf(l.substr(1));
		if (l[0] == 'f' && f.size() >= 2 && f[0] == "0" && f[1] == "z") {
			held = true;
			continue;
		}
		if ((l[0] != 'i' && l[0] != 'f') || f.size() < (l[0] == 'i' ? 3u : 2u) || !isNumber(f[1], false))
			return false;
		double last = std::strtod(f[1].c_str(), nullptr);
		if (l[0] == 'i') {
			if (f[2] == "z")
				held = true;
			else if (!isNumber(f[2], true))
				return false;
			else
				last += std::max(0.0, std::strtod(f[2].c_str(), nullptr));
		}
		end = std::max(end, last);
		events = true;
	}
	if (held)
		end = -1;
	return events || held;
}

class OrchestraChecker {
public:
	OrchestraChecker(HostSession& session, const OrchestraInput& input, const DescriptionReport& description)
		: session(session), input(input), description(description), lines(linesOf(input.text)) {}

	std::vector<Finding> run() {
		reportOptions();
		reportMissingFiles();
		// Without these Csound cannot compile the file, and it never returns
		// from reading some of them (one that ends in a lone carriage return):
		// the finding says so without asking it.
		if (!hasCsoundFile()) {
			reportMissingSections();
			reportScoreEnd();
			return findings;
		}
		ModuleRecord own;
		if (!record)
			record = &(own = playModule());
		const ModuleRecord& played = *record;
		if (!played.made)
			return findings;
		if (!played.compiled) {
			reportCompileErrors(played.compiling);
			reportScoreEnd();
			return findings;
		}
		const Section orchestra = sectionOf(lines, "CsInstruments");
		uses = channelUses(orchestra.lines, orchestra.firstLine);
		addIncludedUses(orchestra);
		reportCsoundOutput(orchestra);
		reportWrittenFiles(orchestra);
		reportInitErrors(played.compiling + played.starting);
		reportChannelKinds(played.channels);
		std::vector<ChannelInfo> declared;
		if (orchestraChannels(played, declared)) {
			reportUnusedChannels(declared);
			reportChannelsWithoutControl();
			append(checkVoiceChannels(description, mentions(), declared));
		}
		append(checkNonFinite(description, played.ids, played.nonFinite));
		reportScoreEnd();
		return findings;
	}

	const ModuleRecord* record = nullptr;

private:
	// A module of the plug-in, made, played for its first control periods
	// and gone, all of it heard and none of it printed.
	ModuleRecord playModule() {
		QuietStandardOutput quiet;
		ModuleWatch watch(false);
		std::unique_ptr<rack::engine::Module> owner;
		{
			CsoundStep step("compiling the instrument for the check");
			owner.reset(session.model->createModule());
		}
		watch.made(owner.get());
		{
			// A note at time 0 starts in the first control period and first
			// performs in the second, where an opcode its init left unready fails.
			CsoundStep step("playing the first control periods for the check");
			QuorbelRackModule* module = asQuorbelModule(owner.get());
			step.attach(module && module->csound ? module->csound->GetCsound() : nullptr);
			watch.playRest(session.engine.getSampleRate(), &step);
			step.attach(nullptr);
		}
		// Csound says goodbye as the module goes: heard, not printed.
		owner.reset();
		return watch.record();
	}

	// The channels the orchestra makes of itself, for the names it uses and
	// the kinds of its voice channels. A module's channel list also holds
	// those it made for its controls, with nothing to tell them apart, so
	// only a compile without the module's binding lists them. That compile
	// is needed only where a control's channel is nowhere in the orchestra's
	// text (a name the orchestra may make as it runs), or where the module
	// played with a channel named as a jack's voice; otherwise every
	// control's channel is used and there is no voice channel to look at,
	// whatever the list says.
	bool orchestraChannels(const ModuleRecord& played, std::vector<ChannelInfo>& declared) const {
		std::set<std::string> named;
		for (const ChannelUse& u : uses)
			named.insert(u.name);
		bool needed = false;
		for (size_t i = 0; i < description.controls.size(); i++) {
			const QuorbelControl& c = description.controls[i];
			needed = needed || (hasChannel((int)i) && description.sources[i].columns.count("channel") &&
								   !c.channel.empty() && !named.count(c.channel));
		}
		std::string jack;
		for (const ChannelInfo& c : played.played)
			needed = needed || looksLikeVoiceChannel(c.name, jack);
		return !needed || declaredChannels(input.instrument, declared, true);
	}

	// The orchestra's channel opcodes and the names they take.
	std::vector<ChannelMention> mentions() const {
		std::vector<ChannelMention> found;
		for (const ChannelUse& u : uses) {
			if (u.kind == ChannelUse::STRING)
				continue;
			ChannelMention m;
			m.name = u.name;
			m.read = u.kind == ChannelUse::READ;
			m.written = u.kind == ChannelUse::WRITE;
			m.declared = u.kind == ChannelUse::DECLARE;
			m.line = u.line;
			m.column = u.column;
			found.push_back(m);
		}
		return found;
	}

	void append(const std::vector<Finding>& more) {
		findings.insert(findings.end(), more.begin(), more.end());
	}

	void add(Severity severity, const std::string& code, int line, int column, const std::string& message,
		int control = -1, const std::string& file = "") {
		Finding f = makeFinding(severity, code, line, column, message);
		f.control = control;
		f.file = file;
		findings.push_back(f);
	}

	void addAtControl(Severity severity, const std::string& code, int control, const std::string& message) {
		const ControlSource& s = description.sources[control];
		add(severity, code, s.line, s.columnOf("channel"), message, control);
	}

	// The file Csound names, as the user names it ("" for the instrument),
	// and where its text is.
	void locate(const std::string& named, std::string& shown, std::string& path) const {
		const std::string folder = fs::path(input.instrument).parent_path().string();
		if (named.empty() || named == input.instrument || fs::path(named).filename() == fs::path(input.instrument).filename()) {
			shown.clear();
			path.clear();
			return;
		}
		path = named[0] == '/' ? named : folder + "/" + named;
		if (named[0] == '/') {
			shown = withShownNames(named);
			return;
		}
		const std::string shownFolder = fs::path(input.shownFile).parent_path().string();
		shown = shownFolder.empty() ? named : shownFolder + "/" + named;
	}

	std::string lineOf(const std::string& path, int line) const {
		if (line <= 0)
			return "";
		if (path.empty())
			return line <= (int)lines.size() ? lines[line - 1] : "";
		std::ifstream in(path);
		std::string l;
		for (int i = 0; i < line && std::getline(in, l); i++) {
		}
		return l;
	}

	// The column of `token` on the line (or on one of the next two, where
	// Csound counts a line short), else of the line's first character.
	int columnOf(const std::string& path, int& line, const std::string& token) const {
		const std::string l = lineOf(path, line);
		if (!token.empty()) {
			for (int d = 0; d <= 2; d++) {
				const std::string candidate = d == 0 ? l : lineOf(path, line + d);
				const size_t at = candidate.find(token);
				if (at != std::string::npos) {
					line += d;
					return (int)at + 1;
				}
			}
		}
		const size_t first = l.find_first_not_of(" \t");
		return first == std::string::npos ? 1 : (int)first + 1;
	}

	int includeLine(const std::string& name) const {
		for (size_t i = 0; i < lines.size(); i++)
			if (lines[i].find("#include") != std::string::npos && lines[i].find(name) != std::string::npos)
				return (int)i + 1;
		return 0;
	}

	// Csound reads a file as an instrument when either tag of the Csound
	// file is in it; the closing one alone will do.
	bool hasSynthesizerTag() const {
		return input.text.find("<CsoundSynthesizer>") != std::string::npos ||
			input.text.find("</CsoundSynthesizer>") != std::string::npos;
	}

	bool hasCsoundFile() const {
		return hasSynthesizerTag() && input.text.find("<CsInstruments>") != std::string::npos;
	}

	void reportMissingSections() {
		if (!hasSynthesizerTag())
			add(Severity::error, "compile-error", 0, 0,
				"the file has no <CsoundSynthesizer> line, so Csound cannot read it as an instrument: put the "
				"Csound file, from <CsoundSynthesizer> to </CsoundSynthesizer>, after the description section");
		else
			add(Severity::error, "compile-error", 0, 0,
				"the file has no <CsInstruments> section, so Csound finds no orchestra to compile: put the "
				"instruments between <CsInstruments> and </CsInstruments>");
	}

	void reportCompileErrors(const std::string& log) {
		const std::vector<CsoundReport> reports = compileErrors(log);
		for (const CsoundReport& r : reports) {
			std::string shown, path;
			locate(r.file, shown, path);
			int line = r.line;
			if (line == 0 && !r.token.empty() && (line = includeLine(r.token)) > 0) {
				add(Severity::error, "compile-error", line, (int)lines[line - 1].find(r.token) + 1,
					"Csound: " + r.message);
				continue;
			}
			const int column = line > 0 ? columnOf(path, line, r.token) : 0;
			add(Severity::error, "compile-error", line, column, "Csound: " + atUsersLine(r.message, line), -1, shown);
		}
		if (reports.empty())
			add(Severity::error, "compile-error", 0, 0, "Csound could not compile the orchestra");
	}

	// Csound's own line numbers fall a line short now and then; the
	// finding's line is the one found in the text, so a quoted message says
	// that one, or none.
	static std::string atUsersLine(const std::string& message, int line) {
		// A line number closing the message says no more than the finding's.
		static const std::regex closing("[:,]? *[Ll]ine:? \\d+:?$");
		static const std::regex numbered("([Ll]ine:? )\\d+");
		static const std::regex bare(",? ?(?:at |on )?[Ll]ine:? \\d+:?");
		const std::string text = collapsed(std::regex_replace(message, closing, ""));
		if (line <= 0)
			return collapsed(std::regex_replace(text, bare, ""));
		std::string out;
		auto from = text.cbegin();
		for (std::sregex_iterator it(text.begin(), text.end(), numbered), end; it != end; ++it) {
			out.append(from, text.cbegin() + it->position());
			out += (*it)[1].str() + std::to_string(line);
			from = text.cbegin() + it->position() + it->length();
		}
		out.append(from, text.cend());
		return out;
	}

	// Files the orchestra and score read by a relative name resolve in the
	// instrument's folder in Rack; one that is not there plays nowhere but
	// where it happens to be found, and no packed folder carries it.
	void reportMissingFiles() {
		const fs::path folder = fs::path(input.instrument).parent_path();
		std::set<std::string> reported;
		for (const NamedFile& f : filesNamedIn(input.text)) {
			std::error_code ec;
			const bool absolute = f.name[0] == '/';
			const fs::path where = absolute ? fs::path(f.name) : folder / f.name;
			if (fs::exists(where, ec) || !reported.insert(f.name).second)
				continue;
			const std::string reader = f.reader == "f" ? "the score's f statement" : "'" + f.reader + "'";
			add(Severity::warning, "missing-file", f.line, f.column,
				"\"" + f.name + "\", which " + reader + " reads, is not " +
					(absolute ? std::string("there") : "in the instrument's folder") +
					": Csound cannot open it when the module plays" +
					(absolute ? std::string("") : ", and quorbel pack cannot carry it; put it beside the instrument"));
		}
	}

	// Options the module replaces or does without, and what it does instead.
	// Others (-m, --env:, --omacro:, ...) still act and are left alone.
	void reportOptions() {
		const Section options = sectionOf(lines, "CsOptions");
		static const std::regex token("\\S+");
		for (size_t n = 0; n < options.lines.size(); n++) {
			const std::string& l = options.lines[n];
			const size_t comment = l.find(';');
			const std::string text = l.substr(0, comment);
			for (std::sregex_iterator it(text.begin(), text.end(), token), end; it != end; ++it) {
				const std::string t = it->str();
				std::string next;
				auto after = std::next(it);
				if (after != end)
					next = after->str();
				const int line = options.firstLine + (int)n, column = (int)it->position() + 1;
				if (isDacOutput(t, next)) {
					add(Severity::warning, "csound-output", line, column,
						"'" + t + (t == "-o" || t == "--output" ? " " + next : "") +
							"' sends Csound's own output to the sound card, which the module never opens: its "
							"sound reaches Rack only through " + outputHint());
					continue;
				}
				const std::string instead = replacedOption(t);
				// "-r 22050": the value is the next word.
				const bool valueApart = t.size() == 2 && !next.empty() && next[0] != '-';
				if (!instead.empty())
					add(Severity::note, "options-ignored", line, column,
						"the module ignores '" + t + (valueApart ? " " + next : "") + "': " + instead);
			}
		}
	}

	static bool isDacOutput(const std::string& t, const std::string& next) {
		auto dac = [](const std::string& v) { return v.compare(0, 3, "dac") == 0; };
		return (t.compare(0, 2, "-o") == 0 && t.size() > 2 && dac(t.substr(2))) ||
			((t == "-o" || t == "--output") && dac(next)) || (t.compare(0, 9, "--output=") == 0 && dac(t.substr(9)));
	}

	// What happens instead of an option the module replaces; "" for one
	// that still acts.
	static std::string replacedOption(const std::string& t) {
		auto starts = [&](const char* p) { return t.compare(0, std::strlen(p), p) == 0; };
		auto flag = [&](const char* f) {
			const size_t n = std::strlen(f);
			return t.compare(0, n, f) == 0 && (t.size() == n || std::isdigit((unsigned char)t[n]) || t[n] == '=');
		};
		if (flag("-r") || starts("--sample-rate"))
			return "Csound runs at the rate Rack's engine runs at, whatever the options or sr say";
		if (flag("-k") || starts("--control-rate"))
			return "the control period is the orchestra's ksmps at the engine's rate";
		if (t.compare(0, 2, "-o") == 0 || starts("--output"))
			return "the module writes no sound file; its sound leaves through the CV outputs";
		if (starts("-i") || starts("--input"))
			return "Csound's audio input ('in', 'ins', 'inch') is silent in the module; read CV inputs with chnget";
		// A MIDI input the options name makes the module's own MIDI input
		// replace it, which the MIDI check notes.
		if (starts("-M") || starts("--midi-device"))
			return "";
		if (starts("-+rtaudio"))
			return "the module opens no sound card; Rack's engine supplies and takes every sample";
		if (starts("-+rtmidi"))
			return "Csound opens no MIDI device of its own; an orchestra that uses MIDI hears the module's MIDI input, "
				   "whose device its menu chooses";
		if (flag("-b") || flag("-B") || starts("--iobufsamps") || starts("--hardwarebufsamps"))
			return "Rack's engine hands over one sample at a time; Csound's buffers take no part";
		return "";
	}

	// How to send a signal to Rack instead, naming the instrument's own jack.
	std::string outputHint() const {
		for (const QuorbelControl& c : description.controls)
			if (c.type == "cvoutput" && !c.channel.empty())
				return "its CV outputs: write 'chnset aSig, \"" + c.channel + "\"' for the jack named \"" + c.channel +
					"\"";
		return "CV outputs: add a 'cvoutput ... channel(\"out\")' line and write 'chnset aSig, \"out\"'";
	}

	// Csound's own audio output, which the module never reads.
	void reportCsoundOutput(const Section& orchestra) {
		static const std::set<std::string> outputs = {"out", "outs", "outs1", "outs2", "outch", "outq", "outq1",
			"outq2", "outq3", "outq4", "outh", "outo", "outx", "outall", "outc"};
		for (const Token& w : wordsOf(orchestra.lines, orchestra.firstLine)) {
			const bool dacFile = w.text == "fout" && firstString(w.rest).compare(0, 3, "dac") == 0;
			if (!outputs.count(w.text) && !dacFile)
				continue;
			add(Severity::warning, "csound-output", w.line, w.column,
				"'" + w.text + "' writes Csound's own output" + (dacFile ? " to the sound card" : "") +
					", which the module never reads: its sound reaches Rack only through " + outputHint());
		}
	}

	// Text and table files the orchestra writes by a relative name: Csound
	// opens them in the current folder, searching no folder of its own (only
	// fout's sound files go to SFDIR, a folder the module chooses), and the
	// current folder of Rack is wherever Rack was started.
	void reportWrittenFiles(const Section& orchestra) {
		static const std::set<std::string> writers = {"dumpk", "dumpk2", "dumpk3", "dumpk4", "fprints", "fprintks",
			"ftsave", "ftsavek"};
		const std::vector<Token> tokens = tokensOf(orchestra.lines, orchestra.firstLine);
		for (size_t i = 0; i < tokens.size(); i++) {
			const Token& w = tokens[i];
			if (w.isString || !writers.count(w.text))
				continue;
			size_t name = i + 1;
			while (name < tokens.size() && tokens[name].line == w.line && !tokens[name].isString)
				name++;
			if (name == tokens.size() || tokens[name].line != w.line)
				continue;
			const std::string& file = tokens[name].text;
			if (file.empty() || file[0] == '/' || file.find('%') != std::string::npos)
				continue;
			add(Severity::note, "written-file", w.line, tokens[name].column,
				"'" + w.text + "' writes \"" + file + "\" in the current folder of whatever plays the instrument "
				"(in Rack, the folder Rack was started from), not beside the instrument: Csound looks in no folder "
				"for the files it writes this way; give a full path");
		}
	}

	// Opcodes that make the real end differ from the score's: notes the
	// orchestra starts, notes or the performance it ends, release tails.
	std::string endChanger(int& line) const {
		static const std::set<std::string> changers = {"event", "event_i", "schedule", "schedulek", "scoreline",
			"scoreline_i", "schedkwhen", "schedkwhennamed", "schedwhen", "schedule", "exitnow", "turnoff2",
			"turnoff3", "turnoff", "xtratim", "linsegr", "expsegr", "linenr", "madsr", "mxadsr", "cossegr",
			"transegr", "release", "readscore", "nstance"};
		const Section orchestra = sectionOf(lines, "CsInstruments");
		for (const Token& w : wordsOf(orchestra.lines, orchestra.firstLine)) {
			if (changers.count(w.text.substr(0, w.text.find_first_of(".:")))) {
				line = w.line;
				return w.text;
			}
		}
		return "";
	}

	// The controls whose channel this is.
	std::vector<int> controlsOf(const std::string& channel) const {
		std::vector<int> found;
		for (size_t i = 0; i < description.controls.size(); i++)
			if (description.controls[i].channel == channel && hasChannel((int)i))
				found.push_back((int)i);
		return found;
	}

	bool hasChannel(int i) const {
		const QuorbelControl& c = description.controls[i];
		return QuorbelControl::hasTypeDefaults(c.type) &&
			(c.isParameter || c.isLight || c.type == "cvinput" || c.type == "cvoutput");
	}

	static bool isJack(const QuorbelControl& c) { return c.type == "cvinput" || c.type == "cvoutput"; }

	void reportInitErrors(const std::string& log) {
		for (const InitError& e : firstPassErrors(log)) {
			if (e.undefined) {
				int line = 0, column = 0;
				scoreStatement(e.instrument, line, column);
				add(Severity::error, "init-error", line, column,
					"the score starts instr " + e.instrument + " at time 0, which the orchestra does not define: "
					"Csound deletes the note");
				continue;
			}
			std::string shown, path;
			locate(e.file, shown, path);
			int line = e.line;
			const std::string opcode = e.opcode.substr(0, e.opcode.find_first_of(".:"));
			const int column = line > 0 ? columnOf(path, line, opcode) : 0;
			std::string message = "instr " + e.instrument +
				" fails as it starts at time 0, so Csound removes the note and the module is silent: " +
				atUsersLine(e.message, line);
			message += jackHint(lineOf(path, line));
			add(Severity::error, "init-error", line, column, message, -1, shown);
		}
	}

	// Why a jack's channel can trip an opcode on this line.
	std::string jackHint(const std::string& line) const {
		for (size_t i = 0; i < description.controls.size(); i++) {
			const QuorbelControl& c = description.controls[i];
			if (!isJack(c) || c.channel.empty() || line.find("\"" + c.channel + "\"") == std::string::npos)
				continue;
			const std::string example = c.type == "cvinput" ? "ain chnget \"" + c.channel + "\""
															: "chnset aout, \"" + c.channel + "\"";
			return "; the " + controlNoun(c.type) + " on line " + std::to_string(description.sources[i].line) +
				" makes \"" + c.channel + "\" an audio channel, which the orchestra must use at audio rate, as in '" +
				example + "'";
		}
		return "";
	}

	void scoreStatement(const std::string& instrument, int& line, int& column) const {
		const Section score = sectionOf(lines, "CsScore");
		static const std::regex statement("^\\s*i\\s*(\\S+)");
		for (size_t i = 0; i < score.lines.size(); i++) {
			std::smatch m;
			if (std::regex_search(score.lines[i], m, statement) && m[1].str() == instrument) {
				line = score.firstLine + (int)i;
				column = (int)score.lines[i].find_first_not_of(" \t") + 1;
				return;
			}
		}
	}

	void reportChannelKinds(const std::vector<ChannelInfo>& channels) {
		std::map<std::string, std::string> kinds;
		for (const ChannelInfo& c : channels)
			kinds[c.name] = c.kind;
		for (size_t i = 0; i < description.controls.size(); i++) {
			const QuorbelControl& c = description.controls[i];
			if (!hasChannel((int)i))
				continue;
			auto it = kinds.find(c.channel);
			const std::string kind = it == kinds.end() ? "" : it->second;
			const std::string noun = controlNoun(c.type);
			if (isJack(c) && !kind.empty() && kind != "audio")
				addAtControl(Severity::error, "channel-kind", (int)i,
					"Csound cannot give \"" + c.channel + "\" as an audio channel: the orchestra makes it a " + kind +
						" channel" + declaration(c.channel) + ", so this " + noun + " " +
						(c.type == "cvinput" ? "is not read" : "stays at 0 V") + "; declare it with chn_a \"" + c.channel +
						"\", " + (c.type == "cvinput" ? "1" : "2") + " and use it at audio rate");
			else if (!isJack(c) && !kind.empty() && kind != "control")
				addAtControl(Severity::error, "channel-kind", (int)i,
					"the channel \"" + c.channel + "\" of this " + noun + " is a" + (kind == "audio" ? "n " : " ") +
						kind + " channel" + audioReason(c.channel, (int)i) + ", and a " + noun +
						" needs a control channel: give it a channel of its own");
		}
	}

	// Where the orchestra declares a channel, for messages.
	std::string declaration(const std::string& name) const {
		for (const ChannelUse& u : uses)
			if (u.kind == ChannelUse::DECLARE && u.name == name)
				return " (line " + std::to_string(u.line) + ")";
		return "";
	}

	std::string audioReason(const std::string& name, int control) const {
		for (size_t i = 0; i < description.controls.size(); i++)
			if ((int)i != control && isJack(description.controls[i]) && description.controls[i].channel == name)
				return ", which the " + controlNoun(description.controls[i].type) + " on line " +
					std::to_string(description.sources[i].line) + " binds";
		return declaration(name);
	}

	void addIncludedUses(const Section& orchestra) {
		const std::string folder = fs::path(input.instrument).parent_path().string();
		for (const std::string& l : orchestra.lines) {
			const std::string name = includedName(l);
			if (name.empty())
				continue;
			std::ifstream in(name[0] == '/' ? name : folder + "/" + name);
			std::vector<std::string> included;
			std::string text;
			while (std::getline(in, text))
				included.push_back(text);
			// Only their names count: a finding about them points at the
			// instrument, not into another file.
			for (ChannelUse u : channelUses(included, 1)) {
				u.line = 0;
				uses.push_back(u);
			}
		}
	}

	// A declaration (chn_k "cutoff", 1) makes the channel but is no use of
	// it: a name only declared is as unused as one never named.
	void reportUnusedChannels(const std::vector<ChannelInfo>& own) {
		std::set<std::string> used, declared;
		std::map<std::string, std::string> verbs;  // what the orchestra does with a name
		for (const ChannelUse& u : uses) {
			if (u.kind == ChannelUse::DECLARE) {
				declared.insert(u.name);
				continue;
			}
			used.insert(u.name);
			if (u.kind == ChannelUse::READ)
				verbs[u.name] = "reads";
			else if (u.kind == ChannelUse::WRITE)
				verbs[u.name] = "writes";
		}
		// Channels Csound made that the text does not name: made from
		// strings built at run time, they count as used.
		for (const ChannelInfo& c : own) {
			if (declared.count(c.name))
				continue;
			used.insert(c.name);
			verbs.emplace(c.name, c.output && !c.input ? "writes" : c.input && !c.output ? "reads" : "uses");
		}
		std::vector<std::string> candidates;
		for (const auto& [name, verb] : verbs)
			candidates.push_back(name);
		std::set<std::string> reported;
		for (size_t i = 0; i < description.controls.size(); i++) {
			const QuorbelControl& c = description.controls[i];
			if (!hasChannel((int)i) || description.sources[i].columns.count("channel") == 0 || c.channel.empty() ||
				used.count(c.channel) || (isJack(c) && usesVoicesOf(used, c.channel)) || !reported.insert(c.channel).second)
				continue;
			std::string message = "the channel \"" + c.channel + "\" of this " + controlNoun(c.type) +
				(declared.count(c.channel) ? " is only declared by the orchestra" + declaration(c.channel) +
							": no opcode reads or writes it"
											: " is never used by the orchestra");
			const std::string near = nearestWord(c.channel, candidates);
			if (!near.empty())
				message += "; the orchestra " + verbs[near] + " \"" + near + "\"";
			addAtControl(Severity::warning, "channel-unused", (int)i, message);
		}
	}

	// A jack whose orchestra uses only its voices or its count.
	static bool usesVoicesOf(const std::set<std::string>& used, const std::string& jack) {
		for (const std::string& name : used)
			if (isVoiceChannelOf(name, jack))
				return true;
		return false;
	}

	void reportChannelsWithoutControl() {
		std::set<std::string> written;
		for (size_t i = 0; i < description.controls.size(); i++) {
			const QuorbelControl& c = description.controls[i];
			if (hasChannel((int)i) && (c.isParameter || c.type == "cvinput"))
				written.insert(c.channel);
		}
		for (const ChannelUse& u : uses)
			if (u.kind == ChannelUse::WRITE)
				written.insert(u.name);
		std::set<std::string> reported;
		std::string jack;
		for (const ChannelUse& u : uses) {
			// Voice and count channels are the voice check's.
			if (u.kind != ChannelUse::READ || u.line == 0 || written.count(u.name) || looksLikeVoiceChannel(u.name, jack) ||
				!reported.insert(u.name).second)
				continue;
			add(Severity::note, "channel-without-control", u.line, u.column,
				"the orchestra reads the channel \"" + u.name + "\", which no control writes: it stays 0");
		}
	}

	// Only what is known: the time the score's own events end, and, when
	// the orchestra can start or end notes itself, that the end may differ.
	void reportScoreEnd() {
		int line = 0;
		const double end = scoreEnd(input.text, line);
		if (end < 0)
			return;
		int changerLine = 0;
		const std::string changer = endChanger(changerLine);
		const std::string keep = "keep it playing with a note of length z, as in 'i 1 0 z', or with 'f 0 z'";
		if (changer.empty()) {
			add(Severity::warning, "score-ends", line, 1,
				"the score ends after " + formatSeconds(end) +
					": then the module's outputs and lights freeze, and it stays silent until it is added again; " +
					keep);
			return;
		}
		add(Severity::warning, "score-ends", line, 1,
			"the score's events end after " + formatSeconds(end) + ", but the orchestra can start or end notes " +
				"itself ('" + changer + "', line " + std::to_string(changerLine) +
				"), so the performance may end later or earlier; once it ends the module's outputs and lights " +
				"freeze until it is added again: " + keep);
	}

	HostSession& session;
	const OrchestraInput& input;
	const DescriptionReport& description;
	std::vector<std::string> lines;
	std::vector<ChannelUse> uses;
	std::vector<Finding> findings;
};

} // namespace

// The line of the orchestra's "instr" statement that defines `name`, or 0.
int instrumentLine(const std::vector<std::string>& lines, const std::string& name) {
	static const std::regex statement("^\\s*instr\\s+(.*)$");
	for (size_t i = 0; i < lines.size(); i++) {
		std::smatch m;
		if (!std::regex_search(lines[i], m, statement))
			continue;
		std::stringstream names(m[1].str());
		std::string one;
		while (std::getline(names, one, ','))
			if (trimmed(one.substr(0, one.find(';'))) == name)
				return (int)i + 1;
	}
	return 0;
}

Finding hangFinding(const CsoundHang& hang, const std::string& text) {
	const std::vector<std::string> lines = linesOf(text);
	Finding f;
	f.severity = Severity::error;
	f.code = hang.performing ? "perf-hang" : "init-hang";
	const bool header = hang.instrument == "0";
	if (!hang.instrument.empty() && !header)
		f.line = instrumentLine(lines, hang.instrument);
	if (f.line == 0 && hang.line > 0 && hang.line <= (int)lines.size())
		f.line = hang.line;
	f.column = f.line > 0 ? (int)lines[f.line - 1].find_first_not_of(" \t") + 1 : 0;
	const std::string who = hang.instrument.empty() ? "the orchestra"
		: header                                    ? "the orchestra's header (its code outside any instr)"
													: "instr " + hang.instrument;
	const std::string where = hang.line > 0 ? " (Csound was near line " + std::to_string(hang.line) + ")" : "";
	const std::string seconds = std::to_string((int)hang.seconds) + " s";
	if (hang.performing)
		f.message = who + " never finishes a control period: Csound had not returned after " + seconds + where +
			", so the module would stop Rack's engine; a loop whose condition never changes, or a note that starts "
			"itself again at once, never ends";
	else
		f.message = who + " never finishes " + (hang.initialising ? "its init pass" : "compiling") +
			": Csound had not returned after " + seconds + where +
			", so adding the module would hang Rack; a while or until loop whose condition never changes never ends";
	return f;
}

double scoreEnd(const std::string& text, int& line) {
	const std::vector<std::string> lines = linesOf(text);
	const Section score = sectionOf(lines, "CsScore");
	line = 0;
	// A score made by another program (bin="...") is that program's business.
	if (!score.found || score.tagLine.find("bin") != std::string::npos)
		return -1;
	std::string body;
	for (size_t i = 0; i < score.lines.size(); i++) {
		body += score.lines[i] + "\n";
		const std::string t = trimmed(score.lines[i]);
		if (!t.empty() && t[0] != ';')
			line = score.firstLine + (int)i;
	}
	double plain;
	if (plainScoreEnd(score.lines, plain))
		return plain < 1e9 ? plain : -1;
	// Csound's own sorter gives every event in seconds, tempo and sections
	// worked out: "i p1 p2 p2-seconds p3 p3-seconds ...".
	FILE* in = fmemopen(body.empty() ? nullptr : &body[0], body.size(), "r");
	if (!in && !body.empty())
		return -1;
	char* sorted = nullptr;
	size_t sortedSize = 0;
	FILE* out = open_memstream(&sorted, &sortedSize);
	CSOUND* cs = csoundCreate(nullptr);
	csoundSetMessageCallback(cs, silentCsound);
	csoundSetOption(cs, "-n");
	const int status = body.empty() ? -1 : csoundScoreSort(cs, in, out);
	std::fclose(out);
	if (in)
		std::fclose(in);
	csoundDestroy(cs);
	const std::string result = sorted ? std::string(sorted, sortedSize) : std::string();
	std::free(sorted);
	// An empty score plays until it is stopped.
	if (status != 0)
		return -1;
	double sectionStart = 0, sectionEnd = 0;
	for (const std::string& l : linesOf(result)) {
		if (l.empty())
			continue;
		if (l[0] == 's') {
			sectionStart = sectionEnd;
			continue;
		}
		if (l[0] != 'i' && l[0] != 'f' && l[0] != 'a' && l[0] != 'q')
			continue;
		std::istringstream fields(l.substr(1));
		std::vector<std::string> f;
		std::string w;
		while (fields >> w)
			f.push_back(w);
		// "f0 T", as the sorter writes an empty score's end, has no beats.
		if (f.size() < 2)
			continue;
		const double start = std::strtod(f[f.size() == 2 ? 1 : 2].c_str(), nullptr);
		double length = 0;
		if (l[0] == 'i' && f.size() >= 5)
			length = std::max(0.0, std::strtod(f[4].c_str(), nullptr));
		sectionEnd = std::max(sectionEnd, sectionStart + start + length);
	}
	// Csound's z, and an empty score's own end, lie billions of years off.
	if (!std::isfinite(sectionEnd) || sectionEnd >= 1e9)
		return -1;
	return sectionEnd;
}

std::vector<Finding> checkOrchestra(HostSession& session, const OrchestraInput& input,
	const DescriptionReport& description, const ModuleRecord* record) {
	OrchestraChecker checker(session, input, description);
	checker.record = record;
	return checker.run();
}

} // namespace quorbel
