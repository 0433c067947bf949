// Recording stand-in for NanoVG. Every function declared in nanovg.h is
// defined here; including nanovg.h first gives each definition the linkage the
// header declares, so this library links in place of the real one.

#include "gfx/nvg_record.hpp"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <map>

#include "gfx/nvg_math.hpp"
#include "nanovg.h"

namespace quorbel {
namespace nvgrec {
namespace {

// Text settings kept as the extra part of each StateStack state, so nvgSave copies them,
// nvgRestore brings the old ones back, and nvgReset and nvgBeginFrame return them to these
// defaults.
struct TextStyle {
	float fontSize = 16.0f;
	float letterSpacing = 0.0f;
	float lineHeight = 1.0f;
	int align = NVG_ALIGN_LEFT | NVG_ALIGN_BASELINE;
	int fontId = 0; // NanoVG's default, whether or not a font was loaded
};

// What nvgImageSize reports; it stays 0x0 for images made from a file or from encoded memory,
// because neither is decoded.
struct ImageInfo {
	int width = 0;
	int height = 0;
};

struct Recorder {
	std::vector<Call> calls;
	nvgmath::StateStack<TextStyle> states;
	std::vector<std::string> fontNames; // index is the font id
	std::map<int, ImageInfo> images;
	int nextImage = 1; // NanoVG uses 0 for "no image"
	NVGparams params{};
};

// Built on first use, so drawing calls made during static initialisation find a ready recorder.
Recorder& rec() {
	static Recorder r;
	return r;
}

// Stands in for NanoVG's context; only its address is used.
char fakeContext;

// Copies the text, because the caller's buffer may be gone when a recorded call is inspected. A
// null end means the text is zero-terminated; an end at or before s gives an empty string, which
// keeps a negative length from turning into a huge size_t.
std::string textOf(const char* s, const char* end = nullptr) {
	if (!s)
		return {};
	if (!end)
		return s;
	if (end <= s)
		return {};
	return std::string(s, static_cast<size_t>(end - s));
}

// Appends one call and returns it so that the caller can add text or more numbers. The reference
// points into a vector, so it holds only until the next record() or clear(): finish one entry
// before recording another.
Call& record(const char* name, std::initializer_list<double> args = {}) {
	auto& calls = rec().calls;
	calls.push_back(Call{name, std::vector<double>(args), {}, {}});
	return calls.back();
}

Call& recordColor(const char* name, NVGcolor c) {
	Call& call = record(name);
	appendColor(call.args, c);
	return call;
}

Call& recordPaint(const char* name, const NVGpaint& p) {
	Call& call = record(name);
	appendPaint(call.args, p);
	return call;
}

// Stores the constructor's own arguments, then both colours, inner first: for nvgLinearGradient
// that makes 4 + 4 + 4 = 12 numbers.
void recordGradient(const char* name, std::initializer_list<double> args, NVGcolor icol, NVGcolor ocol) {
	Call& call = record(name, args);
	appendColor(call.args, icol);
	appendColor(call.args, ocol);
}

TextStyle& style() {
	return rec().states.extra();
}

// UTF-8 bytes after the first of a character have the form 10xxxxxx. For é, encoded C3 A9, C3 & C0
// is C0 and A9 & C0 is 80, so only the second is a continuation.
bool isContinuationByte(char c) {
	return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// Counts the bytes that start a character, so é gives 1 for its two bytes; an end at or before s
// gives 0.
int codePoints(const char* s, const char* end) {
	int n = 0;
	for (const char* p = s; p < end; ++p) {
		if (!isContinuationByte(*p))
			++n;
	}
	return n;
}

const char* endOf(const char* s, const char* end) {
	return end ? end : s + std::strlen(s);
}

// Each character takes the same advance, with letter spacing counted after the last one too: "abc"
// at the default size of 16 is 3 * 8 = 24 wide.
float widthOf(const char* s, const char* end) {
	return codePoints(s, end) * charAdvance();
}

// The vertical metrics depend on the size alone, not on the font: size 16 gives an ascender of
// 12.8 and a descender of -3.2, negative because it lies below the baseline.
float ascender() {
	return style().fontSize * 0.8f;
}
float descender() {
	return style().fontSize * -0.2f;
}
// Ascender minus descender is one font size, so size 16 with a line height of 1.5 gives 24.
float lineHeightPx() {
	return (ascender() - descender()) * style().lineHeight;
}

// Turns the anchor x into the text's left edge. Right is tested before centre, and anything else
// counts as left: with x = 100 and a width of 24 the edge is 76, 88 or 100.
float alignedX(float x, float width, int align) {
	if (align & NVG_ALIGN_RIGHT)
		return x - width;
	if (align & NVG_ALIGN_CENTER)
		return x - width * 0.5f;
	return x;
}

// Turns the anchor y into the baseline, with y growing downwards. At size 16 and y = 100, top
// gives 112.8, middle 104.8 and bottom 96.8; without one of these flags y is the baseline already.
float baselineY(float y, int align) {
	if (align & NVG_ALIGN_TOP)
		return y + ascender();
	if (align & NVG_ALIGN_MIDDLE)
		return y + (ascender() + descender()) * 0.5f;
	if (align & NVG_ALIGN_BOTTOM)
		return y + descender();
	return y;
}

bool isSpace(char c) {
	return c == ' ' || c == '\t';
}

// Greedy word wrap on the uniform character width: rows end at newlines or
// at the last space that fits; a word wider than the row is split between
// characters.
int breakLines(const char* string, const char* end, float breakRowWidth, NVGtextRow* rows, int maxRows) {
	if (!string || !rows || maxRows <= 0)
		return 0;
	end = endOf(string, end);
	const float adv = charAdvance();
	int n = 0;
	const char* p = string;
	while (n < maxRows && p < end) {
		// This also drops the space at which the row before was wrapped, since its next points to
		// that space. If only spaces remain, no row is made.
		while (p < end && isSpace(*p))
			++p;
		if (p >= end)
			break;
		const char* lineEnd = std::find(p, end, '\n');
		const char* rowEnd = lineEnd;
		// A row that ends at a newline steps over it, so a blank line gives an empty row of width
		// 0, while a newline at the very end adds no further row.
		const char* next = lineEnd < end ? lineEnd + 1 : end;
		// lineEnd > p guarantees the row below takes at least one character,
		// so every row makes progress.
		if (lineEnd > p && widthOf(p, lineEnd) > breakRowWidth) {
			const char* lastBreak = nullptr;
			int count = 0;
			for (const char* q = p; q < lineEnd; ++q) {
				// count holds the characters before q, so a space qualifies when the text in front
				// of it fits. With an advance of 8 and a row width of 50, "hello world" breaks at
				// its space, as 5 * 8 = 40 fits.
				if (isSpace(*q) && count * adv <= breakRowWidth)
					lastBreak = q;
				if (!isContinuationByte(*q))
					++count;
			}
			if (lastBreak && lastBreak > p) {
				rowEnd = lastBreak;
			}
			else {
				// Computed in double and bounded so that a huge or NaN width
				// never reaches an out-of-range float-to-int conversion.
				const double fits = breakRowWidth / std::max(adv, 1e-6f);
				// At least one character is taken even when none fits, or the outer loop would
				// stall. For "hello" with an advance of 8 and a width of 20, 2.5 becomes 2 and the
				// rows are "he", "ll" and "o".
				int fit = fits >= 1.0 ? static_cast<int>(std::min(fits, 1e9)) : 1;
				rowEnd = p;
				while (rowEnd < lineEnd && fit > 0) {
					++rowEnd;
					// Continuation bytes go along with their first byte, so a split does not fall
					// inside a character.
					while (rowEnd < lineEnd && isContinuationByte(*rowEnd))
						++rowEnd;
					--fit;
				}
			}
			// The newline is still ahead, so the next row starts where this one stopped, not after
			// the line.
			next = rowEnd;
		}
		// Trailing spaces count neither in the row nor in its width, but next keeps the untrimmed
		// end.
		const char* trimmed = rowEnd;
		while (trimmed > p && isSpace(trimmed[-1]))
			--trimmed;
		NVGtextRow& row = rows[n++];
		// The pointers refer to the caller's string, so the rows are valid only as long as it is.
		row.start = p;
		row.end = trimmed;
		row.next = next;
		row.width = widthOf(p, trimmed);
		row.minx = 0.0f;
		row.maxx = row.width;
		p = next;
	}
	return n;
}

} // namespace

// One address serves as every context, so there is nothing to free, and it must not be read as a
// real NVGcontext.
NVGcontext* context() {
	return reinterpret_cast<NVGcontext*>(&fakeContext);
}

// Refers to the live list, which grows with later drawing and empties on clear(); callsNamed()
// gives a copy that stays.
const std::vector<Call>& calls() {
	return rec().calls;
}

// Forgets the calls only: the state stack, fonts and images carry on, unlike after reset().
void clear() {
	rec().calls.clear();
}

// Font ids start again at 0 and image ids at 1, so ids handed out earlier must not be used
// afterwards.
void reset() {
	rec() = Recorder{};
}

std::vector<Call> callsNamed(const std::string& name) {
	std::vector<Call> out;
	for (const Call& c : rec().calls) {
		if (c.name == name)
			out.push_back(c);
	}
	return out;
}

std::vector<std::string> callNames() {
	std::vector<std::string> out;
	for (const Call& c : rec().calls)
		out.push_back(c.name);
	return out;
}

void appendColor(std::vector<double>& args, NVGcolor c) {
	args.insert(args.end(), {c.r, c.g, c.b, c.a});
}

// Lays a paint out as 19 numbers in a fixed order: 6 of transform, 2 of extent, radius, feather, 4
// each for the inner and outer colour, and the image id last, at index 18.
void appendPaint(std::vector<double>& args, const NVGpaint& p) {
	args.insert(args.end(), p.xform, p.xform + 6);
	args.insert(args.end(), p.extent, p.extent + 2);
	args.push_back(p.radius);
	args.push_back(p.feather);
	appendColor(args, p.innerColor);
	appendColor(args, p.outerColor);
	args.push_back(p.image);
}

// Half the font size plus the letter spacing of the current state: size 16 gives 8, and a spacing
// of 2 makes it 10. A negative spacing can bring it to zero or below, which breakLines guards
// against before dividing.
float charAdvance() {
	return style().fontSize * 0.5f + style().letterSpacing;
}

} // namespace nvgrec
} // namespace quorbel

using namespace quorbel;
using nvgrec::Call;
using nvgrec::rec;
using nvgrec::record;
using nvgrec::recordColor;
using nvgrec::recordGradient;
using nvgrec::recordPaint;
using nvgrec::style;
using nvgrec::textOf;

// ---- Frames and compositing ------------------------------------------------

void nvgBeginFrame(NVGcontext*, float windowWidth, float windowHeight, float devicePixelRatio) {
	record("nvgBeginFrame", {windowWidth, windowHeight, devicePixelRatio});
	// Transform, tint and text style of the last frame are dropped, along with saves that were not
	// restored. The recorded calls stay, so one list can span several frames.
	rec().states.beginFrame();
}

void nvgCancelFrame(NVGcontext*) {
	record("nvgCancelFrame");
}

void nvgEndFrame(NVGcontext*) {
	record("nvgEndFrame");
}

void nvgGlobalCompositeOperation(NVGcontext*, int op) {
	// Ints are converted by hand, here and below, because a braced list of doubles rejects the
	// narrowing from an int variable; floats widen without a cast.
	record("nvgGlobalCompositeOperation", {double(op)});
}

void nvgGlobalCompositeBlendFunc(NVGcontext*, int sfactor, int dfactor) {
	record("nvgGlobalCompositeBlendFunc", {double(sfactor), double(dfactor)});
}

void nvgGlobalCompositeBlendFuncSeparate(NVGcontext*, int srcRGB, int dstRGB, int srcAlpha, int dstAlpha) {
	record("nvgGlobalCompositeBlendFuncSeparate", {double(srcRGB), double(dstRGB), double(srcAlpha), double(dstAlpha)});
}

// ---- Colours (pure) ----------------------------------------------------------

NVGcolor nvgRGB(unsigned char r, unsigned char g, unsigned char b) {
	// The colour functions leave no entry in the list; a colour shows up in the call that uses it.
	return nvgmath::rgb(r, g, b);
}

NVGcolor nvgRGBf(float r, float g, float b) {
	return nvgmath::rgbf(r, g, b);
}

NVGcolor nvgRGBA(unsigned char r, unsigned char g, unsigned char b, unsigned char a) {
	return nvgmath::rgba(r, g, b, a);
}

NVGcolor nvgRGBAf(float r, float g, float b, float a) {
	return nvgmath::rgbaf(r, g, b, a);
}

NVGcolor nvgLerpRGBA(NVGcolor c0, NVGcolor c1, float u) {
	return nvgmath::lerpRGBA(c0, c1, u);
}

NVGcolor nvgTransRGBA(NVGcolor c0, unsigned char a) {
	return nvgmath::transRGBA(c0, a);
}

NVGcolor nvgTransRGBAf(NVGcolor c0, float a) {
	return nvgmath::transRGBAf(c0, a);
}

NVGcolor nvgHSL(float h, float s, float l) {
	return nvgmath::hsl(h, s, l);
}

NVGcolor nvgHSLA(float h, float s, float l, unsigned char a) {
	return nvgmath::hsla(h, s, l, a);
}

// ---- State -------------------------------------------------------------------

void nvgSave(NVGcontext*) {
	// Recorded even when the stack is full and ignores the save, so the list shows what was asked
	// for, not the depth reached.
	record("nvgSave");
	rec().states.save();
}

void nvgRestore(NVGcontext*) {
	record("nvgRestore");
	rec().states.restore();
}

void nvgReset(NVGcontext*) {
	record("nvgReset");
	// Only the top state returns to its defaults; the states saved beneath it are untouched.
	rec().states.reset();
}

// ---- Render styles -----------------------------------------------------------

void nvgShapeAntiAlias(NVGcontext*, int enabled) {
	record("nvgShapeAntiAlias", {double(enabled)});
}

void nvgStrokeColor(NVGcontext*, NVGcolor color) {
	recordColor("nvgStrokeColor", color);
}

void nvgStrokePaint(NVGcontext*, NVGpaint paint) {
	recordPaint("nvgStrokePaint", paint);
}

void nvgFillColor(NVGcontext*, NVGcolor color) {
	recordColor("nvgFillColor", color);
}

void nvgFillPaint(NVGcontext*, NVGpaint paint) {
	// The paint is recorded as passed, without the current transform multiplied in.
	recordPaint("nvgFillPaint", paint);
}

void nvgMiterLimit(NVGcontext*, float limit) {
	record("nvgMiterLimit", {limit});
}

void nvgStrokeWidth(NVGcontext*, float size) {
	record("nvgStrokeWidth", {size});
}

void nvgLineCap(NVGcontext*, int cap) {
	record("nvgLineCap", {double(cap)});
}

void nvgLineJoin(NVGcontext*, int join) {
	record("nvgLineJoin", {double(join)});
}

void nvgGlobalAlpha(NVGcontext*, float alpha) {
	record("nvgGlobalAlpha", {alpha});
	rec().states.globalAlpha(alpha);
}

void nvgGlobalTint(NVGcontext*, NVGcolor tint) {
	recordColor("nvgGlobalTint", tint);
	rec().states.globalTint(tint);
}

NVGcolor nvgGetGlobalTint(NVGcontext*) {
	// Queries like this one are not recorded, so reading state back does not disturb the list of
	// calls.
	return rec().states.tint();
}

void nvgAlpha(NVGcontext*, float alpha) {
	record("nvgAlpha", {alpha});
	// After nvgGlobalAlpha(0.5), nvgAlpha(0.5) leaves 0.25; a further nvgGlobalAlpha(0.5) would
	// put 0.5 back.
	rec().states.alpha(alpha);
}

void nvgTint(NVGcontext*, NVGcolor tint) {
	recordColor("nvgTint", tint);
	rec().states.tint(tint);
}

// ---- Transforms --------------------------------------------------------------

void nvgResetTransform(NVGcontext*) {
	record("nvgResetTransform");
	rec().states.resetTransform();
}

void nvgTransform(NVGcontext*, float a, float b, float c, float d, float e, float f) {
	record("nvgTransform", {a, b, c, d, e, f});
	rec().states.transform(a, b, c, d, e, f);
}

void nvgTranslate(NVGcontext*, float x, float y) {
	record("nvgTranslate", {x, y});
	// A new transform acts on points before those already in place: after translate(10, 0) and
	// scale(2, 2), the point (1, 0) goes to (2, 0) and then to (12, 0).
	rec().states.translate(x, y);
}

void nvgRotate(NVGcontext*, float angle) {
	record("nvgRotate", {angle});
	rec().states.rotate(angle);
}

void nvgSkewX(NVGcontext*, float angle) {
	record("nvgSkewX", {angle});
	rec().states.skewX(angle);
}

void nvgSkewY(NVGcontext*, float angle) {
	record("nvgSkewY", {angle});
	rec().states.skewY(angle);
}

void nvgScale(NVGcontext*, float x, float y) {
	record("nvgScale", {x, y});
	rec().states.scale(x, y);
}

void nvgCurrentTransform(NVGcontext*, float* xform) {
	if (xform)
		std::copy(rec().states.xform(), rec().states.xform() + 6, xform);
}

void nvgTransformIdentity(float* dst) {
	nvgmath::transformIdentity(dst);
}

void nvgTransformTranslate(float* dst, float tx, float ty) {
	nvgmath::transformTranslate(dst, tx, ty);
}

void nvgTransformScale(float* dst, float sx, float sy) {
	nvgmath::transformScale(dst, sx, sy);
}

void nvgTransformRotate(float* dst, float a) {
	nvgmath::transformRotate(dst, a);
}

void nvgTransformSkewX(float* dst, float a) {
	nvgmath::transformSkewX(dst, a);
}

void nvgTransformSkewY(float* dst, float a) {
	nvgmath::transformSkewY(dst, a);
}

void nvgTransformMultiply(float* dst, const float* src) {
	nvgmath::transformMultiply(dst, src);
}

void nvgTransformPremultiply(float* dst, const float* src) {
	nvgmath::transformPremultiply(dst, src);
}

int nvgTransformInverse(float* dst, const float* src) {
	return nvgmath::transformInverse(dst, src);
}

void nvgTransformPoint(float* dstx, float* dsty, const float* xform, float srcx, float srcy) {
	nvgmath::transformPoint(dstx, dsty, xform, srcx, srcy);
}

float nvgDegToRad(float deg) {
	return nvgmath::degToRad(deg);
}

float nvgRadToDeg(float rad) {
	return nvgmath::radToDeg(rad);
}

// ---- Images ------------------------------------------------------------------

namespace {

// Ids only go up, so the id of a deleted image is not handed out again before reset().
int newImage(int w, int h) {
	const int id = rec().nextImage++;
	rec().images[id] = {w, h};
	return id;
}

} // namespace

int nvgCreateImage(NVGcontext*, const char* filename, int imageFlags) {
	// The attempt is recorded first, with empty text for a null name, so failed creations show up
	// in the list too.
	record("nvgCreateImage", {double(imageFlags)}).text = textOf(filename);
	// The file is not decoded, so its size is unknown (reported as 0x0).
	return filename ? newImage(0, 0) : 0;
}

int nvgCreateImageMem(NVGcontext*, int imageFlags, const unsigned char* data, int ndata) {
	record("nvgCreateImageMem", {double(imageFlags), double(ndata)});
	return data && ndata > 0 ? newImage(0, 0) : 0;
}

int nvgCreateImageRaw(NVGcontext*, int w, int h, int imageFlags, enum NVGtexture format, const unsigned char*) {
	record("nvgCreateImageRaw", {double(w), double(h), double(imageFlags), double(format)});
	// The pixels are not looked at: a null pointer still yields an image as long as both sides are
	// positive.
	return w > 0 && h > 0 ? newImage(w, h) : 0;
}

int nvgCreateImageRGBA(NVGcontext*, int w, int h, int imageFlags, const unsigned char*) {
	record("nvgCreateImageRGBA", {double(w), double(h), double(imageFlags)});
	return w > 0 && h > 0 ? newImage(w, h) : 0;
}

void nvgUpdateImage(NVGcontext*, int image, const unsigned char*) {
	record("nvgUpdateImage", {double(image)});
}

void nvgImageSize(NVGcontext*, int image, int* w, int* h) {
	// An unknown or deleted id reports 0x0, the same as an image whose size was not decoded.
	const auto it = rec().images.find(image);
	const nvgrec::ImageInfo info = it == rec().images.end() ? nvgrec::ImageInfo{} : it->second;
	if (w)
		*w = info.width;
	if (h)
		*h = info.height;
}

void nvgDeleteImage(NVGcontext*, int image) {
	record("nvgDeleteImage", {double(image)});
	rec().images.erase(image);
}

// ---- Paints ------------------------------------------------------------------

NVGpaint nvgLinearGradient(NVGcontext*, float sx, float sy, float ex, float ey, NVGcolor icol, NVGcolor ocol) {
	// Recorded when built, and its result again once it is set as fill or stroke, so a gradient
	// that is built but not set still leaves a trace.
	recordGradient("nvgLinearGradient", {sx, sy, ex, ey}, icol, ocol);
	return nvgmath::linearGradient(sx, sy, ex, ey, icol, ocol);
}

NVGpaint nvgBoxGradient(NVGcontext*, float x, float y, float w, float h, float r, float f, NVGcolor icol,
	NVGcolor ocol) {
	recordGradient("nvgBoxGradient", {x, y, w, h, r, f}, icol, ocol);
	return nvgmath::boxGradient(x, y, w, h, r, f, icol, ocol);
}

NVGpaint nvgRadialGradient(NVGcontext*, float cx, float cy, float inr, float outr, NVGcolor icol, NVGcolor ocol) {
	recordGradient("nvgRadialGradient", {cx, cy, inr, outr}, icol, ocol);
	return nvgmath::radialGradient(cx, cy, inr, outr, icol, ocol);
}

NVGpaint nvgImagePattern(NVGcontext*, float ox, float oy, float ex, float ey, float angle, int image, float alpha) {
	record("nvgImagePattern", {ox, oy, ex, ey, angle, double(image), alpha});
	return nvgmath::imagePattern(ox, oy, ex, ey, angle, image, alpha);
}

// ---- Scissoring --------------------------------------------------------------

void nvgScissor(NVGcontext*, float x, float y, float w, float h) {
	// Nothing is clipped and no rectangle is kept in the state stack; the effect of nested
	// scissors has to be worked out from the order of the calls.
	record("nvgScissor", {x, y, w, h});
}

void nvgIntersectScissor(NVGcontext*, float x, float y, float w, float h) {
	record("nvgIntersectScissor", {x, y, w, h});
}

void nvgResetScissor(NVGcontext*) {
	record("nvgResetScissor");
}

// ---- Paths -------------------------------------------------------------------

void nvgBeginPath(NVGcontext*) {
	// No path is built. Points are recorded in the caller's coordinates, without the current
	// transform, and a fill or stroke is tied to its path only by its place in the list.
	record("nvgBeginPath");
}

void nvgMoveTo(NVGcontext*, float x, float y) {
	record("nvgMoveTo", {x, y});
}

void nvgLineTo(NVGcontext*, float x, float y) {
	record("nvgLineTo", {x, y});
}

void nvgBezierTo(NVGcontext*, float c1x, float c1y, float c2x, float c2y, float x, float y) {
	record("nvgBezierTo", {c1x, c1y, c2x, c2y, x, y});
}

void nvgQuadTo(NVGcontext*, float cx, float cy, float x, float y) {
	record("nvgQuadTo", {cx, cy, x, y});
}

void nvgArcTo(NVGcontext*, float x1, float y1, float x2, float y2, float radius) {
	record("nvgArcTo", {x1, y1, x2, y2, radius});
}

void nvgClosePath(NVGcontext*) {
	record("nvgClosePath");
}

void nvgPathWinding(NVGcontext*, int dir) {
	record("nvgPathWinding", {double(dir)});
}

void nvgArc(NVGcontext*, float cx, float cy, float r, float a0, float a1, int dir) {
	record("nvgArc", {cx, cy, r, a0, a1, double(dir)});
}

void nvgRect(NVGcontext*, float x, float y, float w, float h) {
	record("nvgRect", {x, y, w, h});
}

void nvgRoundedRect(NVGcontext*, float x, float y, float w, float h, float r) {
	record("nvgRoundedRect", {x, y, w, h, r});
}

void nvgRoundedRectVarying(NVGcontext*, float x, float y, float w, float h, float radTopLeft, float radTopRight,
	float radBottomRight, float radBottomLeft) {
	record("nvgRoundedRectVarying", {x, y, w, h, radTopLeft, radTopRight, radBottomRight, radBottomLeft});
}

void nvgEllipse(NVGcontext*, float cx, float cy, float rx, float ry) {
	record("nvgEllipse", {cx, cy, rx, ry});
}

void nvgCircle(NVGcontext*, float cx, float cy, float r) {
	record("nvgCircle", {cx, cy, r});
}

void nvgFill(NVGcontext*) {
	record("nvgFill");
}

void nvgStroke(NVGcontext*) {
	record("nvgStroke");
}

// ---- Fonts -------------------------------------------------------------------

namespace quorbel {
namespace nvgrec {
namespace {

// The first font of that name wins: a second one added under it gets its own id but is reached
// only through that id. Null and unknown names give -1.
int findFont(const char* name) {
	if (!name)
		return -1;
	const auto& names = rec().fontNames;
	const auto it = std::find(names.begin(), names.end(), name);
	return it == names.end() ? -1 : static_cast<int>(it - names.begin());
}

// Font files are not opened: ids are handed out in order from 0, as NanoVG
// does for fonts that load.
int addFont(const char* name, bool haveSource) {
	// A refused font uses up no id, so the next accepted one follows on without a gap.
	if (!name || !haveSource)
		return -1;
	rec().fontNames.push_back(name);
	return static_cast<int>(rec().fontNames.size()) - 1;
}

bool validFont(int id) {
	return id >= 0 && id < static_cast<int>(rec().fontNames.size());
}

} // namespace
} // namespace nvgrec
} // namespace quorbel

int nvgCreateFont(NVGcontext*, const char* name, const char* filename) {
	Call& call = record("nvgCreateFont");
	call.text = textOf(name);
	call.text2 = textOf(filename);
	return nvgrec::addFont(name, filename != nullptr);
}

int nvgCreateFontAtIndex(NVGcontext*, const char* name, const char* filename, const int fontIndex) {
	// The index is recorded but otherwise unused, as no file is opened.
	Call& call = record("nvgCreateFontAtIndex", {double(fontIndex)});
	call.text = textOf(name);
	call.text2 = textOf(filename);
	return nvgrec::addFont(name, filename != nullptr);
}

int nvgCreateFontMem(NVGcontext*, const char* name, unsigned char* data, int ndata, int freeData) {
	record("nvgCreateFontMem", {double(ndata), double(freeData)}).text = textOf(name);
	// Only whether there is data matters, not what it holds. With freeData set the buffer is freed
	// even when the font is refused, so it must come from malloc and not be used afterwards.
	const int id = nvgrec::addFont(name, data && ndata > 0);
	// NanoVG takes ownership of the data when asked to free it; nothing here
	// reads it, so it is released at once.
	if (freeData)
		std::free(data);
	return id;
}

int nvgCreateFontMemAtIndex(NVGcontext*, const char* name, unsigned char* data, int ndata, int freeData,
	const int fontIndex) {
	record("nvgCreateFontMemAtIndex", {double(ndata), double(freeData), double(fontIndex)}).text = textOf(name);
	const int id = nvgrec::addFont(name, data && ndata > 0);
	if (freeData)
		std::free(data);
	return id;
}

int nvgFindFont(NVGcontext*, const char* name) {
	return nvgrec::findFont(name);
}

int nvgAddFallbackFontId(NVGcontext*, int baseFont, int fallbackFont) {
	record("nvgAddFallbackFontId", {double(baseFont), double(fallbackFont)});
	// Checks that both fonts exist but stores no link between them; measuring does not depend on
	// the font.
	return nvgrec::validFont(baseFont) && nvgrec::validFont(fallbackFont) ? 1 : 0;
}

int nvgAddFallbackFont(NVGcontext*, const char* baseFont, const char* fallbackFont) {
	Call& call = record("nvgAddFallbackFont");
	call.text = textOf(baseFont);
	call.text2 = textOf(fallbackFont);
	return nvgrec::findFont(baseFont) >= 0 && nvgrec::findFont(fallbackFont) >= 0 ? 1 : 0;
}

void nvgResetFallbackFontsId(NVGcontext*, int baseFont) {
	record("nvgResetFallbackFontsId", {double(baseFont)});
}

void nvgResetFallbackFonts(NVGcontext*, const char* baseFont) {
	record("nvgResetFallbackFonts").text = textOf(baseFont);
}

// ---- Text style --------------------------------------------------------------

void nvgFontSize(NVGcontext*, float size) {
	record("nvgFontSize", {size});
	style().fontSize = size;
}

void nvgFontBlur(NVGcontext*, float blur) {
	record("nvgFontBlur", {blur});
}

void nvgTextLetterSpacing(NVGcontext*, float spacing) {
	record("nvgTextLetterSpacing", {spacing});
	style().letterSpacing = spacing;
}

void nvgTextLineHeight(NVGcontext*, float lineHeight) {
	record("nvgTextLineHeight", {lineHeight});
	style().lineHeight = lineHeight;
}

void nvgTextAlign(NVGcontext*, int align) {
	record("nvgTextAlign", {double(align)});
	style().align = align;
}

void nvgFontFaceId(NVGcontext*, int font) {
	record("nvgFontFaceId", {double(font)});
	style().fontId = font;
}

void nvgFontFace(NVGcontext*, const char* font) {
	record("nvgFontFace").text = textOf(font);
	// An unknown or null name leaves -1 as the font id, and text widths stay the same.
	style().fontId = nvgrec::findFont(font);
}

// ---- Text --------------------------------------------------------------------

float nvgText(NVGcontext*, float x, float y, const char* string, const char* end) {
	record("nvgText", {x, y}).text = textOf(string, end);
	if (!string)
		return x;
	// The result is the right edge of the text: "abc" at size 16, centred on x = 100, starts at 88
	// and returns 112.
	const float width = nvgrec::widthOf(string, nvgrec::endOf(string, end));
	return nvgrec::alignedX(x, width, style().align) + width;
}

void nvgTextBox(NVGcontext*, float x, float y, float breakRowWidth, const char* string, const char* end) {
	// One entry holds the whole text, not one per row; nvgTextBreakLines gives the rows.
	record("nvgTextBox", {x, y, breakRowWidth}).text = textOf(string, end);
}

float nvgTextBounds(NVGcontext*, float x, float y, const char* string, const char* end, float* bounds) {
	const float width = string ? nvgrec::widthOf(string, nvgrec::endOf(string, end)) : 0.0f;
	// The bounds are left, top, right and bottom. At size 16 with the baseline at y = 50 they run
	// from 37.2 down to 53.2, whatever the letters are.
	if (bounds) {
		const float x0 = nvgrec::alignedX(x, width, style().align);
		const float base = nvgrec::baselineY(y, style().align);
		bounds[0] = x0;
		bounds[1] = base - nvgrec::ascender();
		bounds[2] = x0 + width;
		bounds[3] = base - nvgrec::descender();
	}
	return width;
}

void nvgTextBoxBounds(NVGcontext*, float x, float y, float breakRowWidth, const char* string, const char* end,
	float* bounds) {
	if (!bounds)
		return;
	const float top = nvgrec::baselineY(y, style().align) - nvgrec::ascender();
	float minx = x, maxx = x;
	int rows = 0;
	if (string) {
		NVGtextRow row[16];
		const char* p = string;
		const char* stop = nvgrec::endOf(string, end);
		int n;
		// Rows come at most 16 at a time, each batch starting where the last row left off. A count
		// of 0 means that only spaces remained; without that test the loop would not end.
		while (p < stop && (n = nvgrec::breakLines(p, stop, breakRowWidth, row, 16)) > 0) {
			for (int i = 0; i < n; ++i) {
				const float rx = nvgrec::alignedX(x, row[i].width, style().align);
				minx = std::min(minx, rx);
				maxx = std::max(maxx, rx + row[i].width);
			}
			rows += n;
			p = row[n - 1].next;
		}
	}
	bounds[0] = minx;
	bounds[1] = top;
	bounds[2] = maxx;
	// The height is rows times line height, so 3 rows at size 16 are 48 high, and null or empty
	// text has no height.
	bounds[3] = top + rows * nvgrec::lineHeightPx();
}

int nvgTextGlyphPositions(NVGcontext*, float x, float y, const char* string, const char* end,
	NVGglyphPosition* positions, int maxPositions) {
	(void)y;
	if (!string || !positions || maxPositions <= 0)
		return 0;
	const char* stop = nvgrec::endOf(string, end);
	const float adv = nvgrec::charAdvance();
	// Alignment uses the width of the whole text even when maxPositions cuts the list short, so
	// the positions agree with where nvgText places it.
	float px = nvgrec::alignedX(x, nvgrec::widthOf(string, stop), style().align);
	int n = 0;
	for (const char* p = string; p < stop && n < maxPositions; ++p) {
		if (nvgrec::isContinuationByte(*p))
			continue;
		// str points at the first byte of a character in the caller's string, so é gets one entry
		// for its two bytes.
		positions[n].str = p;
		positions[n].x = px;
		positions[n].minx = px;
		positions[n].maxx = px + adv;
		px += adv;
		++n;
	}
	return n;
}

void nvgTextMetrics(NVGcontext*, float* ascender, float* descender, float* lineh) {
	if (ascender)
		*ascender = nvgrec::ascender();
	if (descender)
		*descender = nvgrec::descender();
	if (lineh)
		*lineh = nvgrec::lineHeightPx();
}

int nvgTextBreakLines(NVGcontext*, const char* string, const char* end, float breakRowWidth, NVGtextRow* rows,
	int maxRows) {
	return nvgrec::breakLines(string, end, breakRowWidth, rows, maxRows);
}

// ---- Back-end interface ------------------------------------------------------

NVGcontext* nvgCreateInternal(NVGparams* params, NVGcontext*) {
	record("nvgCreateInternal");
	// The parameters are copied, so the caller's struct need not outlive this call; nothing here
	// calls the callbacks in them.
	if (params)
		rec().params = *params;
	return nvgrec::context();
}

void nvgDeleteInternal(NVGcontext*) {
	// Fonts, images, states and the stored parameters outlive this call; reset() is what clears
	// them.
	record("nvgDeleteInternal");
}

NVGparams* nvgInternalParams(NVGcontext*) {
	// Points at the shared copy, which is all zero until nvgCreateInternal is given parameters and
	// again after reset().
	return &rec().params;
}

void nvgDebugDumpPathCache(NVGcontext*) {
	record("nvgDebugDumpPathCache");
}
