// SVG document parser with NanoSVG's public interface, so that plug-in code
// written against NanoSVG builds unchanged and reads the same structures.
//
// What the structures hold. Where NanoSVG, as VCV Rack v1 builds it, departs
// from the SVG standard, this parser gives what NanoSVG gives, so that
// artwork previewed here shows as it does in the rack.
//
//  * NSVGimage width and height are the root's width and height in the
//    requested units; a percentage counts as missing. With a viewBox, a
//    missing one is the viewBox's own. Without preserveAspectRatio the
//    viewBox is stretched over the width and height on each axis, with no
//    meet and no centring; with it, it is mapped per its alignment and meet
//    or slice. Without a viewBox, a missing one is the extent of the
//    drawing from the origin.
//
//  * Colours are packed as red in bits 0-7, green 8-15, blue 16-23 and alpha
//    24-31. A colour is "#rgb", "#rrggbb", rgb() or an SVG 1.1 keyword in
//    lower case; any other text (rgba(), hsl(), "Red") is grey 128,128,128,
//    and a '#' without three or six hex digits black. A fill or stroke
//    colour carries fill-opacity or stroke-opacity in its alpha byte,
//    truncated: (unsigned int)(opacity * 255), so 0.5 gives 127. The
//    element's own `opacity` is kept apart in NSVGshape::opacity.
//
//  * Every property is handed down from a group to what it holds and a
//    child's value replaces its parent's: `opacity` of nested groups does not
//    multiply, and an element without an id takes its group's (or the
//    root's) id. <style> sheets, `class` and `visibility` mean nothing.
//
//  * NSVGpath::pts holds npts points as x, y pairs: a start point followed by
//    three points (two controls and an end) per cubic Bezier segment, so npts
//    is always 1 + 3k with k >= 1; a subpath of fewer than four points is
//    dropped, and a shape left without paths with it. Every element kind is
//    reduced to cubics; straight lines have their controls at 1/3 and 2/3 of
//    the way. A closed path (`closed` == 1: `Z`, rect, circle, ellipse,
//    polygon) always ends with a line back to its start point, of zero
//    length when it is already there; a rect whose rx is half its width
//    keeps its straight edges of no length. A negative circle or ellipse
//    radius reads as positive; an ellipse without rx or ry draws nothing.
//    An arc takes (int)(|turn| / (pi / 2) + 1) cubics, worked out in single
//    precision, so an exact quarter circle is two and a half circle three.
//    A shape's paths are listed last first, in reverse document order.
//    Points are in final output coordinates: every transform, the viewBox
//    mapping and the conversion to the requested units are already applied.
//
//  * Bounds are [minx, miny, maxx, maxy] of the curves themselves (the
//    extremes of each cubic, not its control-point hull). A shape's bounds
//    are the union of its paths' bounds.
//
//  * strokeWidth, strokeDashArray and strokeDashOffset are scaled by the mean
//    of the two axis scales of the element's transform,
//    (sqrt(a*a + c*c) + sqrt(b*b + d*d)) / 2, times the viewBox's. A dash
//    array of odd length keeps its length (at most eight entries).
//
//  * flags has NSVG_FLAGS_VISIBLE unless the element or an ancestor has
//    display:none. Hidden shapes are still listed so that callers can
//    measure them.
//
//  * Gradients: xform is the affine matrix [a b c d e f], with
//        x' = a*x + c*y + e,   y' = b*x + d*y + f,
//    that takes a point of output space (the coordinates found in pts) into
//    gradient space. For a linear gradient, gradient space runs along y: the
//    start point (x1, y1) maps to (0, 0) and the end point (x2, y2) to (0, 1),
//    so the colour at a point is looked up at its transformed y; fx and fy
//    are 0. For a radial gradient the centre maps to (0, 0) and a point at
//    distance r from it to distance 1; fx, fy are the focal point's
//    coordinates divided by r (a missing focus is the centre). Coordinates
//    are user-space lengths under either gradientUnits: only a percentage is
//    a fraction, of the shape's box in its own coordinates with
//    objectBoundingBox (the default), of the viewBox with userSpaceOnUse; so
//    y2="1" ends a gradient one pixel below its start. gradientTransform
//    acts in user space. Stops are sorted by offset as they are read (a stop
//    goes after those of the same offset), offsets clamped to [0, 1]; each
//    stop's alpha is its stop-opacity alone: the paint's fill-/stroke-
//    opacity does not reach it. A gradient that refers to another
//    (xlink:href; a plain href is not read) takes its stops, when it has none, and nothing else. A
//    gradient is found only when defined before the shape that uses it; a
//    reference to no gradient, or to one without stops, paints nothing
//    (NSVG_PAINT_NONE).
//
//  * Not drawn: text, image, use, and everything inside <defs> but
//    gradients. Other elements NanoSVG does not know (clipPath, symbol,
//    mask, a, switch, Inkscape's flowRoot, ...) are passed over as if only
//    their tags were missing: their own attributes are ignored and the
//    shapes they hold are drawn. Comments, CDATA, processing instructions
//    and DOCTYPE declarations are skipped; the predefined and numeric
//    entities are decoded, others are left as written.
//
//  * Damaged input: a truncated document yields the elements whose tags were
//    complete; path data is kept up to its first error; unparsable attribute
//    values are ignored as if absent. Nesting depth costs heap, not stack.
//
// Memory: everything reachable from an NSVGimage is released by nsvgDelete.
// Each shape owns its gradients; nothing is shared between shapes.

#ifndef QUORBEL_NANOSVG_H
#define QUORBEL_NANOSVG_H

#ifdef __cplusplus
extern "C" {
#endif

enum NSVGpaintType {
	NSVG_PAINT_NONE = 0,
	NSVG_PAINT_COLOR = 1,
	NSVG_PAINT_LINEAR_GRADIENT = 2,
	NSVG_PAINT_RADIAL_GRADIENT = 3
};

enum NSVGspreadType {
	NSVG_SPREAD_PAD = 0,
	NSVG_SPREAD_REFLECT = 1,
	NSVG_SPREAD_REPEAT = 2
};

enum NSVGlineJoin {
	NSVG_JOIN_MITER = 0,
	NSVG_JOIN_ROUND = 1,
	NSVG_JOIN_BEVEL = 2
};

enum NSVGlineCap {
	NSVG_CAP_BUTT = 0,
	NSVG_CAP_ROUND = 1,
	NSVG_CAP_SQUARE = 2
};

enum NSVGfillRule {
	NSVG_FILLRULE_NONZERO = 0,
	NSVG_FILLRULE_EVENODD = 1
};

enum NSVGflags {
	NSVG_FLAGS_VISIBLE = 0x01
};

typedef struct NSVGgradientStop {
	unsigned int color;
	float offset;
} NSVGgradientStop;

typedef struct NSVGgradient {
	float xform[6];
	char spread;
	float fx, fy;
	int nstops;
	// Allocated with room for nstops entries.
	NSVGgradientStop stops[1];
} NSVGgradient;

typedef struct NSVGpaint {
	char type;
	union {
		unsigned int color;
		NSVGgradient* gradient;
	};
} NSVGpaint;

typedef struct NSVGpath {
	float* pts;
	int npts;
	char closed;
	float bounds[4];
	struct NSVGpath* next;
} NSVGpath;

typedef struct NSVGshape {
	char id[64];
	NSVGpaint fill;
	NSVGpaint stroke;
	float opacity;
	float strokeWidth;
	float strokeDashOffset;
	float strokeDashArray[8];
	char strokeDashCount;
	char strokeLineJoin;
	char strokeLineCap;
	float miterLimit;
	char fillRule;
	unsigned char flags;
	float bounds[4];
	NSVGpath* paths;
	struct NSVGshape* next;
} NSVGshape;

typedef struct NSVGimage {
	float width;
	float height;
	NSVGshape* shapes;
} NSVGimage;

// The largest file nsvgParseFromFile reads. A document is read whole, its
// parse takes about 5 times its size and drawing it with NanoVG about 70
// times (a 32 MB document took 2.3 GB to draw), while a panel's artwork is
// kilobytes and the largest real ones a few megabytes. A larger one is
// refused, with its size, on standard error.
#define NSVG_MOST_FILE_BYTES (16u * 1024u * 1024u)

// Returns NULL when the file cannot be read as a regular, non-empty file no
// larger than NSVG_MOST_FILE_BYTES, or holds no <svg> root element. `units` is the unit of the output coordinates
// ("px", "pt", "pc", "mm", "cm", "in"; anything else means px) and `dpi`
// the resolution used to convert between physical units and pixels.
NSVGimage* nsvgParseFromFile(const char* filename, const char* units, float dpi);

// Parses a NUL-terminated document. Returns NULL when input is NULL, when
// the document has no complete <svg> start tag as its first element (empty
// input, "<svg" cut short, HTML, text or binary data without such a tag),
// or when memory runs out; otherwise an image, possibly without shapes.
// This parser only reads the buffer, but NanoSVG writes into it, so
// portable callers pass a copy they do not need afterwards. A dpi that is
// not a positive finite number is taken as 96.
NSVGimage* nsvgParse(char* input, const char* units, float dpi);

// Releases an image and everything it owns; NULL is accepted.
void nsvgDelete(NSVGimage* image);

#ifdef __cplusplus
}
#endif

#endif
