#include "QuorbelParser.hpp"

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <locale>
#include <sstream>

#include <sys/stat.h>

int QuorbelParser::colourArray[4] = {255, 255, 255, 255};

namespace {

bool isWhiteSpace(char c) {
	return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool isDigit(char c) {
	return c >= '0' && c <= '9';
}

// Splits at commas and drops empty pieces, as every list identifier does.
std::vector<std::string> splitDroppingEmpty(const std::string& s) {
	std::vector<std::string> pieces;
	std::string::size_type start = 0;
	while (start <= s.size()) {
		std::string::size_type comma = s.find(',', start);
		if (comma == std::string::npos)
			comma = s.size();
		if (comma > start)
			pieces.push_back(s.substr(start, comma - start));
		start = comma + 1;
	}
	return pieces;
}

// The line from `start` up to its next ")" or its end. Only the value is
// copied: a line may be megabytes long and is read for many identifiers.
std::string upToClose(const std::string& line, std::string::size_type start) {
	const std::string::size_type close = line.find(')', start);
	return line.substr(start, close == std::string::npos ? std::string::npos : close - start);
}

// The rest of the line after the search text, cut before its first ")".
std::string valueAfter(const std::string& line, const std::string& searchText) {
	std::string::size_type p = line.find(searchText);
	if (p == std::string::npos)
		return std::string();
	return upToClose(line, p + searchText.size());
}

void removeQuotes(std::string& s) {
	std::string::size_type out = 0;
	for (std::string::size_type i = 0; i < s.size(); i++) {
		if (s[i] != '"')
			s[out++] = s[i];
	}
	s.resize(out);
}

unsigned char lowByte(int v) {
	return static_cast<unsigned char>(static_cast<unsigned int>(v) & 0xFFu);
}

// Identifiers are shown in diagnostics, but a line may be a megabyte long.
std::string shortened(const std::string& s) {
	const std::string::size_type limit = 60;
	if (s.size() <= limit)
		return s;
	return s.substr(0, limit) + "...";
}

} // namespace

std::string QuorbelParser::controlTypeWordIn(const std::string& keyword) {
	static const char* const words[] = {"slider", "button", "checkbox", "groupbox", "form", "image", "light", "cvinput",
		"cvoutput", "combobox", "cslider", "label", "screw"};
	for (const char* w : words) {
		if (keyword.find(w) != std::string::npos)
			return w;
	}
	return std::string();
}

int QuorbelParser::saturatingInt(double value) {
	if (std::isnan(value))
		return 0;
	if (value >= static_cast<double>(INT_MAX))
		return INT_MAX;
	if (value <= static_cast<double>(INT_MIN))
		return INT_MIN;
	return static_cast<int>(value);
}

float QuorbelParser::saturatingFloat(double value) {
	if (std::isnan(value))
		return 0.f;
	if (value > static_cast<double>(FLT_MAX))
		return FLT_MAX;
	if (value < -static_cast<double>(FLT_MAX))
		return -FLT_MAX;
	return static_cast<float>(value);
}

std::string::size_type QuorbelParser::decimalLength(const std::string& text) {
	std::string::size_type i = 0;
	const std::string::size_type n = text.size();
	while (i < n && isWhiteSpace(text[i]))
		i++;
	if (i < n && (text[i] == '+' || text[i] == '-'))
		i++;
	std::string::size_type digits = 0;
	while (i < n && isDigit(text[i])) {
		i++;
		digits++;
	}
	if (i < n && text[i] == '.') {
		i++;
		while (i < n && isDigit(text[i])) {
			i++;
			digits++;
		}
	}
	if (digits == 0)
		return 0;
	if (i < n && (text[i] == 'e' || text[i] == 'E')) {
		std::string::size_type j = i + 1;
		if (j < n && (text[j] == '+' || text[j] == '-'))
			j++;
		if (j < n && isDigit(text[j])) {
			while (j < n && isDigit(text[j]))
				j++;
			i = j;
		}
	}
	return i;
}

double QuorbelParser::decimalReading(const std::string& text) {
	const std::string::size_type end = decimalLength(text);
	if (end == 0)
		return 0.0;
	std::string::size_type start = 0;
	while (start < end && isWhiteSpace(text[start]))
		start++;
	// The classic locale keeps "." the decimal point whatever the host set.
	std::istringstream in(text.substr(start, end - start));
	in.imbue(std::locale::classic());
	double result = 0.0;
	in >> result;
	if (std::isinf(result))
		result = result > 0 ? DBL_MAX : -DBL_MAX;
	return result;
}

namespace {

// Shared by both integer readings; `ok` is false without digits or on
// overflow, and `end` is where the number stops.
int readInteger(const std::string& text, bool& ok, std::string::size_type& end) {
	std::string::size_type i = 0;
	const std::string::size_type n = text.size();
	end = 0;
	while (i < n && isWhiteSpace(text[i]))
		i++;
	bool negative = false;
	if (i < n && (text[i] == '+' || text[i] == '-')) {
		negative = text[i] == '-';
		i++;
	}
	if (i >= n || !isDigit(text[i])) {
		ok = false;
		return 0;
	}
	ok = true;
	long long magnitude = 0;
	const long long limit = negative ? -static_cast<long long>(INT_MIN) : static_cast<long long>(INT_MAX);
	for (; i < n && isDigit(text[i]); i++) {
		magnitude = magnitude * 10 + (text[i] - '0');
		if (magnitude > limit) {
			ok = false;
			magnitude = limit;
			// Consume the remaining digits so the reading stops where the number does.
		}
	}
	end = i;
	return negative ? static_cast<int>(-magnitude) : static_cast<int>(magnitude);
}

} // namespace

std::string::size_type QuorbelParser::integerLength(const std::string& text) {
	bool ok = false;
	std::string::size_type end = 0;
	readInteger(text, ok, end);
	return end;
}

int QuorbelParser::integerReading(const std::string& text) {
	bool ok = false;
	std::string::size_type end = 0;
	return readInteger(text, ok, end);
}

bool QuorbelParser::strictIntegerReading(const std::string& text, int& result) {
	bool ok = false;
	std::string::size_type end = 0;
	int v = readInteger(text, ok, end);
	if (ok)
		result = v;
	return ok;
}

std::string QuorbelParser::getParameter(const std::string& line, const std::string& searchText) {
	std::string rest = searchText.empty() ? upToClose(line, 0) : valueAfter(line, searchText);
	removeQuotes(rest);
	return rest;
}

std::string QuorbelParser::trim(const std::string& text, const std::string& characters) {
	if (text.empty())
		return std::string();
	std::string::size_type first = text.find_first_not_of(characters);
	if (first == std::string::npos)
		return std::string();
	std::string::size_type last = text.find_last_not_of(characters);
	return text.substr(first, last - first + 1);
}

int* QuorbelParser::getColourFromText(std::string name, std::string line) {
	std::vector<std::string> pieces = splitDroppingEmpty(valueAfter(line, name + "("));
	for (std::size_t i = 0; i < pieces.size() && i < 4; i++)
		colourArray[i] = saturatingInt(decimalReading(pieces[i]));
	return colourArray;
}

bool QuorbelParser::isRegularFile(const std::string& path) {
	struct stat info;
	return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

void QuorbelParser::resetColourMemory() {
	for (int& c : colourArray)
		c = 255;
}

namespace {

// Tells the observer about an identifier the reader applies. `at` is where
// its name starts in the line.
void tellIdentifier(QuorbelReadObserver* observer, const std::string& line, const std::string& name,
	std::string::size_type at) {
	if (!observer)
		return;
	const std::string::size_type open = at + name.size() + 1;
	const std::string value = open <= line.size() ? upToClose(line, open) : std::string();
	observer->identifier(name, at, value, open <= line.size() && line.find(')', open) != std::string::npos);
}

// The identifier's name, where its search text " name(" starts at `found`.
std::string::size_type nameAt(std::string::size_type found) {
	return found + 1;
}

void tellNumbers(QuorbelReadObserver* observer, const std::vector<std::string>& pieces, std::size_t used,
	const std::vector<double>& readings) {
	if (!observer)
		return;
	for (std::size_t i = 0; i < pieces.size(); i++)
		observer->number(pieces[i], i < readings.size() ? readings[i] : 0.0, i < used);
}

// The description's lines as Csound reads a file's lines: a carriage return
// alone ends one too, as older Mac editors save them. A line that ends in
// CR LF keeps its CR, as it always has. A UTF-8 byte-order mark before the
// first line is no part of it.
class LineReader {
public:
	explicit LineReader(std::istream& in) : in(in), first(true) {}

	bool next(std::string& line) {
		if (rest.empty()) {
			if (!std::getline(in, rest))
				return false;
			if (first && rest.compare(0, 3, "\xEF\xBB\xBF") == 0)
				rest.erase(0, 3);
			first = false;
			if (rest.empty()) {
				line.clear();
				return true;
			}
		}
		const std::string::size_type cr = rest.find('\r');
		if (cr == std::string::npos || cr + 1 == rest.size()) {
			line.swap(rest);
			rest.clear();
			return true;
		}
		line.assign(rest, 0, cr);
		rest.erase(0, cr + 1);
		return true;
	}

private:
	std::istream& in;
	// What the last read holds past a lone CR; never empty while it holds
	// a line.
	std::string rest;
	bool first;
};

} // namespace

std::vector<QuorbelControl> QuorbelParser::getQuorbelControlVector(std::string path) {
	// A directory opens as a stream on some systems and then fails to read,
	// and a FIFO blocks the open: refusing both up front keeps that path as
	// quiet as a missing file.
	if (!isRegularFile(path))
		return std::vector<QuorbelControl>();
	std::ifstream in(path.c_str(), std::ios::in | std::ios::binary);
	if (!in)
		return std::vector<QuorbelControl>();
	return readControls(in, path);
}

namespace {

// The lines before the section's end, read once ahead where the stream can
// go back: the records are then allocated once, while a vector that grows
// by doubling needs up to three times their size as it moves them.
std::size_t linesBeforeSectionEnd(std::istream& in) {
	const std::istream::pos_type start = in.tellg();
	if (start == std::istream::pos_type(-1))
		return 0;
	std::size_t lines = 0;
	std::string line;
	while (std::getline(in, line) && line.find("</") == std::string::npos)
		lines++;
	in.clear();
	in.seekg(start);
	return in ? lines : 0;
}

} // namespace

std::vector<QuorbelControl> QuorbelParser::readControls(std::istream& in, const std::string& name,
	QuorbelReadObserver* observer) {
	std::vector<QuorbelControl> result;
	result.reserve(linesBeforeSectionEnd(in));

	// Each instrument starts from the same colours: carried over from another
	// file, a partial colour would depend on what was loaded before.
	resetColourMemory();

	std::string line;
	long lineNumber = 0;
	LineReader lines(in);
	while (lines.next(line)) {
		lineNumber++;
		if (line.find("</") != std::string::npos) {
			if (observer)
				observer->line(lineNumber, line, QuorbelReadObserver::SECTION_END);
			break;
		}
		QuorbelReadObserver::LineKind kind = QuorbelReadObserver::CONTROL;
		std::string::size_type blank = line.find(' ');
		if (!line.empty() && line[0] == ';')
			kind = QuorbelReadObserver::COMMENT;
		else if (blank == std::string::npos || blank == 0)
			kind = QuorbelReadObserver::NO_KEYWORD;
		else if (controlTypeWordIn(line.substr(0, blank)).empty())
			kind = QuorbelReadObserver::NO_CONTROL_TYPE;
		if (observer)
			observer->line(lineNumber, line, kind);
		if (kind != QuorbelReadObserver::CONTROL)
			continue;
		result.push_back(readControl(line, name, lineNumber, observer));
		if (observer)
			observer->control(result.back());
	}
	return result;
}

QuorbelControl QuorbelParser::readControl(const std::string& line, const std::string& name, long lineNumber,
	QuorbelReadObserver* observer) {
	const std::string keyword = line.substr(0, line.find(' '));
	QuorbelControl control(keyword);
	control.type = keyword;
	readTexts(line, control, observer);
	readColours(line, control, observer);
	readNumbers(line, name, lineNumber, control, observer);
	return control;
}

void QuorbelParser::readTexts(const std::string& line, QuorbelControl& control, QuorbelReadObserver* observer) {
	if (line.find(" caption(") != std::string::npos) {
		tellIdentifier(observer, line, "caption", line.find("caption("));
		control.caption = getParameter(line, "caption(");
	}

	std::string::size_type textPos = line.find(" text(");
	if (textPos != std::string::npos) {
		tellIdentifier(observer, line, "text", nameAt(textPos));
		readItems(line, textPos, control);
	}

	std::string::size_type found = line.find(" channel(");
	if (found != std::string::npos) {
		tellIdentifier(observer, line, "channel", nameAt(found));
		control.channel = getParameter(line, " channel(");
	}
	found = line.find(" file(");
	if (found != std::string::npos) {
		tellIdentifier(observer, line, "file", nameAt(found));
		control.file = getParameter(line, " file(");
	}
	// Only the panel as a whole has a bypass: on any other line the
	// identifier is unknown, and skipped as unknown ones are.
	found = line.find(" bypass(");
	if (found != std::string::npos && control.type == "form") {
		tellIdentifier(observer, line, "bypass", nameAt(found));
		readBypassRoutes(upToClose(line, found + 8), control);
	}
}

void QuorbelParser::readBypassRoutes(const std::string& value, QuorbelControl& control) {
	// Channels in pairs, input then output; a last channel without its pair
	// makes no route.
	std::vector<std::string> channels;
	for (std::string piece : splitDroppingEmpty(value)) {
		removeQuotes(piece);
		channels.push_back(trim(piece, " \t"));
	}
	for (std::size_t i = 0; i + 1 < channels.size(); i += 2) {
		QuorbelBypassRoute route;
		route.input = channels[i];
		route.output = channels[i + 1];
		control.bypassRoutes.push_back(route);
	}
}

void QuorbelParser::readColours(const std::string& line, QuorbelControl& control, QuorbelReadObserver* observer) {
	struct ColourIdentifier {
		const char* name;
		NVGcolor QuorbelControl::*field;
	};
	static const ColourIdentifier colourIdentifiers[] = {
		{" colour", &QuorbelControl::colour},
		{" outlinecolour", &QuorbelControl::outlineColour},
		{" colour:0", &QuorbelControl::colour0},
		{" colour:1", &QuorbelControl::colour1},
		{" textcolour", &QuorbelControl::textColour},
		{" trackercolour", &QuorbelControl::trackerColour},
		{" fontcolour", &QuorbelControl::fontColour},
	};
	for (const ColourIdentifier& id : colourIdentifiers) {
		const std::string colourName = id.name;
		const std::string::size_type found = line.find(colourName + "(");
		if (found == std::string::npos)
			continue;
		const int* c = getColourFromText(colourName, line);
		control.*id.field = nvgRGBA(lowByte(c[0]), lowByte(c[1]), lowByte(c[2]), lowByte(c[3]));
		if (observer) {
			tellIdentifier(observer, line, colourName.substr(1), nameAt(found));
			const std::vector<std::string> pieces = splitDroppingEmpty(valueAfter(line, colourName + "("));
			std::vector<double> readings;
			for (std::size_t i = 0; i < pieces.size() && i < 4; i++)
				readings.push_back(saturatingInt(decimalReading(pieces[i])));
			tellNumbers(observer, pieces, 4, readings);
		}
	}
}

void QuorbelParser::readNumbers(const std::string& line, const std::string& name, long lineNumber,
	QuorbelControl& control, QuorbelReadObserver* observer) {
	std::string::size_type found = line.find(" bounds(");
	if (found != std::string::npos) {
		tellIdentifier(observer, line, "bounds", nameAt(found));
		std::vector<std::string> pieces = splitDroppingEmpty(valueAfter(line, " bounds("));
		std::vector<double> readings;
		for (std::size_t i = 0; i < pieces.size() && i < 4; i++) {
			control.bounds[i] = saturatingInt(decimalReading(pieces[i]));
			readings.push_back(control.bounds[i]);
		}
		tellNumbers(observer, pieces, 4, readings);
	}

	found = line.find(" size(");
	if (found != std::string::npos) {
		tellIdentifier(observer, line, "size", nameAt(found));
		readSize(line, found, name, lineNumber, control, observer);
	}

	found = line.find(" range(");
	if (found != std::string::npos) {
		tellIdentifier(observer, line, "range", nameAt(found));
		std::vector<std::string> pieces = splitDroppingEmpty(valueAfter(line, " range("));
		std::vector<double> readings;
		for (std::size_t i = 0; i < pieces.size() && i < 5; i++) {
			control.range[i] = saturatingFloat(decimalReading(pieces[i]));
			readings.push_back(control.range[i]);
		}
		tellNumbers(observer, pieces, 5, readings);
	}

	found = line.find(" value(");
	if (found != std::string::npos) {
		tellIdentifier(observer, line, "value", nameAt(found));
		const std::string v = getParameter(line, " value(");
		control.value = v.empty() ? 0.f : saturatingFloat(decimalReading(v));
		tellNumbers(observer, std::vector<std::string>(1, v), 1, std::vector<double>(1, control.value));
	}

	found = line.find(" corners(");
	if (found != std::string::npos) {
		tellIdentifier(observer, line, "corners", nameAt(found));
		const std::string v = getParameter(line, " corners(");
		control.corners = integerReading(v);
		tellNumbers(observer, std::vector<std::string>(1, v), 1, std::vector<double>(1, control.corners));
	}
}

void QuorbelParser::readItems(const std::string& line, std::string::size_type textPos, QuorbelControl& control) {
	// The character right after "(" is taken as the opening quote, and the
	// one before the first ")" after it as the closing quote.
	const std::string::size_type start = textPos + 7;
	std::string s;
	if (start <= line.size()) {
		const std::string::size_type q = line.find(')', start);
		s = line.substr(start, q != std::string::npos && q > start ? q - 1 - start : std::string::npos);
	}
	removeQuotes(s);
	if (s.find(',') != std::string::npos) {
		for (const std::string& piece : splitDroppingEmpty(s))
			control.textItems.push_back(trim(piece, " \t"));
	}
	else if (control.textItems.empty()) {
		control.textItems.push_back(s);
	}
	else {
		control.textItems[0] = s;
	}
	const float n = static_cast<float>(control.textItems.size());
	if (control.type == "combobox")
		control.range = {0.f, n, 0.f, 1.f, 1.f};
	else if (control.type == "cslider")
		control.range = {0.f, n >= 2.f ? n - 2.f : 0.f, 0.f, 1.f, 1.f};
}

void QuorbelParser::readSize(const std::string& line, std::string::size_type sizePos, const std::string& name,
	long lineNumber, QuorbelControl& control, QuorbelReadObserver* observer) {
	// The height is looked for inside the parentheses only: a later
	// identifier's comma must not turn size(100) into a bad height.
	const std::string s = upToClose(line, sizePos + 6);
	const bool closed = line.find(')', sizePos + 6) != std::string::npos;
	std::string::size_type comma = s.find(',');
	const std::string widthText = comma == std::string::npos ? s : s.substr(0, comma);
	const std::string heightText = comma == std::string::npos ? s : s.substr(comma + 1);
	int w = 0, h = 0;
	if (strictIntegerReading(widthText, w) && strictIntegerReading(heightText, h)) {
		control.width = w;
		control.height = h;
		std::vector<std::string> pieces;
		pieces.push_back(widthText);
		pieces.push_back(heightText);
		std::vector<double> readings;
		readings.push_back(w);
		readings.push_back(h);
		tellNumbers(observer, pieces, 2, readings);
		return;
	}
	const std::string why = "width and height need whole numbers";
	if (observer) {
		observer->identifierSkipped("size", nameAt(sizePos), why);
		return;
	}
	std::string shown = "size(" + s + (closed ? ")" : "");
	std::printf("%s:%ld: malformed identifier %s skipped: %s\n", name.c_str(), lineNumber, shortened(shown).c_str(),
		why.c_str());
	std::fflush(stdout);
}

int QuorbelParser::getNumberOfControlChannels(std::vector<QuorbelControl> controls) {
	int count = 0;
	for (const QuorbelControl& c : controls) {
		if (c.type == "form" || c.type == "groupbox" || c.type == "cvinput" || c.type == "cvoutput")
			continue;
		count++;
	}
	return count;
}

std::vector<QuorbelControl> QuorbelParser::getAudioChannels(std::vector<QuorbelControl> controls, std::string type) {
	std::vector<QuorbelControl> result;
	for (const QuorbelControl& c : controls) {
		if (c.type == type)
			result.push_back(c);
	}
	return result;
}
