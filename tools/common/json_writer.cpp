/*
 * Builds JSON text by appending to one growing string. Values, keys and opening brackets first go
 * through beforeValue(), which writes the comma and line break owed to the innermost open
 * container on the stack; a key sets a flag so that its value gets neither. Numbers are tried at
 * rising precision until the text reads back equal, and strings are escaped while their UTF-8 is
 * checked. Callers must pair each begin with its end and, inside an object, call key() before each
 * value.
 */
#include "json_writer.hpp"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <cstdlib>

namespace quorbel {

namespace {

// %g turns to an exponent once the digits it keeps stop short of the decimal
// point, so 44100 came out as 4.41e+04. Such a number is whole; below 1e21 it
// is written out in full, as JavaScript writes numbers.
std::string wholeInFull(const char* shortest, double value) {
	// 1e+06 is rewritten as 1000000, while 1e-07 keeps its exponent because a minus follows the e.
	const char* e = std::strchr(shortest, 'e');
	if (!e || e[1] != '+' || std::fabs(value) >= 1e21)
		return shortest;
	// Below 1e21 there are at most 21 digits and a sign, so 32 bytes hold the text.
	char buf[32];
	std::snprintf(buf, sizeof(buf), "%.0f", value);
	return buf;
}

} // namespace

std::string shortestFloat(float value) {
	if (!std::isfinite(value))
		return "null";
	char buf[64];
	// Nine significant digits tell any two floats apart, so the last try reads back equal at the
	// latest; 0.1f already stops at precision 1.
	for (int precision = 1; precision <= 9; precision++) {
		std::snprintf(buf, sizeof(buf), "%.*g", precision, (double)value);
		if (std::strtof(buf, nullptr) == value)
			break;
	}
	return wholeInFull(buf, value);
}

std::string shortestDouble(double value) {
	if (!std::isfinite(value))
		return "null";
	char buf[64];
	for (int precision = 1; precision <= 17; precision++) {
		std::snprintf(buf, sizeof(buf), "%.*g", precision, value);
		if (std::strtod(buf, nullptr) == value)
			break;
	}
	return wholeInFull(buf, value);
}

namespace {

// Length of the valid UTF-8 sequence starting at s[i], or 0.
size_t utf8Length(const std::string& s, size_t i) {
	unsigned char c = (unsigned char)s[i];
	size_t n;
	unsigned int cp;
	if (c < 0x80)
		return 1;
	else if ((c & 0xE0) == 0xC0) {
		n = 2;
		cp = c & 0x1F;
	}
	else if ((c & 0xF0) == 0xE0) {
		n = 3;
		cp = c & 0x0F;
	}
	else if ((c & 0xF8) == 0xF0) {
		n = 4;
		cp = c & 0x07;
	}
	else
		return 0;
	// A sequence cut off by the end of the string is invalid, and the loop below must not read
	// past it.
	if (i + n > s.size())
		return 0;
	for (size_t k = 1; k < n; k++) {
		unsigned char cc = (unsigned char)s[i + k];
		if ((cc & 0xC0) != 0x80)
			return 0;
		// Each continuation byte adds six bits: C3 A9 gives 3, then 3 << 6 | 0x29 = 0xE9.
		cp = (cp << 6) | (cc & 0x3F);
	}
	// Overlong forms, surrogates and values past Unicode are not text.
	if ((n == 2 && cp < 0x80) || (n == 3 && cp < 0x800) || (n == 4 && cp < 0x10000) || cp > 0x10FFFF ||
		(cp >= 0xD800 && cp <= 0xDFFF))
		return 0;
	return n;
}

} // namespace

std::string jsonString(const std::string& s) {
	std::string out = "\"";
	for (size_t i = 0; i < s.size();) {
		unsigned char c = (unsigned char)s[i];
		switch (c) {
			case '"': out += "\\\""; i++; continue;
			case '\\': out += "\\\\"; i++; continue;
			case '\n': out += "\\n"; i++; continue;
			case '\r': out += "\\r"; i++; continue;
			case '\t': out += "\\t"; i++; continue;
			default: break;
		}
		if (c < 0x20 || c == 0x7f) {
			char buf[8];
			std::snprintf(buf, sizeof(buf), "\\u%04x", c);
			out += buf;
			i++;
			continue;
		}
		size_t n = utf8Length(s, i);
		if (n == 0) {
			out += "\\ufffd";
			// Stepping over one byte only lets a valid character right after a bad byte survive.
			i++;
			continue;
		}
		out.append(s, i, n);
		i += n;
	}
	out += "\"";
	return out;
}

void JsonWriter::newline() {
	if (!pretty)
		return;
	out += "\n";
	out.append(stack.size() * 2, ' ');
}

void JsonWriter::beforeValue() {
	// The key already wrote the comma and line break and was counted, so its value just follows
	// it.
	if (afterKey) {
		afterKey = false;
		return;
	}
	if (!stack.empty()) {
		if (stack.back().count > 0)
			out += ",";
		stack.back().count++;
		newline();
	}
}

JsonWriter& JsonWriter::beginObject() {
	beforeValue();
	out += "{";
	stack.push_back({true, 0});
	return *this;
}

JsonWriter& JsonWriter::endObject() {
	// Read before the pop discards the level; the pop then comes before newline() so that the
	// bracket is indented like the line that opened it. An empty container closes at once, as {}.
	bool empty = stack.back().count == 0;
	stack.pop_back();
	if (!empty)
		newline();
	out += "}";
	return *this;
}

JsonWriter& JsonWriter::beginArray() {
	beforeValue();
	out += "[";
	stack.push_back({false, 0});
	return *this;
}

JsonWriter& JsonWriter::endArray() {
	bool empty = stack.back().count == 0;
	stack.pop_back();
	if (!empty)
		newline();
	out += "]";
	return *this;
}

JsonWriter& JsonWriter::key(const std::string& k) {
	beforeValue();
	out += jsonString(k);
	out += pretty ? ": " : ":";
	afterKey = true;
	return *this;
}

JsonWriter& JsonWriter::value(const std::string& s) {
	beforeValue();
	out += jsonString(s);
	return *this;
}

// Without this overload a string literal would convert to bool and be written as true.
JsonWriter& JsonWriter::value(const char* s) {
	return value(std::string(s));
}

JsonWriter& JsonWriter::value(bool b) {
	beforeValue();
	out += b ? "true" : "false";
	return *this;
}

JsonWriter& JsonWriter::value(int i) {
	beforeValue();
	out += std::to_string(i);
	return *this;
}

JsonWriter& JsonWriter::value(long long i) {
	beforeValue();
	out += std::to_string(i);
	return *this;
}

JsonWriter& JsonWriter::value(float f) {
	beforeValue();
	out += shortestFloat(f);
	return *this;
}

JsonWriter& JsonWriter::value(double d) {
	beforeValue();
	out += shortestDouble(d);
	return *this;
}

JsonWriter& JsonWriter::null() {
	beforeValue();
	out += "null";
	return *this;
}

// The items are appended as they stand, so each must already be JSON text, such as a result of
// shortestFloat().
JsonWriter& JsonWriter::inlineArray(const std::vector<std::string>& items) {
	beforeValue();
	out += "[";
	for (size_t i = 0; i < items.size(); i++) {
		if (i)
			out += pretty ? ", " : ",";
		out += items[i];
	}
	out += "]";
	return *this;
}

} // namespace quorbel
