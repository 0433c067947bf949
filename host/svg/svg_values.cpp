// Attribute value grammars: numbers, lengths, colours and transform lists.

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "svg_internal.h"

namespace quorbel::svg {

// Needs a NUL-terminated string: with nothing but spaces left, the NUL is what ends the loop.
const char* skipSpaces(const char* s) {
	while (isSpace(*s)) s++;
	return s;
}

// A run of commas counts as one separator here, so "1,,2" reads like "1 2". parseRgbArgs() uses
// skipSpaces() instead and takes one comma at a time.
const char* skipSpacesCommas(const char* s) {
	while (isSpace(*s) || *s == ',') s++;
	return s;
}

// The result is a view into the caller's characters and must not outlive them. For text that is
// all spaces, b climbs to e, the second loop does nothing and the view is empty.
std::string_view trim(std::string_view s) {
	size_t b = 0, e = s.size();
	while (b < e && isSpace(s[b])) b++;
	while (e > b && isSpace(s[e - 1])) e--;
	return s.substr(b, e - b);
}

bool equalsIgnoreCase(std::string_view a, std::string_view b) {
	if (a.size() != b.size()) return false;
	for (size_t i = 0; i < a.size(); i++)
		if (toLower(a[i]) != toLower(b[i])) return false;
	return true;
}

bool startsWithIgnoreCase(std::string_view s, std::string_view prefix) {
	return s.size() >= prefix.size() && equalsIgnoreCase(s.substr(0, prefix.size()), prefix);
}

// ---------------------------------------------------------------- numbers

// Hand-written rather than strtod: strtod follows the C locale (a German
// locale would stop at the '.'), and it accepts "inf", "nan" and hex floats,
// none of which are SVG numbers.
const char* scanNumber(const char* s, double& out) {
	// Returns the position just after the number, where the callers look for a '%', a unit or the
	// end. Without a digit it returns null and leaves out untouched.
	const char* p = s;
	bool negative = false;
	if (*p == '+' || *p == '-') {
		negative = *p == '-';
		p++;
	}
	// At most 19 significant digits fit the mantissa exactly enough; further
	// integer digits only raise the exponent, further fraction digits are
	// below double precision anyway.
	double mantissa = 0;
	// Counts from the first non-zero digit, so leading zeros do not use up the 19: "0.0001" ends
	// with mantissa 1 and exponent -4.
	int significant = 0;
	long exponent = 0;
	bool anyDigit = false;
	while (isDigit(*p)) {
		if (significant < 19) {
			mantissa = mantissa * 10 + (*p - '0');
			if (mantissa > 0) significant++;
		} else {
			exponent++;
		}
		anyDigit = true;
		p++;
	}
	// A point needs a digit on one side only: "5." reads as 5 and ".5" as 0.5, while a lone "." is
	// no number.
	if (*p == '.' && (anyDigit || isDigit(p[1]))) {
		p++;
		while (isDigit(*p)) {
			if (significant < 19) {
				mantissa = mantissa * 10 + (*p - '0');
				if (mantissa > 0) significant++;
				// Each fraction digit taken into the mantissa is paid back in the exponent: "12.5"
				// becomes 125 with exponent -1.
				exponent--;
			}
			anyDigit = true;
			p++;
		}
	}
	if (!anyDigit) return nullptr;
	// Only an exponent with digits counts; otherwise the 'e' starts a unit
	// such as "em" or "ex".
	if (*p == 'e' || *p == 'E') {
		// q looks ahead and p follows only once a digit is found: "2e3" is read whole as 2000, but
		// for "2em" the returned position stays on the 'e'.
		const char* q = p + 1;
		bool expNegative = false;
		if (*q == '+' || *q == '-') {
			expNegative = *q == '-';
			q++;
		}
		if (isDigit(*q)) {
			long e = 0;
			while (isDigit(*q)) {
				// Stops growing once it reaches 100000, so a long run of digits cannot overflow
				// the long. The remaining digits are still stepped over.
				if (e < 100000) e = e * 10 + (*q - '0');
				q++;
			}
			exponent += expNegative ? -e : e;
			p = q;
		}
	}
	double value = 0;
	if (mantissa != 0) {
		// With at most 19 digits in the mantissa, an exponent above 400 is past the range of a
		// double and one below -400 is under its smallest value, so both ends are settled without
		// pow().
		if (exponent > 400) {
			value = HUGE_VAL;
		} else if (exponent < -400) {
			value = 0;
		} else if (exponent >= 0) {
			value = mantissa * std::pow(10.0, double(exponent));
		} else {
			// Dividing keeps "0.1" correctly rounded, multiplying by 1e-1 would not.
			value = mantissa / std::pow(10.0, double(-exponent));
		}
	}
	// Keeps the magnitude within what a float can hold, infinity included. The sign goes on
	// afterwards, so "-1e50" comes out as -FLT_MAX.
	if (!(value <= FLT_MAX)) value = FLT_MAX;
	out = negative ? -value : value;
	return p;
}

bool parseNumber(std::string_view s, double& out) {
	// The copy supplies the terminating NUL that scanNumber() needs and a string_view does not
	// promise.
	std::string buf(trim(s));
	const char* end = scanNumber(buf.c_str(), out);
	// The number has to fill the whole text: "12px" returns false, although out has been set to 12
	// by then. Callers must go by the result, not by out.
	return end && *skipSpaces(end) == '\0';
}

// Takes a fraction or a percentage and limits it to 0 to 1: "50%" gives 0.5, "150%" gives 1 and
// "-0.2" gives 0. Unlike parseNumber(), it writes out only on success.
bool parseUnitInterval(std::string_view s, double& out) {
	std::string buf(trim(s));
	double v;
	const char* end = scanNumber(buf.c_str(), v);
	if (!end) return false;
	if (*end == '%') {
		v /= 100;
		end++;
	}
	if (*skipSpaces(end) != '\0') return false;
	out = std::clamp(v, 0.0, 1.0);
	return true;
}

// ---------------------------------------------------------------- lengths

bool parseLength(std::string_view s, Length& out) {
	std::string buf(trim(s));
	double v;
	const char* p = scanNumber(buf.c_str(), v);
	if (!p) return false;
	// Whatever follows the number is the unit, as a view into buf. Trimming it again lets "10 px"
	// through as well as "10px".
	std::string_view unit(p);
	unit = trim(unit);
	Unit u;
	if (unit.empty()) u = Unit::User;
	else if (unit == "%") u = Unit::Percent;
	else if (equalsIgnoreCase(unit, "px")) u = Unit::Px;
	else if (equalsIgnoreCase(unit, "pt")) u = Unit::Pt;
	else if (equalsIgnoreCase(unit, "pc")) u = Unit::Pc;
	else if (equalsIgnoreCase(unit, "mm")) u = Unit::Mm;
	else if (equalsIgnoreCase(unit, "cm")) u = Unit::Cm;
	else if (equalsIgnoreCase(unit, "in")) u = Unit::In;
	else if (equalsIgnoreCase(unit, "em")) u = Unit::Em;
	else if (equalsIgnoreCase(unit, "ex")) u = Unit::Ex;
	else return false;
	// Set only after the unit is recognised, so a failed parse leaves the caller's length as it
	// was.
	out.value = v;
	out.unit = u;
	return true;
}

// Follows from an inch being 72 points, 6 picas or 25.4 mm: at 96 dpi, 12pt is 12 * 96 / 72 = 16
// pixels. User units and px do not depend on the dpi.
double pixelsPerUnit(Unit u, double dpi) {
	switch (u) {
		case Unit::User:
		case Unit::Px: return 1;
		case Unit::Pt: return dpi / 72;
		case Unit::Pc: return dpi / 6;
		case Unit::Mm: return dpi / 25.4;
		case Unit::Cm: return dpi / 2.54;
		case Unit::In: return dpi;
		// Em, ex and percent have no fixed size. toUser() handles them itself and must not let
		// them reach this 0.
		default: return 0;
	}
}

double toUser(const Length& l, const LengthContext& ctx, Axis axis) {
	switch (l.unit) {
		case Unit::Em: return l.value * ctx.fontSize;
		// Without font metrics the x-height is taken as half the em, the
		// usual fallback of CSS engines.
		case Unit::Ex: return l.value * ctx.fontSize * 0.5;
		case Unit::Percent: {
			double w = ctx.viewportWidth, h = ctx.viewportHeight;
			// A length that belongs to neither axis is measured against the diagonal divided by
			// the square root of 2: in a viewport of 300 by 400 that is about 353.6, so 10% is
			// about 35.4.
			double ref = axis == Axis::X ? w : axis == Axis::Y ? h : std::sqrt((w * w + h * h) / 2);
			return l.value / 100 * ref;
		}
		default: return l.value * pixelsPerUnit(l.unit, ctx.dpi);
	}
}

// ---------------------------------------------------------------- colours

uint32_t packRgb(double r, double g, double b) {
	auto byte = [](double v) -> uint32_t {
		// The negated comparison also sends NaN to 0 before the integer cast.
		if (!(v > 0)) return 0;
		if (v >= 255) return 255;
		// Adding a half before the cast rounds to the nearest: 127.5 gives 128.
		return uint32_t(v + 0.5);
	};
	// Red sits in the lowest byte: (255, 128, 0) packs to 0x0080FF. The top byte stays 0 until
	// withOpacity() fills it.
	return byte(r) | (byte(g) << 8) | (byte(b) << 16);
}

uint32_t withOpacity(uint32_t rgb, double opacity) {
	// Truncated, not rounded, and in single precision, as NanoSVG puts an
	// opacity into the alpha byte: 0.5 gives 127.
	float a = float(std::clamp(std::isnan(opacity) ? 0.0 : opacity, 0.0, 1.0)) * 255.f;
	// Replaces the top byte, so a value that already carries an alpha can be passed in.
	return (rgb & 0x00ffffffu) | (uint32_t(a) << 24);
}

namespace {

// The table is not in strict alphabetical order ("grey" stands before "green"), so a lookup has to
// walk it rather than search by halves.
struct NamedColor {
	const char* name;
	uint8_t r, g, b;
};

// The SVG 1.1 colour keywords, the list NanoSVG knows, matched case by case.
const NamedColor kNamedColors[] = {
	{"aliceblue", 240, 248, 255}, {"antiquewhite", 250, 235, 215}, {"aqua", 0, 255, 255},
	{"aquamarine", 127, 255, 212}, {"azure", 240, 255, 255}, {"beige", 245, 245, 220},
	{"bisque", 255, 228, 196}, {"black", 0, 0, 0}, {"blanchedalmond", 255, 235, 205},
	{"blue", 0, 0, 255}, {"blueviolet", 138, 43, 226}, {"brown", 165, 42, 42},
	{"burlywood", 222, 184, 135}, {"cadetblue", 95, 158, 160}, {"chartreuse", 127, 255, 0},
	{"chocolate", 210, 105, 30}, {"coral", 255, 127, 80}, {"cornflowerblue", 100, 149, 237},
	{"cornsilk", 255, 248, 220}, {"crimson", 220, 20, 60}, {"cyan", 0, 255, 255},
	{"darkblue", 0, 0, 139}, {"darkcyan", 0, 139, 139}, {"darkgoldenrod", 184, 134, 11},
	{"darkgray", 169, 169, 169}, {"darkgreen", 0, 100, 0}, {"darkgrey", 169, 169, 169},
	{"darkkhaki", 189, 183, 107}, {"darkmagenta", 139, 0, 139}, {"darkolivegreen", 85, 107, 47},
	{"darkorange", 255, 140, 0}, {"darkorchid", 153, 50, 204}, {"darkred", 139, 0, 0},
	{"darksalmon", 233, 150, 122}, {"darkseagreen", 143, 188, 143}, {"darkslateblue", 72, 61, 139},
	{"darkslategray", 47, 79, 79}, {"darkslategrey", 47, 79, 79}, {"darkturquoise", 0, 206, 209},
	{"darkviolet", 148, 0, 211}, {"deeppink", 255, 20, 147}, {"deepskyblue", 0, 191, 255},
	{"dimgray", 105, 105, 105}, {"dimgrey", 105, 105, 105}, {"dodgerblue", 30, 144, 255},
	{"firebrick", 178, 34, 34}, {"floralwhite", 255, 250, 240}, {"forestgreen", 34, 139, 34},
	{"fuchsia", 255, 0, 255}, {"gainsboro", 220, 220, 220}, {"ghostwhite", 248, 248, 255},
	{"gold", 255, 215, 0}, {"goldenrod", 218, 165, 32}, {"gray", 128, 128, 128},
	{"grey", 128, 128, 128}, {"green", 0, 128, 0}, {"greenyellow", 173, 255, 47},
	{"honeydew", 240, 255, 240}, {"hotpink", 255, 105, 180}, {"indianred", 205, 92, 92},
	{"indigo", 75, 0, 130}, {"ivory", 255, 255, 240}, {"khaki", 240, 230, 140},
	{"lavender", 230, 230, 250}, {"lavenderblush", 255, 240, 245}, {"lawngreen", 124, 252, 0},
	{"lemonchiffon", 255, 250, 205}, {"lightblue", 173, 216, 230}, {"lightcoral", 240, 128, 128},
	{"lightcyan", 224, 255, 255}, {"lightgoldenrodyellow", 250, 250, 210}, {"lightgray", 211, 211, 211},
	{"lightgreen", 144, 238, 144}, {"lightgrey", 211, 211, 211}, {"lightpink", 255, 182, 193},
	{"lightsalmon", 255, 160, 122}, {"lightseagreen", 32, 178, 170}, {"lightskyblue", 135, 206, 250},
	{"lightslategray", 119, 136, 153}, {"lightslategrey", 119, 136, 153}, {"lightsteelblue", 176, 196, 222},
	{"lightyellow", 255, 255, 224}, {"lime", 0, 255, 0}, {"limegreen", 50, 205, 50},
	{"linen", 250, 240, 230}, {"magenta", 255, 0, 255}, {"maroon", 128, 0, 0},
	{"mediumaquamarine", 102, 205, 170}, {"mediumblue", 0, 0, 205}, {"mediumorchid", 186, 85, 211},
	{"mediumpurple", 147, 112, 219}, {"mediumseagreen", 60, 179, 113}, {"mediumslateblue", 123, 104, 238},
	{"mediumspringgreen", 0, 250, 154}, {"mediumturquoise", 72, 209, 204}, {"mediumvioletred", 199, 21, 133},
	{"midnightblue", 25, 25, 112}, {"mintcream", 245, 255, 250}, {"mistyrose", 255, 228, 225},
	{"moccasin", 255, 228, 181}, {"navajowhite", 255, 222, 173}, {"navy", 0, 0, 128},
	{"oldlace", 253, 245, 230}, {"olive", 128, 128, 0}, {"olivedrab", 107, 142, 35},
	{"orange", 255, 165, 0}, {"orangered", 255, 69, 0}, {"orchid", 218, 112, 214},
	{"palegoldenrod", 238, 232, 170}, {"palegreen", 152, 251, 152}, {"paleturquoise", 175, 238, 238},
	{"palevioletred", 219, 112, 147}, {"papayawhip", 255, 239, 213}, {"peachpuff", 255, 218, 185},
	{"peru", 205, 133, 63}, {"pink", 255, 192, 203}, {"plum", 221, 160, 221},
	{"powderblue", 176, 224, 230}, {"purple", 128, 0, 128},
	{"red", 255, 0, 0}, {"rosybrown", 188, 143, 143}, {"royalblue", 65, 105, 225},
	{"saddlebrown", 139, 69, 19}, {"salmon", 250, 128, 114}, {"sandybrown", 244, 164, 96},
	{"seagreen", 46, 139, 87}, {"seashell", 255, 245, 238}, {"sienna", 160, 82, 45},
	{"silver", 192, 192, 192}, {"skyblue", 135, 206, 235}, {"slateblue", 106, 90, 205},
	{"slategray", 112, 128, 144}, {"slategrey", 112, 128, 144}, {"snow", 255, 250, 250},
	{"springgreen", 0, 255, 127}, {"steelblue", 70, 130, 180}, {"tan", 210, 180, 140},
	{"teal", 0, 128, 128}, {"thistle", 216, 191, 216}, {"tomato", 255, 99, 71},
	{"turquoise", 64, 224, 208}, {"violet", 238, 130, 238}, {"wheat", 245, 222, 179},
	{"white", 255, 255, 255}, {"whitesmoke", 245, 245, 245}, {"yellow", 255, 255, 0},
	{"yellowgreen", 154, 205, 50},
};

// Returns 0 to 15, or -1 for a character that is no hex digit. Both cases are accepted, unlike in
// colour keywords.
int hexValue(char c) {
	if (c >= '0' && c <= '9') return c - '0';
	c = toLower(c);
	if (c >= 'a' && c <= 'f') return c - 'a' + 10;
	return -1;
}

// Three or six hex digits; anything else after the '#' reads as black, as
// NanoSVG leaves it.
uint32_t parseHexColor(std::string_view s) {
	size_t n = s.size();
	// This check also keeps the loop below within the six entries of d.
	if (n != 3 && n != 6) return 0;
	int d[6];
	for (size_t i = 0; i < n; i++) {
		d[i] = hexValue(s[i]);
		if (d[i] < 0) return 0;
	}
	// Multiplying by 17 doubles the digit, as the short form means: "#f80" gives 15 * 17 = 255, 8
	// * 17 = 136 and 0, the same as "#ff8800".
	if (n == 3) return packRgb(d[0] * 17, d[1] * 17, d[2] * 17);
	return packRgb(d[0] * 16 + d[1], d[2] * 16 + d[3], d[4] * 16 + d[5]);
}

// Reads the three arguments of rgb(), each a number or a percentage; a
// fourth is ignored.
bool parseRgbArgs(const char* p, double v[3]) {
	int count = 0;
	p = skipSpaces(p);
	while (*p != ')') {
		double x;
		const char* q = scanNumber(p, x);
		if (!q) return false;
		if (*q == '%') {
			// Brings 0 to 100 onto 0 to 255, so 20% becomes about 51. packRgb() does the rounding
			// and the limiting.
			x *= 2.55;
			q++;
		}
		// Further arguments are counted but not stored, which keeps the writes inside v.
		if (count < 3) v[count] = x;
		count++;
		p = skipSpaces(q);
		// The comma is optional, so "255 0 0" works too. A second comma in a row makes the next
		// scanNumber() fail.
		if (*p == ',') p = skipSpaces(p + 1);
		if (*p == '\0') return false;
	}
	return count >= 3 && *skipSpaces(p + 1) == '\0';
}

}  // namespace

// There is no failure result: text that matches nothing gives kFallbackColor, whereas a malformed
// '#' colour gives black from parseHexColor().
uint32_t parseColor(std::string_view text) {
	std::string s(trim(text));
	if (!s.empty() && s[0] == '#') return parseHexColor(std::string_view(s).substr(1));
	// Only the lower-case rgb( form: NanoSVG reads no rgba(), hsl() or
	// upper-case spelling, and no keyword in another case.
	double v[3];
	// v may be partly filled or unset when parseRgbArgs() fails, so it is read only after success.
	// A malformed rgb() goes on to the keywords, matches none and ends at the fallback.
	if (s.compare(0, 4, "rgb(") == 0 && parseRgbArgs(s.c_str() + 4, v)) return packRgb(v[0], v[1], v[2]);
	for (const NamedColor& c : kNamedColors) {
		if (s == c.name) return packRgb(c.r, c.g, c.b);
	}
	return kFallbackColor;
}

// ---------------------------------------------------------------- matrices

Xform multiply(const Xform& A, const Xform& B) {
	// The six values map (x, y) to (m[0]x + m[2]y + m[4], m[1]x + m[3]y + m[5]). The product
	// applies B first and A second: translation(10, 0) times scaling(2, 2) takes (1, 1) to (12,
	// 2).
	return Xform{
		A[0] * B[0] + A[2] * B[1],
		A[1] * B[0] + A[3] * B[1],
		A[0] * B[2] + A[2] * B[3],
		A[1] * B[2] + A[3] * B[3],
		A[0] * B[4] + A[2] * B[5] + A[4],
		A[1] * B[4] + A[3] * B[5] + A[5],
	};
}

Xform translation(double tx, double ty) { return Xform{1, 0, 0, 1, tx, ty}; }
Xform scaling(double sx, double sy) { return Xform{sx, 0, 0, sy, 0, 0}; }

bool invert(const Xform& m, Xform& out) {
	double det = m[0] * m[3] - m[2] * m[1];
	// A determinant of zero, as from scale(0), flattens the plane and cannot be undone. On failure
	// out keeps its old value.
	if (!std::isfinite(det) || std::fabs(det) < 1e-300) return false;
	double inv = 1 / det;
	// Built apart from out, so m and out may be the same object. For {2, 0, 0, 2, 10, 0} the
	// determinant is 4 and the result {0.5, 0, 0, 0.5, -5, 0}, which takes (12, 2) back to (1, 1).
	Xform r{
		m[3] * inv,
		-m[1] * inv,
		-m[2] * inv,
		m[0] * inv,
		(m[2] * m[5] - m[3] * m[4]) * inv,
		(m[1] * m[4] - m[0] * m[5]) * inv,
	};
	// A determinant just above the limit can still push single entries to infinity.
	for (double v : r)
		if (!std::isfinite(v)) return false;
	out = r;
	return true;
}

namespace {

// Quarter turns come out exact, so rotate(90) maps integer points onto
// integer points instead of leaving 6e-17 residues.
void rotationCosSin(double degrees, double& c, double& s) {
	double turns = std::fmod(degrees, 360.0);
	// fmod keeps the sign of its argument, so -90 has to be moved to 270 to meet the exact cases
	// below.
	if (turns < 0) turns += 360;
	if (turns == 0) { c = 1; s = 0; return; }
	if (turns == 90) { c = 0; s = 1; return; }
	if (turns == 180) { c = -1; s = 0; return; }
	if (turns == 270) { c = 0; s = -1; return; }
	double r = degrees * kPi / 180;
	c = std::cos(r);
	s = std::sin(r);
}

}  // namespace

// Writes out only when the whole list parses; one unknown name or wrong argument count rejects it
// all. Empty text succeeds with the identity.
bool parseTransform(std::string_view text, Xform& out) {
	std::string buf(text);
	const char* p = skipSpacesCommas(buf.c_str());
	Xform m = kIdentity;
	while (*p) {
		const char* nameStart = p;
		while (isAlpha(*p)) p++;
		std::string_view name(nameStart, size_t(p - nameStart));
		p = skipSpaces(p);
		if (name.empty() || *p != '(') return false;
		p++;
		double a[6];
		int n = 0;
		while (true) {
			// Separators may be missing altogether: "10-5" gives two arguments, since scanNumber()
			// stops at the '-'.
			p = skipSpacesCommas(p);
			if (*p == ')') break;
			// Checked before the scan, so a seventh argument is never written past the end of a.
			if (n == 6) return false;
			const char* q = scanNumber(p, a[n]);
			if (!q) return false;
			n++;
			p = q;
		}
		p++;

		Xform t;
		if (name == "matrix" && n == 6) {
			t = Xform{a[0], a[1], a[2], a[3], a[4], a[5]};
		} else if (name == "translate" && (n == 1 || n == 2)) {
			t = translation(a[0], n == 2 ? a[1] : 0);
		} else if (name == "scale" && (n == 1 || n == 2)) {
			// A single factor scales both axes, whereas a missing second argument of translate
			// means 0.
			t = scaling(a[0], n == 2 ? a[1] : a[0]);
		} else if (name == "rotate" && (n == 1 || n == 3)) {
			double c, s;
			rotationCosSin(a[0], c, s);
			t = Xform{c, s, -s, c, 0, 0};
			// Moves the centre to the origin, turns, and moves back: rotate(90, 10, 10) leaves
			// (10, 10) in place and takes (20, 10) to (10, 20).
			if (n == 3) t = multiply(translation(a[1], a[2]), multiply(t, translation(-a[1], -a[2])));
		} else if (name == "skewX" && n == 1) {
			// x grows with y: skewX(45) takes (0, 10) to about (10, 10).
			t = Xform{1, 0, std::tan(a[0] * kPi / 180), 1, 0, 0};
		} else if (name == "skewY" && n == 1) {
			t = Xform{1, std::tan(a[0] * kPi / 180), 0, 1, 0, 0};
		} else {
			return false;
		}
		// Multiplying on the right makes the last transform in the text act first: "scale(2)
		// translate(10)" takes the origin to x = 20, not 10.
		m = multiply(m, t);
		p = skipSpacesCommas(p);
	}
	out = m;
	return true;
}

}  // namespace quorbel::svg
