// Building blocks shared by the SVG parser's translation units. Nothing here
// is part of the public interface.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quorbel::svg {

constexpr double kPi = 3.14159265358979323846;

// ---------------------------------------------------------------- scanning

inline bool isSpace(char c) {
	return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}
inline bool isDigit(char c) { return c >= '0' && c <= '9'; }
inline bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
inline char toLower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

const char* skipSpaces(const char* s);
const char* skipSpacesCommas(const char* s);
std::string_view trim(std::string_view s);
bool equalsIgnoreCase(std::string_view a, std::string_view b);
bool startsWithIgnoreCase(std::string_view s, std::string_view prefix);

// Reads one SVG/CSS number at s (no leading space skipping). Returns the
// position after it, or nullptr when s does not start with a number. The
// value is always finite: magnitudes beyond float range are clamped to it,
// so later double arithmetic on a handful of such values cannot overflow.
const char* scanNumber(const char* s, double& out);

// Parses a whole string as a single number; trailing spaces are allowed.
bool parseNumber(std::string_view s, double& out);

// Opacity-like value: a number or a percentage, clamped to [0, 1].
bool parseUnitInterval(std::string_view s, double& out);

// ---------------------------------------------------------------- lengths

enum class Unit { User, Px, Pt, Pc, Mm, Cm, In, Em, Ex, Percent };

struct Length {
	double value = 0;
	Unit unit = Unit::User;
};

enum class Axis { X, Y, Other };

struct LengthContext {
	double dpi = 96;
	double fontSize = 16;
	double viewportWidth = 300;
	double viewportHeight = 150;
};

bool parseLength(std::string_view s, Length& out);
double toUser(const Length& l, const LengthContext& ctx, Axis axis);
// Pixels per unit at dpi; 0 for units that have no fixed size.
double pixelsPerUnit(Unit u, double dpi);

// ---------------------------------------------------------------- colours

// Packed as red bits 0-7, green 8-15, blue 16-23; a colour value carries no
// alpha of its own, the opacity properties give it (withOpacity).
constexpr uint32_t kFallbackColor = 128 | (128 << 8) | (128 << 16);

// A colour as NanoSVG reads one: "#rgb", "#rrggbb", rgb() with numbers or
// percentages, or an SVG 1.1 keyword in lower case. Any other text is
// NanoSVG's fallback grey, and a '#' without three or six hex digits black.
uint32_t parseColor(std::string_view s);
uint32_t packRgb(double r, double g, double b);  // components 0..255
uint32_t withOpacity(uint32_t rgb, double opacity);

// ---------------------------------------------------------------- matrices

// [a b c d e f]: x' = a*x + c*y + e, y' = b*x + d*y + f.
using Xform = std::array<double, 6>;

constexpr Xform kIdentity{1, 0, 0, 1, 0, 0};
Xform multiply(const Xform& outer, const Xform& inner);  // applies inner first
Xform translation(double tx, double ty);
Xform scaling(double sx, double sy);
bool invert(const Xform& m, Xform& out);
bool parseTransform(std::string_view s, Xform& out);

// ---------------------------------------------------------------- geometry

struct Subpath {
	std::vector<double> pts;  // x, y pairs: start then 3 per cubic
	bool closed = false;
};

// Accumulates cubic subpaths in local coordinates, in document order. As in
// NanoSVG, a subpath is kept only with four points or more (one segment),
// and a closed one always ends with a line back to its start, of zero
// length when it is already there.
class PathBuilder {
public:
	void moveTo(double x, double y);
	void lineTo(double x, double y);
	void cubicTo(double x1, double y1, double x2, double y2, double x, double y);
	void quadTo(double qx, double qy, double x, double y);
	void arcTo(double rx, double ry, double rotationDeg, bool largeArc, bool sweep, double x, double y);
	void close();
	void finish();

	double x() const { return curX_; }
	double y() const { return curY_; }
	std::vector<Subpath>& paths() { return paths_; }

private:
	void beginIfNeeded();
	void flush();

	std::vector<Subpath> paths_;
	std::vector<double> cur_;
	double startX_ = 0, startY_ = 0;
	double curX_ = 0, curY_ = 0;
	bool open_ = false;
};

// Follows SVG's error rule: everything up to the first bad command is kept.
void parsePathData(const char* d, PathBuilder& builder);

// Tight bounds of a run of cubics given as x, y pairs (start + 3 per
// segment). bounds must be initialised by the caller (e.g. to +inf / -inf).
void cubicBounds(const double* pts, size_t npoints, double bounds[4]);
void cubicBounds(const float* pts, size_t npoints, double bounds[4]);

// ---------------------------------------------------------------- XML

struct XmlAttribute {
	std::string_view name;  // points into the document
	std::string value;      // entities decoded
};

class XmlHandler {
public:
	virtual ~XmlHandler() = default;
	virtual void startElement(std::string_view name, const std::vector<XmlAttribute>& attrs, bool selfClosing) = 0;
	virtual void endElement(std::string_view name) = 0;
	virtual void text(std::string_view content) = 0;
	virtual bool wantsText() const = 0;
	virtual bool stopped() const = 0;
};

// Streams the document to the handler. Stops quietly at the first construct
// that is cut off by the end of the input, so a truncated document delivers
// exactly the elements whose tags were complete.
void scanXml(const char* input, XmlHandler& handler);

std::string decodeEntities(std::string_view s);

}  // namespace quorbel::svg
