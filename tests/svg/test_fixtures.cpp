// Small documents, each showing one place where NanoSVG, as the rack builds
// it, gives something other than a browser would, and the shapes that must
// come out of them here.

#include <cctype>
#include <cmath>
#include <functional>
#include <map>

#include "svg_test_util.h"

namespace {

// Shapes by id, in list order; ids repeat where elements take a group's.
using ShapesById = std::multimap<std::string, const NSVGshape*>;

// The map borrows its pointers from the image, which must outlive them. Equal keys keep their
// insertion order, so shapes sharing an id stay in list order.
ShapesById byId(const NSVGimage* image) {
	ShapesById out;
	for (const NSVGshape* s : shapesOf(image)) out.emplace(s->id, s);
	return out;
}

// Uses EXPECT because ASSERT can't be used in a function that returns a value. A missing id is
// reported and gives null, so callers check before reading. The pointer leads into the image, not
// the map, and stays good when the map passed in was a temporary.
const NSVGshape* one(const ShapesById& shapes, const std::string& id) {
	EXPECT_EQ(shapes.count(id), 1u) << "shapes with id '" << id << "'";
	auto it = shapes.find(id);
	return it == shapes.end() ? nullptr : it->second;
}

// Points lie as x, y pairs: with 4 points the last is at indices 6 and 7.
Pt lastPoint(const NSVGpath* p) { return Pt{p->pts[2 * p->npts - 2], p->pts[2 * p->npts - 1]}; }

// Where a linear gradient's xform puts a point of output space along its
// vector: 0 at the start, 1 at the end.
double along(const NSVGgradient* g, double x, double y) { return applyXform(g->xform, x, y).y; }

struct FixtureCase {
	// The part before the first dot becomes the test's name, so it must differ between rows.
	const char* file;
	// Runs after the well-formed check and only borrows the image, which the test frees
	// afterwards.
	std::function<void(const NSVGimage*)> check;
};

void PrintTo(const FixtureCase& c, std::ostream* os) { *os << c.file; }

class Fixture : public ::testing::TestWithParam<FixtureCase> {};

// The common steps live here and each fixture's expectations in its check function. An ASSERT
// inside a check leaves only that function, which is enough because nothing follows the call.
TEST_P(Fixture, GivesNanoSvgsShapes) {
	const FixtureCase& c = GetParam();
	ImagePtr image(nsvgParseFromFile((std::string(QUORBEL_SVG_FIXTURES) + "/" + c.file).c_str(), "px", 96));
	ASSERT_NE(image, nullptr);
	expectWellFormed(image.get());
	c.check(image.get());
}

// Covers both halves of the closing rule: which paths are too short to survive, and that a closed
// path ends in a line back to its start even when it is already there.
void closingLines(const NSVGimage* image) {
	ShapesById s = byId(image);
	// Paths of fewer than four points are dropped, and a shape with no path.
	EXPECT_EQ(s.size(), 6u);
	for (const char* id : {"lone-move", "lone-move-open", "one-point"}) EXPECT_EQ(s.count(id), 0u) << id;
	struct Closed {
		const char* id;
		int npts;  // with the closing line, zero length or not
		Pt start;
	};
	// Counts are 1 + 3 per cubic. A rect's 13 points are four cubics, the closing line being its
	// fourth side. A circle's 16 are five: four curves that already return to the start, then a
	// closing line of no length.
	const Closed closed[] = {
		{"closed-at-start", 10, {10, 10}}, {"closed-away", 10, {10, 50}}, {"rect", 13, {50, 10}},
		{"circle", 16, {85, 80}},          {"ellipse", 16, {88, 50}},     {"polygon", 13, {50, 50}},
	};
	for (const Closed& c : closed) {
		SCOPED_TRACE(c.id);
		const NSVGshape* shape = one(s, c.id);
		ASSERT_NE(shape, nullptr);
		const NSVGpath* p = shape->paths;
		EXPECT_EQ(p->closed, 1);
		ASSERT_EQ(p->npts, c.npts);
		// The cast brings the expected value to the precision the path stores, so an exact
		// comparison is fair.
		EXPECT_EQ(p->pts[0], float(c.start.x));
		EXPECT_EQ(p->pts[1], float(c.start.y));
		EXPECT_EQ(lastPoint(p).x, float(c.start.x));
		EXPECT_EQ(lastPoint(p).y, float(c.start.y));
		// The closing segment is a straight line from the previous end.
		const float* seg = p->pts + 2 * (p->npts - 4);
		// Checks x on the first control point and y on the second, at a third and two thirds of
		// the way. seg begins at the end of the segment before: with 10 points that is point 6.
		EXPECT_NEAR(seg[2], seg[0] + (seg[6] - seg[0]) / 3, 1e-4);
		EXPECT_NEAR(seg[5], seg[1] + 2 * (seg[7] - seg[1]) / 3, 1e-4);
	}
	// Already at its start, it still gets a line, of no length.
	const NSVGpath* atStart = one(s, "closed-at-start")->paths;
	const float* seg = atStart->pts + 2 * (atStart->npts - 4);
	// Eight values are the start, two controls and end of the last cubic, so start and end agree
	// and the controls sit on the same point.
	for (int i = 0; i < 8; i++) EXPECT_EQ(seg[i], 10.f) << "coordinate " << i;
}

// List order matters to whoever walks the paths: here the one starting at x = 40 comes first and
// the one at 0 last. Closed is kept per path, so a closed and an open one can share a shape.
void pathOrder(const NSVGimage* image) {
	auto paths = pathsOf(one(byId(image), "three"));
	ASSERT_EQ(paths.size(), 3u);
	const float starts[3] = {40, 20, 0};
	for (int i = 0; i < 3; i++) EXPECT_EQ(paths[i]->pts[0], starts[i]) << "path " << i;
	EXPECT_EQ(paths[0]->closed, 1);
	EXPECT_EQ(paths[1]->closed, 0);
}

// A quarter turn already counts as one whole quarter, so it takes 1 + 1 = 2 cubics, or 7 points; a
// half turn takes 1 + 2 = 3, or 10 points.
void arcSegments(const NSVGimage* image) {
	ShapesById s = byId(image);
	// One cubic, then one more at every whole quarter turn.
	const std::pair<const char*, int> counts[] = {
		{"less-than-a-quarter", 1}, {"quarter", 2},          {"half", 3},
		{"three-quarters", 4},      {"rotated-half-ellipse", 3}, {"two-halves", 7},
	};
	for (const auto& [id, cubics] : counts) {
		const NSVGshape* shape = one(s, id);
		ASSERT_NE(shape, nullptr) << id;
		EXPECT_EQ(shape->paths->npts, 1 + 3 * cubics) << id;
	}
}

// A stroke width is one number, so a transform that scales the axes differently is reduced to
// their mean scale. For the skew, root 2 + 1 is twice the mean of 1 and root 2, the lengths a 45
// degree skew gives the unit axes.
void strokeScale(const NSVGimage* image) {
	ShapesById s = byId(image);
	const NSVGshape* unequal = one(s, "unequal");
	ASSERT_NE(unequal, nullptr);
	EXPECT_FLOAT_EQ(unequal->strokeWidth, 15);
	// Must stop on a wrong count, since the two dash entries are read next.
	ASSERT_EQ(unequal->strokeDashCount, 2);
	EXPECT_FLOAT_EQ(unequal->strokeDashArray[0], 5);
	EXPECT_FLOAT_EQ(unequal->strokeDashArray[1], 10);
	const NSVGshape* skewed = one(s, "skewed");
	ASSERT_NE(skewed, nullptr);
	EXPECT_FLOAT_EQ(skewed->strokeWidth, float(std::sqrt(2.0) + 1));
}

// The scale is 4 across and 2 down. Undoing it turns the bounds 40 to 80 and 20 to 40 into 10 to
// 20 on both axes. The stroke takes the mean, (4 + 2) / 2 = 3, so a width of 2 becomes 6.
void viewBoxStretch(const NSVGimage* image) {
	EXPECT_EQ(image->width, 200);
	EXPECT_EQ(image->height, 100);
	const NSVGshape* box = one(byId(image), "box");
	ASSERT_NE(box, nullptr);
	const float bounds[4] = {40, 20, 80, 40};
	for (int i = 0; i < 4; i++) EXPECT_FLOAT_EQ(box->bounds[i], bounds[i]) << "bound " << i;
	EXPECT_FLOAT_EQ(box->strokeWidth, 6) << "2 by the mean of 4 and 2";
}

// Uses a plain list rather than byId because layer1 occurs twice and the order of the shapes is
// part of the check.
void groupIds(const NSVGimage* image) {
	std::vector<std::string> ids;
	for (const NSVGshape* s : shapesOf(image)) ids.push_back(s->id);
	// The root's id reaches the elements outside any named group.
	EXPECT_EQ(ids, (std::vector<std::string>{"own", "layer1", "layer1", "inner", "svg8"}));
}

// Alpha is the opacity times 255 with the fraction cut off: 0.5 gives 127.5 and so 127, where
// rounding would give 128. Under this rule an opacity just below 1 gives 254 at most.
void opacityTruncation(const NSVGimage* image) {
	ShapesById s = byId(image);
	const NSVGshape* half = one(s, "half");
	const NSVGshape* styled = one(s, "styled");
	ASSERT_TRUE(half && styled);
	EXPECT_EQ(half->fill.color, rgba(255, 0, 0, 127));
	EXPECT_EQ(half->stroke.color, rgba(0, 0, 255, 178));
	EXPECT_EQ(styled->fill.color, rgba(0, 255, 0, 254));
}

// Shapes that are not displayed stay in the list and merely lose the visible flag, so drawing code
// must test it. The bool is the flag expected here, not what a browser would show: the two hidden
// shapes still count as visible.
void visibility(const NSVGimage* image) {
	ShapesById s = byId(image);
	const std::pair<const char*, bool> cases[] = {
		{"hidden-attribute", true},
		{"in-hidden-group", true},
		{"display-none", false},
		{"in-undisplayed-group", false},
	};
	for (const auto& [id, visible] : cases) {
		const NSVGshape* shape = one(s, id);
		ASSERT_NE(shape, nullptr) << id;
		EXPECT_EQ((shape->flags & NSVG_FLAGS_VISIBLE) != 0, visible) << id;
	}
}

// What is expected are the plain defaults, an opaque black fill and no stroke, as for a shape that
// no style rule has reached.
void styleSheet(const NSVGimage* image) {
	const NSVGshape* plain = one(byId(image), "plain");
	ASSERT_NE(plain, nullptr);
	EXPECT_EQ(plain->flags, NSVG_FLAGS_VISIBLE);
	EXPECT_EQ(plain->fill.type, NSVG_PAINT_COLOR);
	EXPECT_EQ(plain->fill.color, rgba(0, 0, 0)) << "the default fill, at full opacity";
	EXPECT_EQ(plain->stroke.type, NSVG_PAINT_NONE);
}

void nestedOpacity(const NSVGimage* image) {
	ShapesById s = byId(image);
	const std::pair<const char*, float> cases[] = {{"inherits", 0.5f}, {"does-not-multiply", 0.5f}, {"replaces", 0.8f}};
	for (const auto& [id, opacity] : cases) {
		const NSVGshape* shape = one(s, id);
		ASSERT_NE(shape, nullptr) << id;
		EXPECT_FLOAT_EQ(shape->opacity, opacity) << id;
	}
}

// The shape's opacity is kept apart from the gradient: the first stop still has alpha 255 while
// the shape carries 0.6. Drawing code has to combine the two. The second stop's 127 is its own
// half opacity, cut down as in opacityTruncation.
void gradientOpacity(const NSVGimage* image) {
	const NSVGshape* faded = one(byId(image), "faded");
	ASSERT_NE(faded, nullptr);
	ASSERT_EQ(faded->fill.type, NSVG_PAINT_LINEAR_GRADIENT);
	const NSVGgradient* g = faded->fill.gradient;
	ASSERT_EQ(g->nstops, 2);
	EXPECT_EQ(g->stops[0].color, rgba(255, 0, 0, 255));
	EXPECT_EQ(g->stops[1].color, rgba(0, 0, 255, 127));
	EXPECT_FLOAT_EQ(faded->opacity, 0.6f);
}

// Mid grey is what NanoSVG gives for a colour it can't read, and the alpha stays 255. The stroke
// shows that the other paint is unaffected.
void rgbaColour(const NSVGimage* image) {
	const NSVGshape* shape = one(byId(image), "rgba");
	ASSERT_NE(shape, nullptr);
	EXPECT_EQ(shape->fill.type, NSVG_PAINT_COLOR);
	EXPECT_EQ(shape->fill.color, rgba(128, 128, 128));
	EXPECT_EQ(shape->stroke.color, rgba(0, 0, 255));
}

// A gradient is looked up when the shape is read, so one defined later is not found and the fill
// becomes none. The shape is still kept with its stroke, and only the order of definition
// separates the two cases.
void gradientOrder(const NSVGimage* image) {
	ShapesById s = byId(image);
	const NSVGshape* before = one(s, "before");
	const NSVGshape* after = one(s, "after");
	ASSERT_TRUE(before && after);
	EXPECT_EQ(before->fill.type, NSVG_PAINT_NONE);
	EXPECT_EQ(before->stroke.type, NSVG_PAINT_COLOR);
	EXPECT_EQ(after->fill.type, NSVG_PAINT_LINEAR_GRADIENT);
}

// Stops come out sorted by offset. Green and white share 0.5, which makes a hard edge, so swapping
// them would change the picture. The offsets 0, 0.5 and 1 are exact in float and can be compared
// with equality.
void stopOrder(const NSVGimage* image) {
	const NSVGshape* shape = one(byId(image), "sorted");
	ASSERT_NE(shape, nullptr);
	ASSERT_EQ(shape->fill.type, NSVG_PAINT_LINEAR_GRADIENT);
	const NSVGgradient* g = shape->fill.gradient;
	ASSERT_EQ(g->nstops, 4);
	// A stop goes after those of the same offset.
	const std::pair<float, unsigned> want[4] = {
		{0, rgba(255, 0, 0)}, {0.5f, rgba(0, 255, 0)}, {0.5f, rgba(255, 255, 255)}, {1, rgba(0, 0, 255)}};
	for (int i = 0; i < 4; i++) {
		EXPECT_EQ(g->stops[i].offset, want[i].first) << "stop " << i;
		EXPECT_EQ(g->stops[i].color, want[i].second) << "stop " << i;
	}
}

// Separates what a reference passes on from what it doesn't: both shapes get the same two stops,
// but the vector and the spread belong to each gradient alone.
void gradientHref(const NSVGimage* image) {
	ShapesById s = byId(image);
	const NSVGshape* direct = one(s, "direct");
	const NSVGshape* chained = one(s, "chained");
	ASSERT_TRUE(direct && chained);
	for (const NSVGshape* shape : {direct, chained}) {
		ASSERT_EQ(shape->fill.type, NSVG_PAINT_LINEAR_GRADIENT) << shape->id;
		const NSVGgradient* g = shape->fill.gradient;
		ASSERT_EQ(g->nstops, 2);
		EXPECT_EQ(g->stops[0].color, rgba(255, 0, 0));
		EXPECT_EQ(g->stops[1].color, rgba(0, 0, 255));
	}
	// Its own user-space vector and spread...
	const NSVGgradient* g = direct->fill.gradient;
	// Checking both ends of the vector fixes its place and length: 0 at x = 20 and 1 at x = 80, so
	// x = 50 would be halfway.
	EXPECT_NEAR(along(g, 20, 50), 0, 1e-5);
	EXPECT_NEAR(along(g, 80, 50), 1, 1e-5);
	EXPECT_EQ(g->spread, NSVG_SPREAD_REFLECT);
	// ...and the one that refers to it takes neither: its own defaults run
	// across its box and pad.
	g = chained->fill.gradient;
	EXPECT_NEAR(along(g, 100, 50), 0, 1e-5);
	EXPECT_NEAR(along(g, 200, 50), 1, 1e-5);
	EXPECT_EQ(g->spread, NSVG_SPREAD_PAD);
}

// The box runs from (10,10) to (30,70) and the corner radius is 10, half the width. The top and
// bottom edges therefore start and end at x = 20 but are still emitted. Ten entries are the start
// plus nine segment ends.
void pill(const NSVGimage* image) {
	const NSVGshape* shape = one(byId(image), "pill");
	ASSERT_NE(shape, nullptr);
	auto ends = segmentEnds(shape->paths);
	// Four edges, two of them of no length, four corners, then the closing
	// line, of no length too.
	const std::vector<Pt> want = {{20, 10}, {20, 10}, {30, 20}, {30, 60}, {20, 70},
	                              {20, 70}, {10, 60}, {10, 20}, {20, 10}, {20, 10}};
	ASSERT_EQ(ends.size(), want.size());
	for (size_t i = 0; i < want.size(); i++) {
		EXPECT_EQ(ends[i].x, float(want[i].x)) << "end " << i;
		EXPECT_EQ(ends[i].y, float(want[i].y)) << "end " << i;
	}
}

// NanoSVG stores the focus divided by the radius, not as a point of the drawing: a focus at 40
// with a radius of 20 reads 2. With no focus given the centre takes its place.
void radialFocus(const NSVGimage* image) {
	ShapesById s = byId(image);
	const std::pair<const char*, Pt> cases[] = {{"focused", {5.5, 4.5}}, {"centred", {2, 1.5}}};
	for (const auto& [id, focus] : cases) {
		const NSVGshape* shape = one(s, id);
		ASSERT_NE(shape, nullptr) << id;
		ASSERT_EQ(shape->fill.type, NSVG_PAINT_RADIAL_GRADIENT) << id;
		EXPECT_FLOAT_EQ(shape->fill.gradient->fx, float(focus.x)) << id;
		EXPECT_FLOAT_EQ(shape->fill.gradient->fy, float(focus.y)) << id;
	}
}

// SVG repeats an odd list to make it even, 4 2 1 4 2 1, but the count here stays 3. Code that
// takes dashes and gaps in pairs must allow for that.
void oddDashes(const NSVGimage* image) {
	const NSVGshape* shape = one(byId(image), "odd");
	ASSERT_NE(shape, nullptr);
	ASSERT_EQ(shape->strokeDashCount, 3);
	const float want[3] = {4, 2, 1};
	for (int i = 0; i < 3; i++) EXPECT_FLOAT_EQ(shape->strokeDashArray[i], want[i]) << "dash " << i;
}

// Each case gives the points where the gradient must read 0 and 1. In "numbers" the whole vector
// is one output unit long, while the percentages run over 80 units, from 10 to 90.
void gradientUnits(const NSVGimage* image) {
	ShapesById s = byId(image);
	struct Vector {
		const char* id;
		Pt start, end;
	};
	const Vector cases[] = {
		{"numbers", {50, 0}, {50, 1}},
		{"percentages", {50, 10}, {50, 90}},
		{"user", {20, 50}, {100, 50}},
	};
	for (const Vector& c : cases) {
		const NSVGshape* shape = one(s, c.id);
		ASSERT_NE(shape, nullptr) << c.id;
		ASSERT_EQ(shape->fill.type, NSVG_PAINT_LINEAR_GRADIENT) << c.id;
		EXPECT_NEAR(along(shape->fill.gradient, c.start.x, c.start.y), 0, 1e-5) << c.id;
		EXPECT_NEAR(along(shape->fill.gradient, c.end.x, c.end.y), 1, 1e-5) << c.id;
	}
}

// Shapes inside these elements are drawn as if the wrapper were absent. A clipPath inside defs, as
// in UndrawnContentLeavesTheRestIntact, still gives nothing.
void unknownElements(const NSVGimage* image) {
	std::vector<std::string> ids;
	for (const NSVGshape* s : shapesOf(image)) ids.push_back(s->id);
	EXPECT_EQ(ids, (std::vector<std::string>{"in-clip-path", "in-symbol", "in-flow-region", "in-link"}));
	ShapesById s = byId(image);
	// Their own attributes mean nothing: no transform, fill or opacity.
	const NSVGshape* clipped = one(s, "in-clip-path");
	ASSERT_NE(clipped, nullptr);
	// A left bound of 0 shows that the wrapper's transform did not move the shape.
	EXPECT_EQ(clipped->bounds[0], 0);
	for (const char* id : {"in-symbol", "in-flow-region"}) {
		const NSVGshape* shape = one(s, id);
		ASSERT_NE(shape, nullptr) << id;
		EXPECT_EQ(shape->fill.color, rgba(0, 0, 0)) << id;
	}
	const NSVGshape* link = one(s, "in-link");
	ASSERT_NE(link, nullptr);
	EXPECT_EQ(link->opacity, 1);
}

// Pairs each file with the function that knows what it must contain. A new fixture needs a row
// here as well as its file, or no test reads it.
const FixtureCase kFixtures[] = {
	{"closing-lines.svg", closingLines},
	{"path-order.svg", pathOrder},
	{"arc-segments.svg", arcSegments},
	{"stroke-scale.svg", strokeScale},
	{"viewbox-stretch.svg", viewBoxStretch},
	{"group-ids.svg", groupIds},
	{"opacity-truncation.svg", opacityTruncation},
	{"visibility.svg", visibility},
	{"style-sheet.svg", styleSheet},
	{"nested-opacity.svg", nestedOpacity},
	{"gradient-opacity.svg", gradientOpacity},
	{"rgba.svg", rgbaColour},
	{"gradient-order.svg", gradientOrder},
	{"stop-order.svg", stopOrder},
	{"gradient-href.svg", gradientHref},
	{"pill.svg", pill},
	{"radial-focus.svg", radialFocus},
	{"odd-dashes.svg", oddDashes},
	{"gradient-units.svg", gradientUnits},
	{"unknown-elements.svg", unknownElements},
};
// GoogleTest accepts only letters, digits and underscores in these names and requires them to be
// unique. Stopping at the dot turns closing-lines.svg into closing_lines, which is easier to
// filter on than a row number.
INSTANTIATE_TEST_SUITE_P(NanoSvg, Fixture, ::testing::ValuesIn(kFixtures), [](const auto& info) {
	std::string name;
	for (const char* c = info.param.file; *c && *c != '.'; c++) name += std::isalnum(*c) ? *c : '_';
	return name;
});

}  // namespace
