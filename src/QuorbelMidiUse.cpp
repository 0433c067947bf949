/*
 * Reads a Csound file as text and gathers its use of MIDI input: the option naming an input
 * device, the MIDI opcodes called and the instruments declared. ofFile loads the lines, finds the
 * CsOptions and CsInstruments sections and hands each to its own scan, which appends to one
 * QuorbelMidiUse. The orchestra scan carries an open comment, an open string and the current
 * instrument from line to line and into included files, so lines must be scanned in order. A file
 * that cannot be read, or a section that is absent, adds nothing.
 */
#include "QuorbelMidiUse.hpp"

#include <cctype>
#include <fstream>
#include <set>
#include <sstream>

namespace {

// Csound's opcodes that read MIDI input: note and velocity, controllers and
// wheels, the channel routing, and the MIDI-interop family. Output opcodes
// (noteon, midiout, outkc ...) and the envelope extenders that work on score
// notes as well (madsr, release, xtratim) are not among them.
const char* const midiOpcodes[] = {"aftouch", "ampmidi", "ampmidicurve", "ampmidid", "chanctrl", "cpsmidi",
	"cpsmidib", "cpstmid", "ctrl14", "ctrl21", "ctrl7", "ctrlinit", "ctrlpreset", "ctrlprint", "ctrlprintpresets",
	"ctrlsave", "ctrlselect", "initc14", "initc21", "initc7", "massign", "midic14", "midic21", "midic7",
	"midichannelaftertouch", "midichn", "midicontrolchange", "midictrl", "mididefault", "midiin", "midinoteoff",
	"midinoteoncps", "midinoteonkey", "midinoteonoct", "midinoteonpch", "midipitchbend", "midipolyaftertouch",
	"midiprogramchange", "notnum", "octmidi", "octmidib", "pchbend", "pchmidi", "pchmidib", "pgmassign", "polyaft",
	"s16b14", "s32b14", "slider16", "slider16f", "slider16table", "slider16tablef", "slider32", "slider32f",
	"slider32table", "slider32tablef", "slider64", "slider64f", "slider64table", "slider64tablef", "slider8",
	"slider8f", "slider8table", "slider8tablef", "sliderKawai", "veloc"};

// Those that read the note or the channel of the MIDI event that started
// the instance.
const char* const noteOpcodes[] = {"aftouch", "ampmidi", "ampmidid", "cpsmidi", "cpsmidib", "cpstmid", "midichn",
	"midictrl", "midinoteoff", "midinoteoncps", "midinoteonkey", "midinoteonoct", "midinoteonpch", "notnum",
	"octmidi", "octmidib", "pchbend", "pchmidi", "pchmidib", "polyaft", "veloc"};

// Compares whole words with case, so "ctrl7" is found and "Ctrl7" is not.
bool among(const char* const* list, size_t size, const std::string& word) {
	for (size_t i = 0; i < size; i++) {
		if (word == list[i])
			return true;
	}
	return false;
}

std::string trimmed(const std::string& s) {
	// The set includes the carriage return, which linesOf leaves at the end of each line of a CRLF
	// file.
	const std::string::size_type a = s.find_first_not_of(" \t\r\n");
	if (a == std::string::npos)
		return "";
	const std::string::size_type b = s.find_last_not_of(" \t\r\n");
	return s.substr(a, b - a + 1);
}

bool isWordStart(char c) {
	// The cast matters: isalpha is undefined for a negative char, which a UTF-8 byte can be.
	return std::isalpha((unsigned char)c) || c == '_';
}

bool isWordChar(char c) {
	return std::isalnum((unsigned char)c) || c == '_';
}

std::vector<std::string> linesOf(const std::string& path, bool& readable) {
	std::vector<std::string> lines;
	std::ifstream in(path.c_str(), std::ios::binary);
	// Taken before reading, since the stream turns false at the end of the file even when all went
	// well.
	readable = (bool)in;
	std::string line;
	while (std::getline(in, line))
		lines.push_back(line);
	return lines;
}

std::string folderOf(const std::string& path) {
	const std::string::size_type slash = path.rfind('/');
	// A file in the root folder gives an empty string, which still joins correctly as "/" plus a
	// name.
	return slash == std::string::npos ? "." : path.substr(0, slash);
}

// The lines strictly between the line holding <tag> and the one holding
// </tag>; `first` is the index of the first.
bool sectionOf(const std::vector<std::string>& lines, const std::string& tag, size_t& first, size_t& end) {
	const std::string open = "<" + tag + ">", close = "</" + tag + ">";
	for (size_t i = 0; i < lines.size(); i++) {
		if (lines[i].find(open) == std::string::npos)
			continue;
		// With the opening tag at index 4 and the closing one at 9, first is 5 and end is 9.
		// Without a closing tag, the section runs to the last line.
		first = i + 1;
		for (end = first; end < lines.size() && lines[end].find(close) == std::string::npos; end++) {
		}
		return true;
	}
	return false;
}

// Splits an opcode's arguments at the commas outside strings and brackets.
std::vector<std::string> argumentsOf(const std::string& text) {
	// Outer parentheses are dropped first, so the call form (1, 2) and the plain form 1, 2 both
	// give two arguments.
	std::string rest = trimmed(text);
	if (rest.size() >= 2 && rest[0] == '(' && rest[rest.size() - 1] == ')')
		rest = rest.substr(1, rest.size() - 2);
	std::vector<std::string> args;
	std::string current;
	int depth = 0;
	bool quoted = false;
	for (size_t i = 0; i < rest.size(); i++) {
		const char c = rest[i];
		if (c == '"')
			quoted = !quoted;
		else if (!quoted && (c == '(' || c == '['))
			depth++;
		else if (!quoted && (c == ')' || c == ']'))
			depth--;
		// A comma kept inside quotes or brackets stays in its argument: 1, "a,b", (2,3) gives
		// three.
		if (c == ',' && !quoted && depth == 0) {
			args.push_back(trimmed(current));
			current.clear();
			continue;
		}
		current += c;
	}
	// Blank text gives no arguments, but a trailing comma counts: "1," gives "1" and an empty one.
	if (!trimmed(current).empty() || !args.empty())
		args.push_back(trimmed(current));
	return args;
}

// Walks orchestra text line by line, past comments and strings, following
// #include, and notes every MIDI opcode with the instrument it is in.
class OrchestraScanner {
public:
	OrchestraScanner(QuorbelMidiUse& use, const std::string& folder)
		: use(use), folder(folder), blockComment(false), longString(false) {}

	void scan(const std::vector<std::string>& lines, size_t first, size_t end, const std::string& file, int depth) {
		// Indices start at 0 and reported lines at 1, counted from the top of the file and not of
		// the section.
		for (size_t n = first; n < end && n < lines.size(); n++)
			scanLine(lines[n], file, (int)n + 1, depth);
	}

private:
	QuorbelMidiUse& use;
	std::string folder;
	// Names already followed, so that a file included twice is counted once and a circle of
	// includes ends.
	std::set<std::string> included;
	// The first name of the instrument being scanned, empty outside one.
	std::string instrument;
	bool blockComment;
	bool longString;

	// Skips what the position starts, if it is not code; false at a comment
	// that ends the line.
	bool skipNonCode(const std::string& line, size_t& i) {
		// Anything left open by an earlier line is dealt with first, since the text up to its
		// closing mark is not code.
		if (blockComment) {
			const std::string::size_type close = line.find("*/", i);
			blockComment = close == std::string::npos;
			i = blockComment ? line.size() : close + 2;
			return true;
		}
		if (longString) {
			const std::string::size_type close = line.find("}}", i);
			longString = close == std::string::npos;
			i = longString ? line.size() : close + 2;
			return true;
		}
		if (line[i] == ';' || line.compare(i, 2, "//") == 0)
			return false;
		if (line.compare(i, 2, "/*") == 0) {
			blockComment = true;
			i += 2;
		}
		else if (line.compare(i, 2, "{{") == 0) {
			longString = true;
			i += 2;
		}
		else if (line[i] == '"') {
			// A backslash takes the next character with it, so an escaped quote does not end the
			// string. An unclosed string takes the rest of its line, and i may pass the line's
			// end, which stops scanLine's loop.
			size_t j = i + 1;
			while (j < line.size() && line[j] != '"')
				j += line[j] == '\\' ? 2 : 1;
			i = j + 1;
		}
		else {
			return true;
		}
		return true;
	}

	bool atCode(const std::string& line, size_t i) const {
		return !blockComment && !longString && line[i] != '"' && line.compare(i, 2, "/*") != 0 &&
			line.compare(i, 2, "{{") != 0;
	}

	// The line up to its comment, from `from`.
	static std::string codeOf(const std::string& line, size_t from) {
		// The min keeps substr from throwing when `from` lies past the end. An absent mark is
		// npos, the largest value, so the nearer mark wins and a line with neither is kept whole.
		std::string code = line.substr(std::min(from, line.size()));
		const std::string::size_type semicolon = code.find(';');
		const std::string::size_type slashes = code.find("//");
		return code.substr(0, std::min(semicolon, slashes));
	}

	void scanLine(const std::string& line, const std::string& file, int lineNumber, int depth) {
		size_t i = 0;
		while (i < line.size()) {
			// Lets through to skipNonCode just the positions it moves past or ends the line at, so
			// the loop cannot stall.
			if (!atCode(line, i) || line[i] == ';' || line.compare(i, 2, "//") == 0) {
				if (!skipNonCode(line, i))
					return;
				continue;
			}
			if (line[i] == '#' && line.compare(i, 8, "#include") == 0) {
				include(line.substr(i + 8), file, depth);
				return;
			}
			// A word starts only at a fresh boundary, so the tail of "7notnum" or "x.notnum" is
			// not taken for an opcode.
			if (!isWordStart(line[i]) || (i > 0 && (isWordChar(line[i - 1]) || line[i - 1] == '.'))) {
				i++;
				continue;
			}
			size_t j = i;
			while (j < line.size() && isWordChar(line[j]))
				j++;
			if (word(line.substr(i, j - i), line, j, file, lineNumber, (int)i + 1))
				return;
			i = j;
		}
	}

	// True when the rest of the line is taken.
	bool word(const std::string& w, const std::string& line, size_t after, const std::string& file, int lineNumber,
		int column) {
		if (w == "instr") {
			// All names of "instr 1, 2" are listed as instruments, but the calls that follow are
			// credited to the first, "1".
			const std::vector<std::string> names = argumentsOf(codeOf(line, after));
			for (size_t k = 0; k < names.size(); k++) {
				QuorbelMidiUse::Instrument in = {names[k], file, lineNumber};
				use.instruments.push_back(in);
			}
			instrument = names.empty() ? "?" : names[0];
			return true;
		}
		if (w == "endin" || w == "endop") {
			instrument.clear();
			return false;
		}
		// The rest of this line holds the new opcode's name and types, not calls. MIDI opcodes in
		// its body are noted with an empty instrument.
		if (w == "opcode") {
			instrument.clear();
			return true;
		}
		if (!QuorbelMidiUse::isMidiOpcode(w))
			return false;
		QuorbelMidiUse::Call call;
		call.opcode = w;
		call.file = file;
		call.line = lineNumber;
		call.column = column;
		call.instrument = instrument;
		// The arguments are kept for the two routing opcodes alone.
		if (w == "massign" || w == "pgmassign")
			call.args = argumentsOf(codeOf(line, after));
		use.calls.push_back(call);
		// The rest of the line is still scanned, as one line can hold several calls.
		return false;
	}

	void include(const std::string& rest, const std::string& file, int depth) {
		const std::string spec = trimmed(rest);
		// The main file has depth 0, so includes nest 16 deep and those in a file at depth 16 are
		// passed over.
		if (spec.size() < 2 || depth >= 16)
			return;
		// The name may stand between quotes or bars, closed by the same mark; anything else is
		// ignored.
		const char close = spec[0] == '|' ? '|' : spec[0] == '"' ? '"' : 0;
		const std::string::size_type end = close ? spec.find(close, 1) : std::string::npos;
		if (end == std::string::npos)
			return;
		std::string name = spec.substr(1, end - 1);
		if (name.empty())
			return;
		// Relative names start from the main file's folder, even when an included file names them.
		if (name[0] != '/')
			name = folder + "/" + name;
		if (!included.insert(name).second)
			return;
		bool readable = false;
		const std::vector<std::string> lines = linesOf(name, readable);
		// Restored after the scan, so an instr or endin inside the included file does not change
		// the instrument of the lines after the include.
		const std::string outer = instrument;
		scan(lines, 0, lines.size(), name, depth + 1);
		instrument = outer;
	}
};

// The first option that names a MIDI input device: -M with or without its
// device, --midi-device=.
void scanOptions(QuorbelMidiUse& use, const std::vector<std::string>& lines, size_t first, size_t end) {
	for (size_t n = first; n < end && n < lines.size(); n++) {
		// Cuts the comment off before splitting; without a semicolon, find gives npos and the
		// whole line is kept.
		std::istringstream words(lines[n].substr(0, lines[n].find(';')));
		std::string option;
		while (words >> option) {
			// Prefixes are compared with case, so "-M0" and "--midi-device=0" match and "-m0" does
			// not.
			if (option.compare(0, 2, "-M") == 0 || option.compare(0, 13, "--midi-device") == 0) {
				use.inputOption = option;
				use.inputOptionLine = (int)n + 1;
				return;
			}
		}
	}
}

} // namespace

QuorbelMidiUse QuorbelMidiUse::ofFile(const std::string& path) {
	QuorbelMidiUse use;
	bool readable = false;
	const std::vector<std::string> lines = linesOf(path, readable);
	size_t first = 0, end = 0;
	if (sectionOf(lines, "CsOptions", first, end))
		scanOptions(use, lines, first, end);
	if (sectionOf(lines, "CsInstruments", first, end)) {
		// A new scanner for each call starts with no open comment and no files marked as included.
		OrchestraScanner scanner(use, folderOf(path));
		scanner.scan(lines, first, end, path, 0);
	}
	return use;
}

bool QuorbelMidiUse::isMidiOpcode(const std::string& word) {
	// The division gives the number of entries, so the table can grow without a count to update.
	return among(midiOpcodes, sizeof(midiOpcodes) / sizeof(midiOpcodes[0]), word);
}

// Holds for a subset of the MIDI opcodes: "notnum" passes both tests, "ctrl7" only isMidiOpcode.
// The scanner records calls by that wider test, so a new note opcode belongs in both tables.
bool QuorbelMidiUse::readsTheNote(const std::string& word) {
	return among(noteOpcodes, sizeof(noteOpcodes) / sizeof(noteOpcodes[0]), word);
}
