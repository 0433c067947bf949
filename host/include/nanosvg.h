// SVG document parser with NanoSVG's public interface, so that plug-in code
// written against NanoSVG builds unchanged and reads the same structures.
//
// What the structures hold:
//
//  * NSVGimage width and height are the root's width and height in the
//    requested units; a percentage counts as missing. With a viewBox, a
//    missing one follows the viewBox's aspect ratio (both missing: the
//    viewBox size), and the viewBox maps onto that size per
//    preserveAspectRatio (default xMidYMid meet). Without a viewBox, a
//    missing one is the extent of the drawing from the origin.
//
//  * Colours are packed as red in bits 0-7, green 8-15, blue 16-23 and alpha
//    24-31. A fill or stroke colour already carries fill-opacity or
//    stroke-opacity in its alpha byte; the element's own `opacity`
//    (multiplied down through its groups) is kept apart in NSVGshape::opacity.
//
//  * NSVGpath::pts holds npts points as x, y pairs: a start point followed by
//    three points (two controls and an end) per cubic Bezier segment, so npts
//    is always 1 + 3k with k >= 1. Every element kind is reduced to cubics;
//    straight lines have their controls at 1/3 and 2/3 of the way. Points are
//    in final output coordinates: every transform, the viewBox mapping and the
//    conversion to the requested units are already applied. A closed path
//    (`closed` == 1) always ends on its start point, so the closing edge is
//    part of pts and drawing code need not add it.
//
//  * Bounds are [minx, miny, maxx, maxy] of the curves themselves (the
//    extremes of each cubic, not its control-point hull). A shape's bounds
//    are the union of its paths' bounds.
//
//  * strokeWidth, strokeDashArray and strokeDashOffset are scaled by the
//    average scale of the element's transform (sqrt of |det| of its 2x2 part).
//
//  * flags has NSVG_FLAGS_VISIBLE unless the element or an ancestor has
//    display:none, or the element's (inherited) visibility is hidden/collapse.
//    Hidden shapes are still listed so that callers can measure them.
//
//  * Gradients: xform is the affine matrix [a b c d e f], with
//        x' = a*x + c*y + e,   y' = b*x + d*y + f,
//    that takes a point of output space (the coordinates found in pts) into
//    gradient space. For a linear gradient, gradient space runs along y: the
//    start point (x1, y1) maps to (0, 0) and the end point (x2, y2) to (0, 1),
//    so the colour at a point is looked up at its transformed y. For a radial
//    gradient the centre maps to (0, 0) and a point at distance r from it to
//    distance 1; fx, fy is the focal point in gradient space (0, 0 when the
//    focus is the centre). Stops are in document order with offsets in
//    [0, 1] that never decrease: an offset below an earlier one is raised to
//    it, as SVG prescribes. Each stop's alpha already includes stop-opacity
//    and the paint's fill-/stroke-opacity. A gradient that ends up with no
//    stops, a reference to no gradient, and an objectBoundingBox gradient on
//    geometry without area become NSVG_PAINT_NONE (or the url()'s fallback
//    colour); a single stop, a zero-length linear vector or a zero radius
//    become a plain colour.
//
//  * Not drawn, and skipped together with their content: text, image, use,
//    filters, clip paths, masks, patterns, markers, symbols, foreignObject
//    and unknown elements. Inside <defs> only gradients are read. <style>
//    sheets are read for simple selectors (element, .class, #id). Comments,
//    CDATA outside <style>, processing instructions and DOCTYPE declarations
//    are skipped; the predefined and numeric entities are decoded, others
//    are left as written.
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

// Returns NULL when the file cannot be read as a regular, non-empty file or
// holds no <svg> root element. `units` is the unit of the output coordinates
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
