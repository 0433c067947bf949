// A forgiving XML tokenizer: enough XML for SVG files as drawing programs
// write them, without validation. Iterative throughout, so nesting depth
// costs heap (in the handler) rather than stack.

#include <cstring>

#include "svg_internal.h"

namespace quorbel::svg {

namespace {

bool isNameStart(char c) { return isAlpha(c) || c == '_' || c == ':' || (unsigned char)c >= 0x80; }
bool isNameChar(char c) { return isNameStart(c) || isDigit(c) || c == '-' || c == '.'; }

void appendUtf8(std::string& out, unsigned long cp) {
	if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
	if (cp < 0x80) {
		out += char(cp);
	} else if (cp < 0x800) {
		out += char(0xC0 | (cp >> 6));
		out += char(0x80 | (cp & 0x3F));
	} else if (cp < 0x10000) {
		out += char(0xE0 | (cp >> 12));
		out += char(0x80 | ((cp >> 6) & 0x3F));
		out += char(0x80 | (cp & 0x3F));
	} else {
		out += char(0xF0 | (cp >> 18));
		out += char(0x80 | ((cp >> 12) & 0x3F));
		out += char(0x80 | ((cp >> 6) & 0x3F));
		out += char(0x80 | (cp & 0x3F));
	}
}

// Skips a <!...> declaration such as DOCTYPE, including an internal subset
// in brackets whose own declarations contain '>'. p points after "<!".
const char* skipDeclaration(const char* p) {
	int depth = 0;
	char quote = 0;
	while (*p) {
		if (quote) {
			if (*p == quote) quote = 0;
			p++;
			continue;
		}
		if (std::strncmp(p, "<!--", 4) == 0) {
			const char* e = std::strstr(p + 4, "-->");
			if (!e) return nullptr;
			p = e + 3;
			continue;
		}
		switch (*p) {
			case '"':
			case '\'': quote = *p; break;
			case '[': depth++; break;
			case ']':
				if (depth > 0) depth--;
				break;
			case '>':
				if (depth == 0) return p + 1;
				break;
			default: break;
		}
		p++;
	}
	return nullptr;
}

}  // namespace

std::string decodeEntities(std::string_view s) {
	std::string out;
	out.reserve(s.size());
	for (size_t i = 0; i < s.size(); i++) {
		if (s[i] != '&') {
			out += s[i];
			continue;
		}
		// A reference is at most twelve characters up to its ";": looking
		// further would make a run of bare ampersands cost its length squared.
		size_t semi = s.substr(i + 1, 12).find(';');
		if (semi != std::string_view::npos) semi += i + 1;
		if (semi == std::string_view::npos) {
			out += '&';
			continue;
		}
		std::string_view name = s.substr(i + 1, semi - i - 1);
		bool known = true;
		if (name == "amp") out += '&';
		else if (name == "lt") out += '<';
		else if (name == "gt") out += '>';
		else if (name == "quot") out += '"';
		else if (name == "apos") out += '\'';
		else if (name.size() >= 2 && name[0] == '#') {
			bool hex = name[1] == 'x' || name[1] == 'X';
			std::string_view digits = name.substr(hex ? 2 : 1);
			unsigned long cp = 0;
			known = !digits.empty();
			for (char c : digits) {
				int v;
				if (isDigit(c)) v = c - '0';
				else if (hex && toLower(c) >= 'a' && toLower(c) <= 'f') v = toLower(c) - 'a' + 10;
				else {
					known = false;
					break;
				}
				// Saturate instead of overflowing; out-of-range code points
				// become U+FFFD anyway.
				if (cp <= 0x10FFFF) cp = cp * (hex ? 16 : 10) + v;
			}
			if (known) appendUtf8(out, cp);
		} else {
			known = false;
		}
		if (known) {
			i = semi;
		} else {
			// Entities declared in a DOCTYPE subset are left as written.
			out += '&';
		}
	}
	return out;
}

namespace {

// Markup that starts no element, at its '<': a comment, CDATA (its text goes
// to the handler), a processing instruction, a declaration or an end tag.
// Returns where it ends, or null when the input ends inside it.
const char* scanOtherMarkup(const char* p, XmlHandler& h) {
	if (std::strncmp(p, "<!--", 4) == 0) {
		const char* e = std::strstr(p + 4, "-->");
		return e ? e + 3 : nullptr;
	}
	if (std::strncmp(p, "<![CDATA[", 9) == 0) {
		const char* e = std::strstr(p + 9, "]]>");
		if (!e) return nullptr;
		if (h.wantsText()) h.text(std::string_view(p + 9, size_t(e - (p + 9))));
		return e + 3;
	}
	if (p[1] == '?') {
		const char* e = std::strstr(p + 2, "?>");
		return e ? e + 2 : nullptr;
	}
	if (p[1] == '!') return skipDeclaration(p + 2);
	const char* q = p + 2;
	const char* nameStart = q;
	while (isNameChar(*q)) q++;
	std::string_view name(nameStart, size_t(q - nameStart));
	const char* e = std::strchr(q, '>');
	if (!e) return nullptr;
	h.endElement(name);
	return e + 1;
}

// One attribute, from its name at q: quoted, unquoted or without a value.
// Returns where it ends, or null when the input ends inside its quotes.
const char* scanAttribute(const char* q, XmlAttribute& attr) {
	const char* an = q;
	while (isNameChar(*q)) q++;
	attr.name = std::string_view(an, size_t(q - an));
	q = skipSpaces(q);
	if (*q != '=') return q;
	q = skipSpaces(q + 1);
	const char* vs;
	const char* ve;
	if (*q == '"' || *q == '\'') {
		char quote = *q++;
		vs = q;
		while (*q && *q != quote) q++;
		if (!*q) return nullptr;
		ve = q++;
	} else {
		vs = q;
		while (*q && !isSpace(*q) && *q != '>' && !(*q == '/' && q[1] == '>')) q++;
		ve = q;
	}
	attr.value = decodeEntities(std::string_view(vs, size_t(ve - vs)));
	return q;
}

// A start tag, from its name at q (just after '<'): its name, its
// attributes, and whether it closes itself. Stray characters between
// attributes are skipped. Returns where it ends, or null when the input
// ends inside it.
const char* scanStartTag(const char* q, std::string_view& name, std::vector<XmlAttribute>& attrs,
	bool& selfClosing) {
	const char* nameStart = q;
	while (isNameChar(*q)) q++;
	name = std::string_view(nameStart, size_t(q - nameStart));
	attrs.clear();
	selfClosing = false;
	while (*q) {
		q = skipSpaces(q);
		if (*q == '>') return q + 1;
		if (*q == '/') {
			if (q[1] == '>') {
				selfClosing = true;
				return q + 2;
			}
			q++;
			continue;
		}
		if (!isNameStart(*q)) {
			if (*q) q++;
			continue;
		}
		XmlAttribute attr;
		q = scanAttribute(q, attr);
		if (!q) return nullptr;
		attrs.push_back(std::move(attr));
	}
	return nullptr;
}

}  // namespace

void scanXml(const char* input, XmlHandler& h) {
	std::vector<XmlAttribute> attrs;
	const char* p = input;
	while (p && *p && !h.stopped()) {
		if (*p != '<') {
			const char* start = p;
			while (*p && *p != '<') p++;
			if (!*p) break;  // text cut off by the end of input is dropped
			if (h.wantsText()) h.text(decodeEntities(std::string_view(start, size_t(p - start))));
			continue;
		}
		if (p[1] == '!' || p[1] == '?' || p[1] == '/') {
			p = scanOtherMarkup(p, h);
			continue;
		}
		if (!isNameStart(p[1])) {
			p++;  // a stray '<' is just text
			continue;
		}
		std::string_view name;
		bool selfClosing = false;
		p = scanStartTag(p + 1, name, attrs, selfClosing);
		if (p) h.startElement(name, attrs, selfClosing);
	}
}

}  // namespace quorbel::svg
