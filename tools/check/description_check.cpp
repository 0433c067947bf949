/*
 * Runs the parser over a description text and reports where what was written differs from what was
 * read. A recorder listens to the reader and keeps each line, identifier, number and finished
 * control; the checker then compares that record with the raw text of the lines, and after that
 * examines the controls against the panel and against each other. Findings collect in one shared
 * report, whose list of sources runs parallel to its list of controls, so one index serves both.
 * The sources have to be built before a check can place a finding at an identifier, and the
 * panel's width has to be known before positions are judged. Notes on the file's encoding come
 * last, and the whole list is then sorted by position.
 */
#include "description_check.hpp"

#include <QuorbelParser.hpp>
#include <nanosvg.h>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <set>
#include <memory>
#include <sstream>
#include <tuple>

namespace quorbel {

namespace {

// Rack's module height, its horizontal grid (HP) and the panel's width
// before any form sets it.
const float kPanelHeight = 380.f;
const int kHp = 15;
const float kDefaultPanelWidth = 120.f;

// Serves both as the test for a known identifier and as the pool for "did you mean" suggestions. A
// name missing here is reported as ignored even if the reader takes it, so the list has to grow
// together with the reader's.
const std::vector<std::string>& identifierNames() {
	static const std::vector<std::string> names = {"caption", "text", "channel", "file", "colour", "outlinecolour",
		"colour:0", "colour:1", "textcolour", "trackercolour", "fontcolour", "bounds", "size", "range", "value",
		"corners", "bypass"};
	return names;
}

const std::vector<std::string>& typeKeywords() {
	static const std::vector<std::string> types = QuorbelControl::typeKeywords();
	return types;
}

// Matching a part of the name covers the plain "colour" as well as "colour:0", "textcolour" and
// the other compounds, whose numbers are all judged as bytes from 0 to 255.
bool isColourIdentifier(const std::string& name) {
	return name.find("colour") != std::string::npos;
}

// The colon belongs to a name so that "colour:0" stays one token. The cast matters because
// std::isalnum is undefined for negative values, which a plain char can hold for bytes above 127.
bool isNameCharacter(char c) {
	return std::isalnum((unsigned char)c) || c == '_' || c == ':';
}

// Wider than what ends a keyword: checkLine cuts the keyword at the first plain space, so a tab
// after a type stays part of the keyword although it is trimmed as blank here.
bool isBlank(char c) {
	return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

// The kept text is the half-open range from a to b. For a text of blanks alone the first loop runs
// up to b, the second does nothing, and the result is empty.
std::string trimmed(const std::string& s) {
	size_t a = 0, b = s.size();
	while (a < b && isBlank(s[a]))
		a++;
	while (b > a && isBlank(s[b - 1]))
		b--;
	return s.substr(a, b - a);
}

// A text shown inside a message: long ones are cut, control characters
// made visible.
std::string shown(const std::string& s) {
	// Cut between characters, not inside one's UTF-8 bytes.
	size_t cut = std::min<size_t>(s.size(), 60);
	// A byte of the form 10xxxxxx continues a character, so the cut moves back until it stands on
	// a first byte. With a two-byte character at bytes 59 and 60, the cut goes from 60 to 59 and
	// the character is left out whole. A text of at most 60 bytes has the cut at its end and skips
	// the loop.
	while (cut < s.size() && cut > 0 && ((unsigned char)s[cut] & 0xC0) == 0x80)
		cut--;
	std::string out;
	for (char c : s.substr(0, cut)) {
		if (c == '\t')
			out += "\\t";
		else if (c == '\r')
			out += "\\r";
		else if ((unsigned char)c < 0x20)
			out += '?';
		else
			out += c;
	}
	return cut < s.size() ? out + "..." : out;
}

// Whole numbers are written out, as the author wrote them, not as the
// exponent %g picks past seven digits.
std::string number(double v) {
	// 12345678 comes out as written, where %.7g would give 1.234568e+07. The limit of 1e15 keeps
	// the whole-number form far below the buffer's 48 characters; fractions, infinities and NaN
	// take the second form.
	char buf[48];
	if (std::isfinite(v) && v == std::floor(v) && std::fabs(v) < 1e15)
		std::snprintf(buf, sizeof buf, "%.0f", v);
	else
		std::snprintf(buf, sizeof buf, "%.7g", v);
	return buf;
}

// What the reader told about one line.
struct NumberRead {
	// The piece of the value as it stands in the line, blanks included; checkNumbers searches the
	// line for this exact text to find the number's column.
	std::string text;
	double reading = 0;
	// False for a number beyond those the identifier takes; checkNumbers reports the first such
	// number and stops there.
	bool used = true;
};

// One identifier as the reader reported it. An entry whose numbers were refused stays in the list
// with `skipped` set, so being listed means that the reader found the identifier, not that its
// value took effect.
struct IdentifierRead {
	std::string name;
	size_t column = 0;  // 0-based
	std::string value;
	bool closed = true;
	bool skipped = false;
	std::string whySkipped;
	std::vector<NumberRead> numbers;
};

struct LineRead {
	long number = 0;
	std::string text;
	QuorbelReadObserver::LineKind kind = QuorbelReadObserver::NO_KEYWORD;
	std::vector<IdentifierRead> identifiers;
	// Index into Recorder::records, or -1 when the line made no control. buildSources copies the
	// records in the same order, so the index also fits report.controls and report.sources.
	int control = -1;

	// The pointer leads into `identifiers` and holds as long as that vector is unchanged, which is
	// the case once reading has ended. Null means that the reader did not report the name on this
	// line.
	const IdentifierRead* applied(const std::string& name) const {
		for (const IdentifierRead& id : identifiers)
			if (id.name == name)
				return &id;
		return nullptr;
	}
};

// Turns the reader's callbacks into a tree of lines, identifiers and numbers. Each callback
// attaches to the latest entry above it, so the order is binding: a line before its identifiers,
// an identifier before its numbers. Calling back() on an empty vector is undefined, and nothing
// here checks for it.
class Recorder : public QuorbelReadObserver {
public:
	std::vector<LineRead> lines;
	std::vector<QuorbelControl> records;

	void line(long number, const std::string& text, LineKind kind) override {
		LineRead l;
		l.number = number;
		l.text = text;
		l.kind = kind;
		lines.push_back(std::move(l));
	}
	void identifier(const std::string& name, std::string::size_type column, const std::string& value,
		bool closed) override {
		IdentifierRead id;
		id.name = name;
		id.column = column;
		id.value = value;
		id.closed = closed;
		lines.back().identifiers.push_back(std::move(id));
	}
	void number(const std::string& text, double reading, bool used) override {
		NumberRead n;
		n.text = text;
		n.reading = reading;
		n.used = used;
		lines.back().identifiers.back().numbers.push_back(n);
	}
	void identifierSkipped(const std::string& name, std::string::size_type, const std::string& why) override {
		// The reader names the identifier, not its entry, so the current line is searched by name
		// and each entry that matches is marked.
		for (IdentifierRead& id : lines.back().identifiers) {
			if (id.name == name) {
				id.skipped = true;
				id.whySkipped = why;
			}
		}
	}
	void control(const QuorbelControl& record) override {
		// The index is taken before the record is appended, when the size still equals the
		// position the new record will get.
		lines.back().control = (int)records.size();
		records.push_back(record);
	}
};

// A name written as an identifier, "name(", outside double quotes.
struct NameToken {
	std::string name;
	size_t column;  // 0-based
};

// Scans from `from`, taking the text there to be outside quotes. A name has to begin with a letter
// that no other name character precedes, so "2size(" yields nothing. From ' bounds(1, 2),
// text("size(3)")' come bounds and text, but not the quoted size. When `from` is npos, because the
// line has no space, the result is empty.
std::vector<NameToken> namesBeforeParenthesis(const std::string& line, size_t from) {
	std::vector<NameToken> tokens;
	bool quoted = false;
	for (size_t i = from; i < line.size(); i++) {
		const char c = line[i];
		if (c == '"') {
			quoted = !quoted;
			continue;
		}
		if (quoted || !std::isalpha((unsigned char)c) || (i > 0 && isNameCharacter(line[i - 1])))
			continue;
		size_t j = i;
		while (j < line.size() && isNameCharacter(line[j]))
			j++;
		if (j < line.size() && line[j] == '(')
			tokens.push_back({line.substr(i, j - i), i});
		// Steps to the last character of the name, so the loop's own increment lands on the one
		// after it. That character may be a quote and has to pass through the quote test above. As
		// the name holds at least one letter, i never moves backwards.
		i = j - 1;
	}
	return tokens;
}

// A plain search for the name with its parenthesis, wherever it stands in the line, quotes and
// longer words included. It serves to guess whether a line was meant as a control, whereas
// namesBeforeParenthesis does the exact scan.
bool holdsIdentifier(const std::string& line) {
	for (const std::string& name : identifierNames())
		if (line.find(name + "(") != std::string::npos)
			return true;
	return false;
}

// The name of a tag alone on its line: "Quorbel" for "<Quorbel>", "/X" for
// "</X>"; empty when the line is no such tag.
std::string tagName(const std::string& line) {
	const std::string t = trimmed(line);
	if (t.size() < 3 || t[0] != '<' || t.back() != '>')
		return "";
	std::string inner = t.substr(1, t.size() - 2);
	// Attributes are cut off: "<Quorbel a='1'>" gives "Quorbel". For "< x>" the blank is the very
	// first character, so the cut leaves nothing and the test for an empty name below rejects the
	// line.
	const size_t end = inner.find_first_of(" \t");
	if (end != std::string::npos) {
		if (inner[0] == '/')
			return "";  // a closing tag holds no attributes
		inner.erase(end);
	}
	if (inner.empty() || inner == "/" || inner[0] == '!' || inner[0] == '?')
		return "";
	return inner;
}

// Compares whole names, case included, and without a slash; for a closing tag the caller strips
// the slash first.
bool isCsoundTag(const std::string& name) {
	static const char* const tags[] = {"CsoundSynthesizer", "CsOptions", "CsInstruments", "CsScore", "CsLicence",
		"CsLicense", "CsShortLicense", "CsFileB", "CsSampleB", "CsMidifileB", "CsFile"};
	for (const char* tag : tags)
		if (name == tag)
			return true;
	return false;
}

bool fileExists(const std::string& path) {
	// stat follows symbolic links, so a link to a regular file counts as a file and a link that
	// leads nowhere does not.
	struct stat info;
	return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// Why there is no image at the path: it is missing, or something else than
// a file, or beyond what the SVG reader reads; empty for a file it reads.
std::string whyNoImage(const std::string& path) {
	// The answers are the second half of a sentence that checkImage starts with the image's name,
	// so each begins with a verb. checkImage also compares the result with the exact text "does
	// not exist"; a change of wording here has to be made there too.
	struct stat info;
	if (::stat(path.c_str(), &info) != 0)
		return errno == ELOOP ? "is a link that leads back to itself (too many levels of symbolic links)"
							  : "does not exist";
	if (S_ISDIR(info.st_mode))
		return "is a folder, not a file";
	// Opening a FIFO for reading normally blocks until something opens it for writing. Telling the
	// kinds of file apart by stat keeps checkImage from handing such a path to the SVG parser.
	if (S_ISFIFO(info.st_mode))
		return "is a FIFO, not a file";
	if (S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode))
		return "is a device, not a file";
	if (!S_ISREG(info.st_mode))
		return "is not a regular file";
	if ((unsigned long long)info.st_size > NSVG_MOST_FILE_BYTES)
		return "is " + std::to_string((unsigned long long)info.st_size >> 20) + " MB, more than the " +
			std::to_string(NSVG_MOST_FILE_BYTES >> 20) + " MB an SVG document may be";
	return "";
}

// Position and size in panel pixels. The comparisons are strict, so boxes that share just an edge
// do not meet: for x 0, width 10 and x 10, width 10 the test 10 < 0 + 10 fails.
struct Box {
	float x, y, w, h;
	bool meets(const Box& o) const {
		return x < o.x + o.w && o.x < x + w && y < o.y + o.h && o.y < y + h;
	}
};

// For each box, the first earlier box that `meets` accepts, or -1. A grid
// of cells over the panel finds neighbours without comparing every pair.
// Boxes with `skip` set are neither matched nor matched against.
std::vector<int> earlierMeeting(const std::vector<Box>& boxes, float width, float height,
	const std::function<bool(size_t later, size_t earlier)>& meets, const std::vector<bool>& skip) {
	std::vector<int> found(boxes.size(), -1);
	if (boxes.empty() || !(width > 0) || !(height > 0))
		return found;
	// Aims at about four cells for each box, but none smaller than 8 pixels. A panel of 300 by 380
	// with 10 boxes gives sqrt(114000 / 40), about 53.4 pixels, and so 6 columns and 8 rows.
	const double cell = std::max(8.0, std::sqrt((double)width * height / (4.0 * boxes.size())));
	const int columns = std::max(1, (int)std::ceil(width / cell));
	const int rows = std::max(1, (int)std::ceil(height / cell));
	std::vector<std::vector<int>> cells((size_t)columns * rows);
	// Boxes are entered in index order, so a cell holds just earlier ones when a box arrives. Two
	// boxes that overlap share at least one cell, since each is entered in every cell it touches.
	// The search stops at the first accepted partner, which is the lowest index in the first cell,
	// row by row, that offers one.
	for (size_t i = 0; i < boxes.size(); i++) {
		const Box& b = boxes[i];
		if (skip[i] || !(b.w > 0) || !(b.h > 0))
			continue;
		// Clamped before the conversion: a drawn part may reach far
		// beyond the panel.
		auto at = [cell](double v, int count) { return (int)std::clamp(v / cell, 0.0, (double)(count - 1)); };
		// Parts beyond the panel land in the cells along its edge: with 6 columns a position of
		// -20 gives column 0 and one of 900 gives column 5. Converting a double too large for int
		// would be undefined without the clamp.
		const int c0 = at(b.x, columns), c1 = at((double)b.x + b.w, columns);
		const int r0 = at(b.y, rows), r1 = at((double)b.y + b.h, rows);
		for (int r = r0; r <= r1; r++) {
			for (int c = c0; c <= c1; c++) {
				std::vector<int>& here = cells[(size_t)r * columns + c];
				for (size_t k = 0; k < here.size() && found[i] < 0; k++)
					if (meets(i, (size_t)here[k]))
						found[i] = here[k];
				// The box is entered even when its own partner is already found, because later
				// boxes still have to find it here.
				here.push_back((int)i);
			}
		}
	}
	return found;
}

// For each box, an earlier one it overlaps, or -1. The boxes lie inside the
// panel; a box that repeats an earlier one is matched with it at once.
std::vector<int> earlierOverlaps(const std::vector<Box>& boxes, float width, float height) {
	std::vector<int> repeats(boxes.size(), -1);
	std::vector<bool> skip(boxes.size(), false);
	std::map<std::tuple<float, float, float, float>, int> seen;
	for (size_t i = 0; i < boxes.size(); i++) {
		const Box& b = boxes[i];
		if (!(b.w > 0) || !(b.h > 0))
			continue;
		// emplace leaves an existing entry alone and returns it, so the map keeps the first index
		// of each geometry. If boxes 0, 3 and 5 are identical, both 3 and 5 are matched with 0.
		// Skipping the repeats keeps a pile of identical boxes from filling the cells and being
		// compared pair by pair.
		auto same = seen.emplace(std::make_tuple(b.x, b.y, b.w, b.h), (int)i);
		if (!same.second) {
			repeats[i] = same.first->second;
			skip[i] = true;
		}
	}
	std::vector<int> found = earlierMeeting(
		boxes, width, height, [&](size_t i, size_t k) { return boxes[k].meets(boxes[i]); }, skip);
	// Skipped boxes came back from the grid as -1, so writing the repeats over them loses no
	// match.
	for (size_t i = 0; i < boxes.size(); i++)
		if (repeats[i] >= 0)
			found[i] = repeats[i];
	return found;
}

// What a control draws, as its widget draws it: a knob's dial (a circle
// whose top reaches above the knob's bounds), the texts of knobs, labels
// and group boxes (their extent estimated from the font's size: Bitstream
// Vera Sans Bold averages 0.62 em a character), and the box of any other
// widget.
struct DrawnPart {
	enum Kind { DIAL, CAPTION, TEXT, TITLE, WIDGET } kind;
	Box box;  // the extent; a dial's circle lies inside it
	// Centre and radius of the circle, read when `kind` is DIAL; for the other kinds `box` alone
	// counts.
	float cx = 0, cy = 0, r = 0;
	int control = -1;

	bool isCircle() const { return kind == DIAL; }
	// Meeting by more than a pixel: a text's extent is an estimate, and
	// text that touches a jack's corner hides nothing.
	bool meets(const DrawnPart& o) const {
		// The overlap has to exceed this margin on both axes. For boxes 10 wide, one at x 0 and
		// the other at x 9, the test 9 < 0 + 10 - 1 fails and they do not meet; at x 8 they do.
		// The test on the extents comes first and also settles most of the work for circles, which
		// lie inside theirs.
		const float m = 1.f;
		if (!(box.x < o.box.x + o.box.w - m && o.box.x < box.x + box.w - m && box.y < o.box.y + o.box.h - m &&
				o.box.y < box.y + box.h - m))
			return false;
		if (isCircle() && o.isCircle()) {
			const float dx = cx - o.cx, dy = cy - o.cy, reach = r + o.r - m;
			return dx * dx + dy * dy < reach * reach;
		}
		if (isCircle() || o.isCircle()) {
			const DrawnPart& c = isCircle() ? *this : o;
			const Box& b = isCircle() ? o.box : box;
			// Clamping the centre to the box gives the box's nearest point, or the centre itself
			// when it lies inside. A circle of radius 20 around (50, 50) and a box from (65, 40)
			// to (85, 60): the nearest point is (65, 50), 15 away and within the reach of 19, so
			// they meet.
			const float nx = std::clamp(c.cx, b.x, b.x + b.w), ny = std::clamp(c.cy, b.y, b.y + b.h);
			const float dx = c.cx - nx, dy = c.cy - ny, reach = c.r - m;
			return dx * dx + dy * dy < reach * reach;
		}
		return true;
	}
};

// For each part, an earlier part of another control it meets and that
// `counts`, or -1.
std::vector<int> earlierMeetings(const std::vector<DrawnPart>& parts, float width, float height,
	const std::function<bool(const DrawnPart&, const DrawnPart&)>& counts) {
	std::vector<Box> boxes;
	for (const DrawnPart& p : parts)
		boxes.push_back(p.box);
	return earlierMeeting(
		boxes, width, height,
		[&](size_t i, size_t k) {
			// Parts of one control never count against each other, or a knob's caption could be
			// reported for lying under its own dial. The costlier `counts` runs last, after the
			// geometry has agreed.
			const DrawnPart &a = parts[i], &b = parts[k];
			return a.control != b.control && a.meets(b) && counts(a, b);
		},
		std::vector<bool>(parts.size(), false));
}

// Holds references to the recorder, the options and the report, so all three have to outlive it.
// It writes findings into the report as it goes and hands nothing back.
class DescriptionChecker {
public:
	DescriptionChecker(const Recorder& read, const DescriptionOptions& options, DescriptionReport& report)
		: read(read), options(options), report(report) {}

	// The order matters. addAt reads report.sources, which buildSources fills, and checkControls
	// compares positions with the width that checkPanelWidth sets. Identifiers are examined just
	// on lines that the reader took as controls.
	void run() {
		buildSources();
		for (const LineRead& l : read.lines) {
			checkLine(l);
			if (l.kind == QuorbelReadObserver::CONTROL)
				checkIdentifiers(l);
		}
		checkSectionEnd();
		checkPanelWidth();
		checkControls();
	}

private:
	// Takes a 0-based column, as the recorder stores them, and reports a 1-based one.
	void add(Severity severity, const std::string& code, long line, size_t column0, const std::string& message,
		int control = -1) {
		Finding f;
		f.line = (int)line;
		f.column = (int)column0 + 1;
		f.severity = severity;
		f.code = code;
		f.message = message;
		f.control = control;
		report.findings.push_back(f);
	}

	void addAt(Severity severity, const std::string& code, int control, const std::string& identifier,
		const std::string& message) {
		// columnOf gives a 1-based column, and `add` adds one again, hence the subtraction. For an
		// identifier that the line does not have, the finding points at the control's keyword,
		// which is also how callers with an empty name get that position.
		const ControlSource& s = report.sources[control];
		add(severity, code, s.line, (size_t)s.columnOf(identifier) - 1, message, control);
	}

	// A line the author meant as a control line: it names a type or holds an
	// identifier.
	static bool looksLikeControl(const std::string& text) {
		return !QuorbelParser::controlTypeWordIn(text).empty() || holdsIdentifier(text);
	}

	// Reports at most one finding for a line, since each case returns: first a line that starts
	// with white space, then one without a keyword, then one whose keyword is no type, and last a
	// keyword that the reader accepted although it is not exactly a type.
	void checkLine(const LineRead& l) {
		const std::string& t = l.text;
		if (l.kind == QuorbelReadObserver::COMMENT || l.kind == QuorbelReadObserver::SECTION_END)
			return;
		if (trimmed(t).empty())
			return;
		// Looks for the same characters that `trimmed` removes. The line was just found not to be
		// blank, so a position always exists and t[first] below is valid.
		const size_t first = t.find_first_not_of(" \t\r\v\f");
		if (first > 0) {
			if (looksLikeControl(t) && t[first] != ';') {
				const std::string what = t[0] == ' ' ? "a blank" : t[0] == '\t' ? "a tab" : "white space";
				// The keyword reaches to the first plain space. A line that begins with a space
				// therefore has an empty keyword, while one that begins with a tab has the tab and
				// the type together, which `shown` makes visible as \t.
				std::string consequence = l.kind == QuorbelReadObserver::CONTROL
					? "its keyword '" + shown(t.substr(0, t.find(' '))) +
						"' is no control type, so the control gets no widget and no defaults"
					: "it is skipped";
				add(Severity::warning, "indented-line", l.number, 0,
					"the line starts with " + what + ": " + consequence + "; start a control line with its type",
					l.control);
			}
			return;
		}
		if (l.kind == QuorbelReadObserver::NO_KEYWORD) {
			if (t[0] != '<' && looksLikeControl(t))
				add(Severity::warning, "unknown-keyword", l.number, 0,
					"skipped: the line has no blank, so the reader finds no control type in it; write a blank "
					"after the type, as in 'rslider bounds(10, 10, 60, 60)'");
			return;
		}
		const std::string keyword = t.substr(0, t.find(' '));
		const std::string nearest = nearestWord(keyword, typeKeywords());
		if (l.kind == QuorbelReadObserver::NO_CONTROL_TYPE) {
			// Free text stays unreported: a line is named when its first word is close to a type
			// or when it holds an identifier, either of which suggests a control was intended.
			if (!nearest.empty() || holdsIdentifier(t))
				add(Severity::warning, "unknown-keyword", l.number, 0,
					"skipped: '" + shown(keyword) + "' is not a control type; " +
						(nearest.empty() ? "the types are " + typeList() : "did you mean '" + nearest + "'?"));
			return;
		}
		if (QuorbelControl::hasTypeDefaults(keyword))
			return;
		const std::string word = QuorbelParser::controlTypeWordIn(keyword);
		std::string message = "'" + shown(keyword) + "' is read as a control because it holds '" + word +
			"', but it is no control type: the control gets no widget and none of a type's defaults";
		message += nearest.empty() ? "; the types are " + typeList() : "; did you mean '" + nearest + "'?";
		add(Severity::warning, "inexact-keyword", l.number, 0, message, l.control);
	}

	bool isForm(const LineRead& l) const {
		return l.control >= 0 && read.records[l.control].type == "form";
	}

	static std::string typeList() {
		std::string list;
		for (const std::string& t : typeKeywords())
			list += (list.empty() ? "" : ", ") + t;
		return list;
	}

	void checkIdentifiers(const LineRead& l) {
		const std::string& t = l.text;
		// Compares the names written in the line with those the reader applied. The scan starts at
		// the first space, which keeps the keyword itself out of it. A name found at the very
		// column the reader reported is the one that counts, and there is nothing to say about it.
		for (const NameToken& token : namesBeforeParenthesis(t, t.find(' '))) {
			const bool known =
				std::find(identifierNames().begin(), identifierNames().end(), token.name) != identifierNames().end();
			if (!known) {
				const std::string nearest = nearestWord(token.name, identifierNames());
				add(Severity::warning, "unknown-identifier", l.number, token.column,
					"'" + shown(token.name) + "(' is not an identifier and is ignored" +
						(nearest.empty() ? "" : "; did you mean '" + nearest + "('?"),
					l.control);
				continue;
			}
			const IdentifierRead* applied = l.applied(token.name);
			if (applied && applied->column == token.column)
				continue;
			if (token.name == "bypass" && !applied && !isForm(l)) {
				add(Severity::warning, "bypass-route", l.number, token.column,
					"'bypass(' counts only on the form line, for the panel as a whole: here it is ignored", l.control);
				continue;
			}
			// In "rslider size(1, 2), size(3, 4)" the reader's entry is at column 8 and the second
			// name at 20, counted from 0, so the second is a duplicate and the message points to
			// column 9. A name without a blank that comes before the applied one is instead
			// reported for the missing blank.
			const bool blankBefore = token.column > 0 && t[token.column - 1] == ' ';
			if (applied && (blankBefore || applied->column < token.column))
				add(Severity::warning, "duplicate-identifier", l.number, token.column,
					"this second '" + token.name + "(' is ignored: only the first one in a line counts, at column " +
						std::to_string(applied->column + 1),
					l.control);
			else if (!blankBefore)
				add(Severity::warning, "identifier-without-blank", l.number, token.column,
					"'" + token.name + "(' is not read: an identifier needs a blank before it, as in ', " +
						token.name + "('" +
						(applied ? "; the reader takes the one at column " + std::to_string(applied->column + 1) : ""),
					l.control);
		}
		for (const IdentifierRead& id : l.identifiers)
			checkValue(l, id);
	}

	void checkValue(const LineRead& l, const IdentifierRead& id) {
		// The value ends at the first closing parenthesis. In text("a) b") it is therefore "a with
		// a single quote, and an odd number of quotes tells that the parenthesis stood inside
		// them.
		const int quotes = (int)std::count(id.value.begin(), id.value.end(), '"');
		if (!id.closed)
			add(Severity::warning, "unclosed-value", l.number, id.column,
				"'" + id.name + "(' has no closing ')': its value runs to the end of the line", l.control);
		else if (quotes % 2 == 1)
			add(Severity::warning, "unclosed-value", l.number, id.column,
				"the value of '" + id.name +
					"(' ends at the first ')', which lies inside its quotes: a value cannot hold ')'",
				l.control);
		else if (id.name == "text") {
			// Trimming serves the test for an empty value and the suggestion; the quotes are
			// looked for in the untrimmed value, so a blank before the opening quote is reported
			// too. A trimmed text that is not empty guarantees that id.value has a first and a
			// last character.
			const std::string v = trimmed(id.value);
			if (!v.empty() && (id.value[0] != '"' || (id.closed && id.value.back() != '"')))
				add(Severity::warning, "unquoted-text", l.number, id.column,
					"'text(' needs its items in double quotes: the reader drops the first and the last character "
					"inside its parentheses as quotes; write text(\"" +
						shown(v) + "\")",
					l.control);
		}
		// Nothing of a skipped identifier took effect, so remarks on its single numbers would
		// describe readings that were never used.
		if (id.skipped) {
			add(Severity::warning, "bad-number", l.number, id.column,
				"'" + id.name + "(" + shown(id.value) + ")' is skipped: " + id.whySkipped +
					(id.name == "size" ? ", as in size(120, 380)" : ""),
				l.control);
			return;
		}
		if (!id.numbers.empty())
			checkNumbers(l, id);
	}

	void checkNumbers(const LineRead& l, const IdentifierRead& id) {
		// `value` and `corners` are judged as one number and not as a list, so the check for empty
		// places leaves them out.
		const bool list = id.name != "value" && id.name != "corners";
		if (list) {
			// The reader drops empty places, moving the numbers after them up.
			std::string v = id.value;
			// Splits at the commas, keeping empty pieces: "10,,60,60" becomes four places, the
			// second one empty. Without a comma there is a single place, and the size test below
			// then stays silent. A place that holds a blank is not empty here; numberProblem deals
			// with it.
			std::vector<std::string> places;
			size_t start = 0;
			while (true) {
				const size_t comma = v.find(',', start);
				places.push_back(v.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
				if (comma == std::string::npos)
					break;
				start = comma + 1;
			}
			if (places.size() > 1 && std::count(places.begin(), places.end(), std::string()) > 0)
				add(Severity::warning, "bad-number", l.number, id.column,
					"an empty place in '" + id.name + "(' is dropped, so the numbers after it move up one: read as " +
						readingsOf(id),
					l.control);
		}
		// The search starts behind "name(" and moves past each number it finds, so the two numbers
		// in range(1, 1) get columns of their own. If a number's text cannot be found, its finding
		// falls back to the identifier's column.
		size_t from = id.column + id.name.size() + 1;
		for (const NumberRead& n : id.numbers) {
			size_t column = id.column;
			const size_t at = n.text.empty() ? std::string::npos : l.text.find(n.text, from);
			if (at != std::string::npos) {
				from = at + n.text.size();
				// The recorded piece may begin with the blank after the comma; the column is moved
				// to the number itself.
				const size_t lead = n.text.find_first_not_of(" \t");
				column = at + (lead == std::string::npos ? 0 : lead);
			}
			if (!n.used) {
				add(Severity::warning, "bad-number", l.number, column,
					"'" + id.name + "(' takes " + std::to_string(usedCount(id)) + " numbers: '" + shown(trimmed(n.text)) +
						"' and any after it are ignored",
					l.control);
				break;
			}
			const std::string message = numberProblem(id.name, n);
			if (!message.empty())
				add(Severity::warning, "bad-number", l.number, column, message, l.control);
		}
	}

	static int usedCount(const IdentifierRead& id) {
		int n = 0;
		for (const NumberRead& r : id.numbers)
			n += r.used;
		return n;
	}

	static std::string readingsOf(const IdentifierRead& id) {
		std::string s;
		for (const NumberRead& n : id.numbers)
			if (n.used)
				s += (s.empty() ? "" : ", ") + number(n.reading);
		return s;
	}

	// Why the reader did not read the number the author wrote, or "".
	static std::string numberProblem(const std::string& identifier, const NumberRead& n) {
		const std::string t = trimmed(n.text);
		if (t.empty())
			return identifier == "value" ? "" : "an empty number in '" + identifier + "(' is read as 0";
		const bool colour = isColourIdentifier(identifier);
		const bool whole = identifier == "bounds" || identifier == "corners" || identifier == "size";
		// Colour components are compared by their low eight bits: a reading of 300 becomes 44, and
		// -1 becomes 255. The message then names the number that results, not the one written.
		const double read = colour ? (double)((unsigned)(int)n.reading & 0xFFu) : n.reading;
		const std::string quoted = "'" + shown(t) + "' in '" + identifier + "('";
		// The decimal has to cover the whole trimmed text, so characters left over behind a
		// number, as in 12px, also count as not a number.
		if (QuorbelParser::decimalLength(t) != t.size()) {
			std::string hint;
			if (t[0] == '"' || t[0] == '\'')
				hint = "; numbers take no quotes";
			else if (colour && std::isalpha((unsigned char)t[0]))
				hint = "; colours are numbers from 0 to 255, as in colour(255, 128, 0)";
			return quoted + " is not a number: it is read as " + number(read) + hint;
		}
		const double meant = QuorbelParser::decimalReading(t);
		// `range` and `value` are compared as floats. 0.1 has no exact binary form, and its float
		// and double versions differ, so a reading that had passed through a float would otherwise
		// be reported as changed. The other identifiers need an exact match, which reveals a lost
		// fraction such as 10.7 read as 10.
		const bool same = identifier == "range" || identifier == "value" ? (float)meant == (float)read : meant == read;
		if (same)
			return "";
		std::string why;
		if (colour)
			why = ": colour components are whole numbers from 0 to 255";
		else if (whole)
			why = identifier == "bounds" ? ": bounds are whole pixels" : ": it takes whole numbers";
		return quoted + " is read as " + number(read) + why;
	}

	void checkSectionEnd() {
		if (read.lines.empty())
			return;
		// Compares the tag on the first line with the line at which the reader stopped. The cases
		// go from the broadest to the narrowest, and each returns, so at most one finding comes of
		// them.
		const std::string opening = tagName(read.lines.front().text);
		const LineRead& last = read.lines.back();
		if (last.kind != QuorbelReadObserver::SECTION_END) {
			add(Severity::warning, "section-end", last.number, 0,
				"no line holds '</', so the reader takes the whole file as the description section; close the "
				"section with a line such as '</Quorbel>'");
			return;
		}
		// Set just when a closing line was found; with the whole file read as the section, the
		// report keeps its initial value.
		report.sectionEndLine = (int)last.number;
		const std::string closing = tagName(last.text);
		const size_t column = last.text.find("</");
		const std::string lines = last.number > 2
			? "lines 2 to " + std::to_string(last.number - 1) + " were read as its lines"
			: "no line was read as a control";
		if (!opening.empty() && isCsoundTag(opening)) {
			add(Severity::warning, "section-end", 1, 0,
				"the file starts with '<" + opening + ">', not with a description section: the reader takes every "
				"line up to line " + std::to_string(last.number) + ", the first that holds '</', as the description; put "
				"the description section (such as <Quorbel> ... </Quorbel>) first");
			return;
		}
		// Reached by a control line whose text holds '</', for which tagName gives nothing, and by
		// a line such as <b></b>, whose inner text does not begin with a slash.
		if (closing.empty() || closing[0] != '/') {
			add(Severity::warning, "section-end", last.number, column,
				"the description section ends here, at the first line that holds '</', which is no closing tag; " +
					lines + (opening.empty() ? "" : " and none after it; close the section with '</" + opening + ">'"));
			return;
		}
		const std::string closed = closing.substr(1);
		if (!opening.empty() && closed == opening)
			return;
		// Without an opening tag on the first line, any closing tag that is not one of Csound's is
		// accepted as the section's own.
		if (opening.empty() && !isCsoundTag(closed))
			return;
		std::string message = "the description section ends here, at '</" + shown(closed) + ">'";
		if (!opening.empty())
			message += ", not at '</" + opening + ">' which would close its first line";
		if (isCsoundTag(closed))
			message += ": the Csound lines before it were read as description lines";
		message += opening.empty()
			? "; end the section with its own closing line before the Csound file starts"
			: "; close the section with '</" + opening + ">' after its last control";
		add(Severity::warning, "section-end", last.number, column, message);
	}

	// Makes one source for each control, at the same index, with 1-based columns. `columns` holds
	// the identifiers the reader reported, skipped ones included, so a later count() of a name
	// asks whether the line has it, not whether its value was usable.
	void buildSources() {
		report.controls = read.records;
		report.sources.resize(read.records.size());
		for (const LineRead& l : read.lines) {
			if (l.control < 0)
				continue;
			ControlSource& s = report.sources[l.control];
			s.line = (int)l.number;
			s.keywordColumn = 1;
			for (const IdentifierRead& id : l.identifiers)
				s.columns[id.name] = (int)id.column + 1;
		}
	}

	void checkPanelWidth() {
		panelWidth = kDefaultPanelWidth;
		for (size_t i = 0; i < report.controls.size(); i++) {
			const QuorbelControl& c = report.controls[i];
			if (c.type != "form")
				continue;
			// With several forms the last one decides. A width of zero or less is reported and
			// kept, and the later steps allow for it: the overlap search returns nothing and the
			// test against the right edge is left out.
			panelWidth = (float)c.width;
			if (c.width <= 0) {
				const bool given = report.sources[i].columns.count("size") > 0;
				addAt(Severity::error, "panel-width", (int)i, "size",
					"the panel would be " + std::to_string(c.width) + " pixels wide: " +
						(given ? "this form's size( gives no usable width" : "this form has no size(WIDTH, HEIGHT)") +
						"; give it one, as in size(120, 380) for 8 HP");
			}
			else if (c.width % kHp != 0) {
				// Rounds to the nearest HP: 128 / 15 is 8.53, so 135 pixels or 9 HP is suggested.
				// A width of 5 would round to 0, and the lower limit makes it 1.
				const int hp = std::max(1, (int)std::lround((double)c.width / kHp));
				addAt(Severity::note, "panel-width", (int)i, "size",
					"the panel is " + std::to_string(c.width) + " pixels wide, not a whole number of Rack's " +
						std::to_string(kHp) + "-pixel HP, so it leaves a gap beside the next module or overlaps it; " +
						std::to_string(hp * kHp) + " is " + std::to_string(hp) + " HP");
			}
		}
	}

	// The box the panel gives the control's widget, if it makes one that the
	// author places.
	bool widgetBox(const QuorbelControl& c, Box& box) const {
		// On false the box is left as it was, so the result has to be checked unless the control
		// is known to have a widget. Jacks and screws take just their position from the bounds;
		// their size is that of the artwork, whatever width and height the line gives.
		if (!QuorbelControl::hasTypeDefaults(c.type) || c.type == "form")
			return false;
		box = {(float)c.bounds[0], (float)c.bounds[1], (float)c.bounds[2], (float)c.bounds[3]};
		if (c.type == "cvinput" || c.type == "cvoutput") {
			box.w = options.artwork.portWidth;
			box.h = options.artwork.portHeight;
		}
		else if (c.type == "screw") {
			box.w = options.artwork.screwWidth;
			box.h = options.artwork.screwHeight;
		}
		return true;
	}

	static bool takesMouse(const QuorbelControl& c) {
		return c.type == "rslider" || c.type == "button" || c.type == "checkbox" || c.type == "combobox" ||
			c.type == "cvinput" || c.type == "cvoutput";
	}

	static std::string boxText(const Box& b) {
		return number(b.x) + ", " + number(b.y) + ", " + number(b.w) + " x " + number(b.h);
	}

	void checkControls() {
		int parameters = 0;
		std::vector<Box> mouseBoxes;
		std::vector<int> mouseControls;
		for (size_t i = 0; i < report.controls.size(); i++) {
			const QuorbelControl& c = report.controls[i];
			const int index = (int)i;
			// The counter moves for parameters alone, as the test before it ends the expression
			// for the rest. Comparing for equality makes the error appear once, at the first
			// control beyond the limit, and that message counts those after it.
			if (c.isParameter && ++parameters == kModuleParameters + 1) {
				int after = 0;
				for (size_t j = i + 1; j < report.controls.size(); j++)
					after += report.controls[j].isParameter;
				addAt(Severity::error, "too-many-parameters", index, "",
					"this is parameter control number " + std::to_string(parameters) + ": Rack gives a module " +
						std::to_string(kModuleParameters) + " parameters, so it and the " +
						std::to_string(after) + " after it get no parameter and no widget");
			}
			checkChannel(index);
			if (c.isParameter && QuorbelControl::hasTypeDefaults(c.type))
				checkRange(index);
			if (c.type == "image")
				checkImage(index);
			if (c.type == "form")
				checkBypass(index);
			Box box;
			if (!widgetBox(c, box))
				continue;
			checkInsidePanel(index, box);
			// A parameter control beyond the limit gets no widget, so it cannot cover another for
			// the mouse and stays out of the comparison.
			if (takesMouse(c) && !(c.isParameter && parameters > kModuleParameters)) {
				// Only the part inside the panel can meet the mouse.
				Box inside = box;
				// The far edges are taken before the position is clipped. A box at x -10 with
				// width 30 becomes x 0 with width 20. One wholly outside ends up with a width or
				// height of zero or less, which earlierOverlaps passes over.
				const float right = std::min(box.x + box.w, panelWidth), bottom = std::min(box.y + box.h, kPanelHeight);
				inside.x = std::max(box.x, 0.f);
				inside.y = std::max(box.y, 0.f);
				inside.w = right - inside.x;
				inside.h = bottom - inside.y;
				mouseBoxes.push_back(inside);
				// Grows in step with mouseBoxes, so an index returned by the overlap search leads
				// back to the control.
				mouseControls.push_back(index);
			}
		}
		const std::vector<int> overlaps = earlierOverlaps(mouseBoxes, panelWidth, kPanelHeight);
		for (size_t k = 0; k < overlaps.size(); k++) {
			if (overlaps[k] < 0)
				continue;
			const int later = mouseControls[k], earlier = mouseControls[overlaps[k]];
			// The message shows the full boxes and not the clipped ones. Both controls passed
			// widgetBox in the loop above, so its result needs no second check.
			Box a, b;
			widgetBox(report.controls[later], a);
			widgetBox(report.controls[earlier], b);
			const std::string noun = controlNoun(report.controls[later].type);
			addAt(Severity::warning, "overlap", later, "bounds",
				"this " + noun + " (" + boxText(a) + ") overlaps the " + controlNoun(report.controls[earlier].type) +
					" on line " + std::to_string(report.sources[earlier].line) + " (" + boxText(b) +
					"); where they meet, the mouse reaches only this " + noun + ", which lies on top");
		}
		checkDrawnOverlaps();
	}

	// Text drawn from `top` in a box: centred lines of `size` pixels with
	// `spacing` between letters, wrapped at the box's width.
	static Box textExtent(const std::string& text, float x, float top, float w, float size, float spacing) {
		// "Gain" at size 12 and spacing -2 gives 4 * (7.44 - 2) + 2 = 23.76 pixels, the spacing
		// after the last letter being taken back. In a box 80 wide that is one line, 9 high and
		// 28.12 from the left. In a box 20 wide it is two lines of full width, 21 high. Bytes are
		// counted, so letters outside ASCII widen the estimate.
		const float full = std::max(0.f, (float)text.size() * (0.62f * size + spacing) - spacing);
		const float width = std::min(full, w);
		const float lines = w > 0 ? std::max(1.f, std::ceil(full / w)) : 1.f;
		return {x + (w - width) / 2, top + 0.2f * size, width, (lines - 1) * size + 0.75f * size};
	}

	// Appends up to two parts for a control, and none for images, forms and unnamed labels or
	// group boxes. A group box contributes its title alone, so controls placed inside its frame
	// are not taken to cover it.
	void drawnParts(int index, std::vector<DrawnPart>& parts) const {
		const QuorbelControl& c = report.controls[index];
		const std::string text = c.textItems.empty() ? std::string() : c.textItems[0];
		const float x = (float)c.bounds[0], y = (float)c.bounds[1], w = (float)c.bounds[2], h = (float)c.bounds[3];
		DrawnPart p;
		p.control = index;
		if (c.type == "rslider") {
			// As the knob draws it: a circle of half its width's radius,
			// centred a little right of the middle and above it.
			p.kind = DrawnPart::DIAL;
			// For bounds (0, 40, 80, 80) the radius is 40 and the centre is (0 + 40, 40 + 30),
			// that is (40, 70). The dial's extent then runs from y 30, 10 pixels above the bounds,
			// to about y 104.6.
			p.r = (float)(QuorbelParser::saturatingInt(w) / 2);
			p.cx = x + (float)QuorbelParser::saturatingInt(w * 0.13333334f + w * 0.37735847f);
			p.cy = y + (float)QuorbelParser::saturatingInt(h * 0.37735847f);
			p.box = {p.cx - p.r, p.cy - p.r, 2 * p.r, 1.866f * p.r};
			parts.push_back(p);
			if (!text.empty()) {
				// The same record is reused for the caption: the control stays and kind and box
				// are replaced. As a part of its own the caption can meet a neighbour that the
				// dial does not reach.
				p.kind = DrawnPart::CAPTION;
				p.box = textExtent(text, x, y + h - 20, w, 12, -2);
				parts.push_back(p);
			}
			return;
		}
		if (c.type == "label" || c.type == "groupbox") {
			if (text.empty())
				return;
			p.kind = c.type == "label" ? DrawnPart::TEXT : DrawnPart::TITLE;
			p.box = c.type == "label" ? textExtent(text, x, y + 3, w, 14 * 0.9f, -2) : textExtent(text, x, y + 5, w, 12, 0);
			parts.push_back(p);
			return;
		}
		Box box;
		if (c.type == "image" || c.type == "form" || !widgetBox(c, box))
			return;
		p.kind = DrawnPart::WIDGET;
		p.box = box;
		parts.push_back(p);
	}

	// "the dial of this knob", "the title "Tone" of the group box".
	static std::string partName(const DrawnPart& p, const std::string& owner, const std::string& text) {
		switch (p.kind) {
			case DrawnPart::DIAL: return "the dial of " + owner;
			case DrawnPart::CAPTION: return "the caption \"" + text + "\" of " + owner;
			case DrawnPart::TEXT: return "the text \"" + text + "\" of " + owner;
			case DrawnPart::TITLE: return "the title \"" + text + "\" of " + owner;
			case DrawnPart::WIDGET: break;
		}
		return owner;
	}

	std::string drawnText(const DrawnPart& p, bool own) const {
		const QuorbelControl& c = report.controls[p.control];
		const std::string text = c.textItems.empty() ? std::string() : c.textItems[0];
		std::string what = partName(p, (own ? "this " : "the ") + controlNoun(c.type), text);
		if (p.kind == DrawnPart::DIAL) {
			// For a knob at y 40 whose dial begins at y 30 this is 10, and the message mentions it
			// because the overlap may lie where the bounds show nothing.
			const float above = (float)c.bounds[1] - p.box.y;
			what += " (a circle of radius " + number(p.r) + " around " + number(p.cx) + ", " + number(p.cy) +
				(above > 0 ? ", reaching " + number(above) + " px above its bounds" : std::string()) + ")";
		}
		else if (p.kind != DrawnPart::WIDGET)
			what += " (drawn about " + boxText(p.box) + ")";
		else
			what += " (" + boxText(p.box) + ")";
		return what;
	}

	// What the widgets draw, beyond their bounds too: a knob's dial over a
	// group box's title, a label's text under a jack. Two boxes the mouse
	// takes are the bounds check's.
	void checkDrawnOverlaps() {
		std::vector<DrawnPart> parts;
		for (size_t i = 0; i < report.controls.size(); i++)
			if (QuorbelControl::hasTypeDefaults(report.controls[i].type))
				drawnParts((int)i, parts);
		// Leaves out pairs of plain widget boxes, and pairs whose mouse boxes meet, since
		// checkControls has reported those as an overlap already. What remains involves a dial or
		// a text.
		auto counts = [&](const DrawnPart& a, const DrawnPart& b) {
			if (a.kind == DrawnPart::WIDGET && b.kind == DrawnPart::WIDGET)
				return false;
			const QuorbelControl &ca = report.controls[a.control], &cb = report.controls[b.control];
			Box ba, bb;
			return !(takesMouse(ca) && takesMouse(cb) && widgetBox(ca, ba) && widgetBox(cb, bb) && ba.meets(bb));
		};
		const std::vector<int> met = earlierMeetings(parts, panelWidth, kPanelHeight, counts);
		// A knob's dial and its caption may both meet the same label; the pair of control indexes
		// lets just the first of them through. Parts are gathered in control order, so the later
		// part belongs to the later control, the one drawn on top.
		std::set<std::pair<int, int>> reported;
		for (size_t k = 0; k < met.size(); k++) {
			if (met[k] < 0)
				continue;
			const DrawnPart &later = parts[k], &earlier = parts[met[k]];
			if (!reported.insert({later.control, earlier.control}).second)
				continue;
			addAt(Severity::warning, "overlap", later.control, "bounds",
				drawnText(later, true) + " is drawn over " + drawnText(earlier, false) + " on line " +
					std::to_string(report.sources[earlier.control].line) +
					", hiding it where they meet: this line comes later, so it is drawn on top; move one of them");
		}
	}

	void checkChannel(int index) {
		const QuorbelControl& c = report.controls[index];
		const bool parameter = c.isParameter && QuorbelControl::hasTypeDefaults(c.type);
		const bool jackOrLight = c.type == "cvinput" || c.type == "cvoutput" || c.type == "light";
		if (!parameter && !jackOrLight)
			return;
		// The name in the record is not enough, because it may be the type's default. A channel
		// counts as given when the line has the identifier and its name is not blank.
		const bool given = report.sources[index].columns.count("channel") > 0;
		if (given && !trimmed(c.channel).empty())
			return;
		const std::string noun = controlNoun(c.type);
		std::string consequence;
		if (parameter)
			consequence = c.channel.empty() ? "it writes the channel with the empty name"
											: "it writes the default channel \"" + c.channel + "\", shared by every " +
					noun + " without a channel";
		else if (c.type == "light")
			consequence = "it shows the channel with the empty name";
		else
			consequence = "it is bound to the channel with the empty name";
		addAt(Severity::warning, "no-channel", index, "channel",
			"this " + noun + " has no channel: " + consequence + "; give it one, as in channel(\"" +
				(c.type == "light" ? "level" : c.type == "cvoutput" ? "out" : c.type == "cvinput" ? "in" : "gain") +
				"\")");
	}

	// Which jack of the kind has the channel: its type, or "" for none.
	std::string jackTypeOf(const std::string& channel) const {
		// Returns the kind of the first jack with the channel, in the order of the lines.
		for (const QuorbelControl& c : report.controls) {
			if ((c.type == "cvinput" || c.type == "cvoutput") && c.channel == channel)
				return c.type;
		}
		return "";
	}

	bool hasJack(const std::string& type, const std::string& channel) const {
		for (const QuorbelControl& c : report.controls) {
			if (c.type == type && c.channel == channel)
				return true;
		}
		return false;
	}

	// Why a route's channel makes no route, or "": it must be a jack of the
	// direction its place in the pair says.
	std::string routeEndProblem(const std::string& channel, const std::string& type) const {
		// Asked first because an input and an output may share one channel name, and jackTypeOf
		// would tell just the first of them. Once this has failed, a kind found by jackTypeOf can
		// only be the opposite one.
		if (hasJack(type, channel))
			return "";
		const std::string noun = controlNoun(type);
		const std::string other = jackTypeOf(channel);
		if (!other.empty())
			return "\"" + shown(channel) + "\" is the channel of an " + controlNoun(other) + ", not of an " + noun +
				": each pair names the input first, then the output";
		return "no " + noun + " has the channel \"" + shown(channel) + "\"";
	}

	// bypass("in", "out", ...): each pair an input jack's channel and an
	// output jack's, one route per output, which Rack 2 follows while the
	// module is bypassed.
	void checkBypass(int index) {
		if (!report.sources[index].columns.count("bypass"))
			return;
		const std::vector<QuorbelBypassRoute>& routes = report.controls[index].bypassRoutes;
		// The reader's channels: the value's pieces between commas, empty
		// ones dropped.
		size_t named = 0;
		for (const LineRead& l : read.lines) {
			const IdentifierRead* id = l.control == index ? l.applied("bypass") : nullptr;
			if (!id)
				continue;
			// The routes come already paired, so a channel left over at the end does not show in
			// them. Counting the pieces again does: "in", "out", "aux" makes three, and an odd
			// count means that the last has no partner.
			std::istringstream pieces(id->value);
			std::string piece;
			while (std::getline(pieces, piece, ','))
				named += !piece.empty();
		}
		if (routes.empty() || named % 2 == 1)
			addAt(Severity::warning, "bypass-route", index, "bypass",
				routes.empty() ? "'bypass(' names no pair of channels, so Rack 2 passes nothing through; write "
								 "bypass(\"in\", \"out\"), the input's channel, then the output's"
							   : "'bypass(' takes channels in pairs, input then output: its last channel has no "
								 "output and makes no route");
		std::vector<std::string> routed;
		for (const QuorbelBypassRoute& r : routes) {
			// The input's problem is looked for first and the output's just if there is none, so a
			// route gets one finding at most.
			std::string problem = routeEndProblem(r.input, "cvinput");
			if (problem.empty())
				problem = routeEndProblem(r.output, "cvoutput");
			if (problem.empty() && std::find(routed.begin(), routed.end(), r.output) != routed.end())
				problem = "the output \"" + shown(r.output) + "\" has a route already: Rack 2 takes one per output";
			routed.push_back(r.output);
			if (!problem.empty())
				addAt(Severity::warning, "bypass-route", index, "bypass",
					"bypass(\"" + shown(r.input) + "\", \"" + shown(r.output) + "\") makes no route: " + problem);
		}
	}

	void checkRange(int index) {
		const QuorbelControl& c = report.controls[index];
		const float lo = c.range[0], hi = c.range[1];
		const std::string noun = controlNoun(c.type);
		const std::string rangeText = number(lo) + " to " + number(hi);
		// Written as a negation so that equal limits and NaN are caught as well as reversed ones.
		// The return leaves out the two checks below, which mean nothing for a range that holds no
		// values.
		if (!(lo < hi)) {
			addAt(Severity::warning, "empty-range", index, report.sources[index].columns.count("range") ? "range" : "text",
				"the range's minimum " + number(lo) + " is not below its maximum " + number(hi) + ": the " + noun +
					" cannot move");
			return;
		}
		if (!(c.value >= lo && c.value <= hi))
			addAt(Severity::warning, "value-out-of-range", index, "value",
				"value(" + number(c.value) + ") lies outside the range " + rangeText + ": the channel holds " +
					number(c.value) + " until the first control period, when the parameter's value replaces it");
		if (!(c.range[2] >= lo && c.range[2] <= hi))
			addAt(Severity::warning, "value-out-of-range", index, "range",
				"the default " + number(c.range[2]) + " lies outside the range " + rangeText +
					": the host starts the parameter there, where the " + noun + " cannot show it");
	}

	// Without a folder there is no place to look from, so nothing is checked. Otherwise a relative
	// name is tried beside the instrument first, and one that begins with res/ then in the
	// resources folder: with that folder at /b/res, "res/a.svg" becomes /b/res/a.svg. When both
	// are missing, the reason given is that of the second path.
	void checkImage(int index) {
		const QuorbelControl& c = report.controls[index];
		if (options.folder.empty() || c.file.empty())
			return;
		std::string path = c.file[0] == '/' ? c.file : options.folder + "/" + c.file;
		if (!fileExists(path) && c.file[0] != '/' && c.file.compare(0, 4, "res/") == 0 && !options.resFolder.empty())
			path = options.resFolder + "/" + c.file.substr(4);
		const std::string why = whyNoImage(path);
		if (!why.empty()) {
			const bool missing = why == "does not exist";
			addAt(Severity::warning, "missing-file", index, "file",
				"the image \"" + shown(c.file) + "\" " + why +
					(missing && c.file[0] != '/' ? " beside the instrument" : "") +
					": the image shows a plain rectangle");
			return;
		}
		// Parsed just to learn whether it can be; the pointer frees the document through
		// nsvgDelete when the function ends, and does not call it for null.
		std::unique_ptr<NSVGimage, void (*)(NSVGimage*)> svg(nsvgParseFromFile(path.c_str(), "px", 96), nsvgDelete);
		if (!svg)
			addAt(Severity::warning, "missing-file", index, "file",
				"the image \"" + shown(c.file) + "\" does not parse as SVG: the image shows a plain rectangle");
	}

	void checkInsidePanel(int index, const Box& b) {
		// Names the first edge that is crossed, in the order top left, right, bottom. A box that
		// ends exactly on the edge is inside: y 360 with height 20 reaches 380 and passes. The
		// right edge is left out when the panel has no positive width, which checkPanelWidth has
		// reported.
		const QuorbelControl& c = report.controls[index];
		std::string where;
		if (b.x < 0 || b.y < 0)
			where = "lies at a negative position, outside the panel's top left corner";
		else if (panelWidth > 0 && b.x + b.w > panelWidth)
			where = "reaches x " + number(b.x + b.w) + ", beyond the panel's width of " + number(panelWidth) + " pixels";
		else if (b.y + b.h > kPanelHeight)
			where = "reaches y " + number(b.y + b.h) + ", beyond Rack's panel height of " + number(kPanelHeight) +
				" pixels";
		if (where.empty())
			return;
		const bool artwork = c.type == "cvinput" || c.type == "cvoutput" || c.type == "screw";
		addAt(Severity::warning, "outside-panel", index, "bounds",
			"this " + controlNoun(c.type) + " (" + boxText(b) + (artwork ? ", the size of its artwork" : "") + ") " +
				where + ": Rack shows nothing outside the panel");
	}

	const Recorder& read;
	const DescriptionOptions& options;
	DescriptionReport& report;
	// In pixels, and valid for the checks once checkPanelWidth has run; a description without a
	// form keeps the default.
	float panelWidth = kDefaultPanelWidth;
};

} // namespace

int ControlSource::columnOf(const std::string& identifier) const {
	// An identifier the line does not have gives the column of the keyword, so a finding about
	// something missing still points at the control.
	auto it = columns.find(identifier);
	return it == columns.end() ? keywordColumn : it->second;
}

std::string controlNoun(const std::string& type) {
	static const std::map<std::string, std::string> nouns = {{"rslider", "knob"}, {"button", "button"},
		{"checkbox", "checkbox"}, {"combobox", "combo box"}, {"cvinput", "input jack"}, {"cvoutput", "output jack"},
		{"light", "light"}, {"label", "label"}, {"groupbox", "group box"}, {"image", "image"}, {"screw", "screw"},
		{"form", "form"}};
	// A control can carry a keyword that is no exact type, so an unknown name gets the general
	// word instead of failing.
	auto it = nouns.find(type);
	return it == nouns.end() ? "control" : it->second;
}

namespace {

Finding fileFinding(Severity severity, const char* code, int line, const std::string& message) {
	Finding f;
	f.line = line;
	f.column = line > 0 ? 1 : 0;
	f.severity = severity;
	f.code = code;
	f.message = message;
	return f;
}

// How the file is written, as the reader and Csound take it: a byte-order
// mark both skip, lone carriage returns both read as line ends.
void checkEncoding(const std::string& text, DescriptionReport& report) {
	// A text shorter than three bytes is compared as far as it goes and simply does not match;
	// position 0 is valid even for an empty text.
	if (text.compare(0, 3, "\xEF\xBB\xBF") == 0)
		report.findings.push_back(fileFinding(Severity::note, "byte-order-mark", 1,
			"the file starts with a UTF-8 byte-order mark, which the module and Csound skip; an editor saving "
			"\"UTF-8 without BOM\" leaves it out"));
	// A carriage return followed by a line feed passes, while one at the very end of the text
	// counts as alone. Counting line feeds gives the right line number because the function
	// returns at the first lone carriage return, so none has gone uncounted before it.
	for (size_t i = 0, line = 1; i < text.size(); i++) {
		if (text[i] == '\n')
			line++;
		else if (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n')) {
			report.findings.push_back(fileFinding(Severity::note, "line-ends", (int)line,
				"this line ends in a carriage return alone (old Mac line ends), read as a line end as Csound reads "
				"it; save the file with Unix (LF) line ends so every tool agrees"));
			return;
		}
	}
}

} // namespace

// The reader has to finish before the checker starts, as the checker works from the recorder alone
// and not from the text. The checks add findings in their own order, and the final sort brings
// them into reading order; being stable, it keeps findings at the same place in the order they
// were made.
DescriptionReport checkDescription(const std::string& text, const DescriptionOptions& options) {
	Recorder recorder;
	std::istringstream in(text);
	QuorbelParser::readControls(in, "", &recorder);
	DescriptionReport report;
	DescriptionChecker(recorder, options, report).run();
	checkEncoding(text, report);
	std::stable_sort(report.findings.begin(), report.findings.end(), [](const Finding& a, const Finding& b) {
		return a.line != b.line ? a.line < b.line : a.column < b.column;
	});
	return report;
}

} // namespace quorbel
