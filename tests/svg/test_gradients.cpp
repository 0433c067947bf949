// Linear and radial gradients: the xform that maps output space into
// gradient space, stops, units, transforms and href references, as NanoSVG
// works them out: in user space, where only a percentage is a fraction of
// the shape's box or of the viewBox.

#include <cmath>

#include "svg_test_util.h"

namespace {

// Returns null unless the image holds exactly one shape and its fill has the wanted type. The type
// must be compared before the gradient is read, because NSVGpaint keeps colour and gradient in one
// union and a plain colour would be taken for a pointer. The result points into the image, so the
// caller has to keep its ImagePtr alive while using it, and must assert on null before touching a
// field.
const NSVGgradient* fillGradient(const ImagePtr& image, int type) {
	auto shapes = shapesOf(image.get());
	if (shapes.size() != 1 || shapes[0]->fill.type != type) return nullptr;
	return shapes[0]->fill.gradient;
}

// Red at 0 and blue at 1, for tests that look at geometry or spread only. Some stop has to be
// there: a gradient without stops ends up as NSVG_PAINT_NONE, and fillGradient would return null.
const char* const kTwoStops = "<stop offset='0' stop-color='red'/><stop offset='1' stop-color='blue'/>";

// ---------------------------------------------------------------- linear

struct LinearCase {
	const char* name;
	const char* gradientAttrs;
	// An element name with its attributes but no angle brackets; the test adds those together with
	// the fill.
	const char* shape;      // fill='url(#g)' is added
	const char* rootAttrs;  // may scale output space
	// These already include the shape's transform and the viewBox scale. With a 200 wide root over
	// a 100 wide viewBox, x1='10' has its start at x = 20.
	Pt start, end;          // in output space, where the vector must run
};

// GoogleTest finds this overload through the argument's type and uses it to describe the parameter
// of a failing test. Without it the struct would be printed as raw bytes.
void PrintTo(const LinearCase& c, std::ostream* os) { *os << c.name; }

// Empty, but a type of its own is needed: a table is instantiated for every TEST_P of its fixture,
// so sharing one fixture would run the wrong rows through a test.
class LinearGradientTest : public ::testing::TestWithParam<LinearCase> {};

// The xform goes from output space to gradient space, where the position along a linear gradient
// is y and the distance sideways from the vector's line is x. The start must therefore land on (0,
// 0) and the end on (0, 1), whatever direction the vector has on the output.
TEST_P(LinearGradientTest, StartMapsToZeroAndEndToOne) {
	const LinearCase& c = GetParam();
	ImagePtr image = parseSvg(svgDoc(std::string("<defs><linearGradient id='g' ") + c.gradientAttrs + ">" + kTwoStops +
	                                 "</linearGradient></defs>" + "<" + c.shape + " fill='url(#g)'/>",
	                                 c.rootAttrs));
	const NSVGgradient* g = fillGradient(image, NSVG_PAINT_LINEAR_GRADIENT);
	ASSERT_NE(g, nullptr);
	Pt s = applyXform(g->xform, c.start.x, c.start.y);
	Pt e = applyXform(g->xform, c.end.x, c.end.y);
	EXPECT_NEAR(s.x, 0, 1e-4);
	EXPECT_NEAR(s.y, 0, 1e-4);
	EXPECT_NEAR(e.x, 0, 1e-4);
	EXPECT_NEAR(e.y, 1, 1e-4);
	// The midpoint is halfway; a point beyond the end is past 1.
	Pt m = applyXform(g->xform, (c.start.x + c.end.x) / 2, (c.start.y + c.end.y) / 2);
	EXPECT_NEAR(m.y, 0.5, 1e-4);
	// Twice the end minus the start lies one more vector length past the end. For (10, 20) to
	// (110, 20) that is (210, 20), which must give 2: the xform itself does not clamp, so values
	// beyond 1 remain for the spread method to handle.
	Pt beyond = applyXform(g->xform, 2 * c.end.x - c.start.x, 2 * c.end.y - c.start.y);
	EXPECT_NEAR(beyond.y, 2, 1e-4);
}

// Units decide less here than the way a value is written. 10% in user space is 10% of the
// viewBox's 200, so 20; 50% of a box at x = 10 with width 100 is 60. A bare number stays a length
// even in box units, so x2='0' y2='1' ends at (0, 1) although the box begins at (10, 20). For the
// same reason translate(0.5 0) moves the vector by half a unit, from 10..110 to 10.5..110.5, and
// not by half the box.
const LinearCase kLinear[] = {
	{"user space", "gradientUnits='userSpaceOnUse' x1='10' y1='20' x2='110' y2='20'", "rect width='200' height='100'", "",
	 {10, 20}, {110, 20}},
	{"user space diagonal", "gradientUnits='userSpaceOnUse' x1='0' y1='0' x2='30' y2='40'", "rect width='200' height='100'",
	 "", {0, 0}, {30, 40}},
	{"user space percentages", "gradientUnits='userSpaceOnUse' x1='10%' x2='50%'", "rect width='200' height='100'",
	 "viewBox='0 0 200 100'", {20, 0}, {100, 0}},
	{"user space default end is the viewport's width", "gradientUnits='userSpaceOnUse'", "rect width='20' height='10'",
	 "viewBox='0 0 200 100'", {0, 0}, {200, 0}},
	{"bounding box defaults run left to right", "", "rect x='10' y='20' width='100' height='50'", "", {10, 20},
	 {110, 20}},
	{"bounding box vertical", "x2='0%' y2='100%'", "rect x='10' y='20' width='100' height='50'", "", {10, 20},
	 {10, 70}},
	{"bounding box percentages", "x1='50%' x2='100%'", "rect x='10' y='20' width='100' height='50'", "", {60, 20},
	 {110, 20}},
	{"bounding box diagonal stretches with the box", "x1='0%' y1='0%' x2='100%' y2='100%'",
	 "rect x='0' y='0' width='200' height='100'", "", {0, 0}, {200, 100}},
	{"bounding box numbers are user-space lengths", "x2='0' y2='1'", "rect x='10' y='20' width='100' height='50'", "",
	 {10, 20}, {0, 1}},
	{"bounding box lengths in units", "x1='0' x2='1in'", "rect x='10' width='100' height='50'", "", {0, 0}, {96, 0}},
	{"bounding box of a circle", "", "circle cx='50' cy='50' r='10'", "", {40, 40}, {60, 40}},
	{"shape transform carries the gradient", "gradientUnits='userSpaceOnUse' x1='0' x2='10'",
	 "rect transform='translate(5 7) scale(2)' width='20' height='10'", "", {5, 7}, {25, 7}},
	{"gradientTransform in user space", "gradientUnits='userSpaceOnUse' x1='0' x2='10' gradientTransform='rotate(90)'",
	 "rect width='20' height='20'", "", {0, 0}, {0, 10}},
	{"gradientTransform acts in user space with bounding box units too", "gradientTransform='translate(0.5 0)'",
	 "rect x='10' width='100' height='10'", "", {10.5, 0}, {110.5, 0}},
	{"viewBox scaling carries the gradient", "gradientUnits='userSpaceOnUse' x1='10' x2='20'",
	 "rect width='50' height='50'", "width='200' height='200' viewBox='0 0 100 100'", {20, 0}, {40, 0}},
	{"bounding box under viewBox scaling", "", "rect x='10' width='20' height='20'",
	 "width='2in' height='2in' viewBox='0 0 96 96'", {20, 0}, {60, 0}},
};
// Each row becomes a separate test, so one failing row does not keep the others from running. The
// prefix can be shared with the other suites because the fixture's name is also part of the test
// name.
INSTANTIATE_TEST_SUITE_P(Gradients, LinearGradientTest, ::testing::ValuesIn(kLinear));

// The bounding box is the fill geometry's, before the shape's transform.
TEST(LinearGradient, BoundingBoxIsTakenBeforeTheShapeTransform) {
	// The local box is 100 wide and 10 high, while the rotated shape covers 10 by 100 in the
	// output. Were the box taken after the rotation, the default left-to-right vector would be
	// only 10 long.
	ImagePtr image = parseSvg(svgDoc("<linearGradient id='g'>" + std::string(kTwoStops) +
	                                 "</linearGradient><rect fill='url(#g)' transform='rotate(90)' width='100' height='10'/>"));
	const NSVGgradient* g = fillGradient(image, NSVG_PAINT_LINEAR_GRADIENT);
	ASSERT_NE(g, nullptr);
	// rotate(90) sends local (x, y) to (-y, x): the vector (0,0)->(100,0)
	// runs from (0,0) to (0,100) in output space.
	EXPECT_NEAR(applyXform(g->xform, 0, 0).y, 0, 1e-4);
	// The point is local (100, 5), on the box's right edge but halfway down it. Being off the
	// vector's own line changes only x in gradient space, so y must still be 1.
	EXPECT_NEAR(applyXform(g->xform, -5, 100).y, 1, 1e-4);
}

// Output is asked for in inches at 96 dpi, so the 96 px vector shrinks to length 1. The xform has
// to take in that scale as well as the shape's own transform; if it were left in pixels, the point
// (1, 0) would give about 0.01.
TEST(LinearGradient, OutputUnitsCarryTheGradient) {
	ImagePtr image = parseSvg(svgDoc("<linearGradient id='g' gradientUnits='userSpaceOnUse' x1='0' x2='96'>" +
	                                 std::string(kTwoStops) + "</linearGradient><rect fill='url(#g)' width='96' height='96'/>"),
	                          "in", 96);
	const NSVGgradient* g = fillGradient(image, NSVG_PAINT_LINEAR_GRADIENT);
	ASSERT_NE(g, nullptr);
	EXPECT_NEAR(applyXform(g->xform, 1, 0).y, 1, 1e-4) << "96 px is one inch of output";
}

// ---------------------------------------------------------------- radial

struct RadialCase {
	const char* name;
	const char* gradientAttrs;
	const char* shape;
	Pt centre;
	Pt rimX, rimY;  // points at distance 1 along the gradient's axes
	// Expected as stored, measured from the origin of the gradient's own user space and not from
	// its centre: fx='55' with r='10' gives 5.5. Neither gradientTransform nor the shape's
	// transform enters, so cx='10' r='5' under scale(2) still gives 2, although the centre appears
	// at 20.
	float fx, fy;
};

void PrintTo(const RadialCase& c, std::ostream* os) { *os << c.name; }

class RadialGradientTest : public ::testing::TestWithParam<RadialCase> {};

// In radial gradient space the position is the distance from the origin, so the centre must land
// on (0, 0) and the rim at distance 1. Rim points are compared by length, not by coordinate,
// because a rotated shape or a rim point on the negative side changes the direction. Two axes are
// tested since an xform that stretched the circle to an ellipse could still pass on one of them.
TEST_P(RadialGradientTest, CentreToZeroRadiusToOne) {
	const RadialCase& c = GetParam();
	ImagePtr image = parseSvg(svgDoc(std::string("<defs><radialGradient id='g' ") + c.gradientAttrs + ">" + kTwoStops +
	                                 "</radialGradient></defs>" + "<" + c.shape + " fill='url(#g)'/>"));
	const NSVGgradient* g = fillGradient(image, NSVG_PAINT_RADIAL_GRADIENT);
	ASSERT_NE(g, nullptr);
	Pt o = applyXform(g->xform, c.centre.x, c.centre.y);
	EXPECT_NEAR(o.x, 0, 1e-4);
	EXPECT_NEAR(o.y, 0, 1e-4);
	Pt rx = applyXform(g->xform, c.rimX.x, c.rimX.y);
	Pt ry = applyXform(g->xform, c.rimY.x, c.rimY.y);
	EXPECT_NEAR(std::hypot(rx.x, rx.y), 1, 1e-4);
	EXPECT_NEAR(std::hypot(ry.x, ry.y), 1, 1e-4);
	Pt half = applyXform(g->xform, (c.centre.x + c.rimX.x) / 2, (c.centre.y + c.rimX.y) / 2);
	EXPECT_NEAR(std::hypot(half.x, half.y), 0.5, 1e-4);
	EXPECT_NEAR(g->fx, c.fx, 1e-4);
	EXPECT_NEAR(g->fy, c.fy, 1e-4);
}

// fx and fy are the focal point's position over the radius, as NanoSVG
// stores them; a missing one is the centre's.
const double kBoxRadius = std::sqrt((200.0 * 200 + 100 * 100) / 2) / 2;  // 50 % of the normalised diagonal
// A percentage radius is taken of the box's normalised diagonal, which keeps the gradient a circle
// on an oblong box: for 200 by 100 that is sqrt(25000), about 158.1, and the default 50% gives
// about 79.06. For the 40 by 40 square the diagonal is 40, so r='25%' is 10, the centre is (110,
// 130), and the stored focal point is 11 and 13. A missing fy follows cy even if fx is given,
// hence 4 and 5.
const RadialCase kRadial[] = {
	{"user space", "gradientUnits='userSpaceOnUse' cx='50' cy='40' r='20'", "rect width='100' height='100'", {50, 40},
	 {70, 40}, {50, 60}, 2.5f, 2},
	{"bounding box defaults centre a circle on the box", "", "rect width='200' height='100'", {100, 50},
	 {100 + kBoxRadius, 50}, {100, 50 + kBoxRadius}, float(100 / kBoxRadius), float(50 / kBoxRadius)},
	{"bounding box percentages of an offset square", "cx='25%' cy='75%' r='25%'",
	 "rect x='100' y='100' width='40' height='40'", {110, 130}, {120, 130}, {110, 140}, 11, 13},
	{"bounding box numbers are user-space lengths", "cx='5' cy='6' r='2'", "rect x='100' y='100' width='40' height='40'",
	 {5, 6}, {7, 6}, {5, 8}, 2.5f, 3},
	{"focal point", "gradientUnits='userSpaceOnUse' cx='50' cy='50' r='10' fx='55' fy='45'", "rect width='100' height='100'",
	 {50, 50}, {60, 50}, {50, 40}, 5.5f, 4.5f},
	{"focal point defaults to the centre", "gradientUnits='userSpaceOnUse' cx='50' cy='50' r='10' fx='40'",
	 "rect width='100' height='100'", {50, 50}, {60, 50}, {50, 60}, 4, 5},
	{"gradientTransform scales the radius", "gradientUnits='userSpaceOnUse' cx='10' cy='10' r='5' gradientTransform='scale(2)'",
	 "rect width='100' height='100'", {20, 20}, {30, 20}, {20, 30}, 2, 2},
	{"shape transform", "gradientUnits='userSpaceOnUse' cx='0' cy='0' r='10'",
	 "rect transform='translate(100 0) rotate(90)' width='100' height='100'", {100, 0}, {110, 0}, {100, 10}, 0, 0},
};
INSTANTIATE_TEST_SUITE_P(Gradients, RadialGradientTest, ::testing::ValuesIn(kRadial));

// ---------------------------------------------------------------- stops

struct StopCase {
	const char* name;
	const char* stops;
	const char* fillOpacity;
	// Listed in the order in which the parsed gradient holds its stops, which is by offset and can
	// differ from the document's. The length is also the expected nstops.
	std::vector<std::pair<float, unsigned>> expected;  // offset, colour
};

// Prints the markup too, since the name alone does not show which stop a failing index refers to.
void PrintTo(const StopCase& c, std::ostream* os) { *os << c.name << ": " << c.stops; }

class StopTest : public ::testing::TestWithParam<StopCase> {};

TEST_P(StopTest, OffsetsAndColours) {
	const StopCase& c = GetParam();
	ImagePtr image = parseSvg(svgDoc(std::string("<linearGradient id='g'>") + c.stops +
	                                 "</linearGradient><rect fill='url(#g)' fill-opacity='" + c.fillOpacity +
	                                 "' width='10' height='10'/>"));
	const NSVGgradient* g = fillGradient(image, NSVG_PAINT_LINEAR_GRADIENT);
	ASSERT_NE(g, nullptr);
	// Has to be an assertion that ends the test: the loop runs to nstops and indexes expected with
	// the same i, so a larger count would read past the vector's end.
	ASSERT_EQ(g->nstops, int(c.expected.size()));
	for (int i = 0; i < g->nstops; i++) {
		EXPECT_NEAR(g->stops[i].offset, c.expected[i].first, 1e-6) << "stop " << i;
		// Colour and alpha are compared separately so that a failure shows which of them is off.
		// The alpha sits in the top byte, above the 24 bits of colour.
		EXPECT_EQ(g->stops[i].color & 0xffffffu, c.expected[i].second & 0xffffffu) << "stop " << i;
		EXPECT_EQ(g->stops[i].color >> 24, c.expected[i].second >> 24) << "stop " << i;
	}
}

const StopCase kStops[] = {
	{"document order", "<stop offset='0' stop-color='red'/><stop offset='0.3' stop-color='lime'/>"
	                   "<stop offset='1' stop-color='blue'/>",
	 "1", {{0, rgba(255, 0, 0)}, {0.3f, rgba(0, 255, 0)}, {1, rgba(0, 0, 255)}}},
	{"percent offsets", "<stop offset='25%' stop-color='#fff'/><stop offset='75%' stop-color='#000'/>", "1",
	 {{0.25f, rgba(255, 255, 255)}, {0.75f, rgba(0, 0, 0)}}},
	{"stops are sorted by offset",
	 "<stop offset='0' stop-color='red'/><stop offset='0.8' stop-color='lime'/><stop offset='0.5' stop-color='blue'/>",
	 "1", {{0, rgba(255, 0, 0)}, {0.5f, rgba(0, 0, 255)}, {0.8f, rgba(0, 255, 0)}}},
	{"a stop goes after those of the same offset",
	 "<stop offset='0.5' stop-color='red'/><stop offset='1' stop-color='lime'/><stop offset='0.5' stop-color='blue'/>",
	 "1", {{0.5f, rgba(255, 0, 0)}, {0.5f, rgba(0, 0, 255)}, {1, rgba(0, 255, 0)}}},
	{"offsets clamp to the unit range", "<stop offset='-0.5' stop-color='red'/><stop offset='1.5' stop-color='blue'/>",
	 "1", {{0, rgba(255, 0, 0)}, {1, rgba(0, 0, 255)}}},
	{"missing offset is zero", "<stop stop-color='red'/><stop offset='1' stop-color='blue'/>", "1",
	 {{0, rgba(255, 0, 0)}, {1, rgba(0, 0, 255)}}},
	{"default stop colour is black", "<stop offset='0'/><stop offset='1' stop-color='blue'/>", "1",
	 {{0, rgba(0, 0, 0)}, {1, rgba(0, 0, 255)}}},
	{"stop-opacity truncates into the alpha", "<stop offset='0' stop-color='red' stop-opacity='0.4'/>"
	 "<stop offset='1' stop-color='blue' stop-opacity='0.5'/>", "1", {{0, rgba(255, 0, 0, 102)}, {1, rgba(0, 0, 255, 127)}}},
	{"stop style wins", "<stop offset='0' stop-color='red' style='stop-color:lime;stop-opacity:0.2'/>"
	                    "<stop offset='1' style='stop-color:#0000ff'/>",
	 "1", {{0, rgba(0, 255, 0, 51)}, {1, rgba(0, 0, 255)}}},
	{"fill-opacity does not reach the stops", "<stop offset='0' stop-color='red' stop-opacity='0.5'/>"
	                                         "<stop offset='1' stop-color='blue'/>",
	 "0.4", {{0, rgba(255, 0, 0, 127)}, {1, rgba(0, 0, 255)}}},
	{"currentColor stop", "<stop offset='0' color='#102030' stop-color='currentColor'/><stop offset='1' stop-color='red'/>",
	 "1", {{0, rgba(0x10, 0x20, 0x30)}, {1, rgba(255, 0, 0)}}},
	{"non-stop children are skipped", "<stop offset='0' stop-color='red'/><animate attributeName='x'/>"
	                                  "<desc>a</desc><stop offset='1' stop-color='blue'/>",
	 "1", {{0, rgba(255, 0, 0)}, {1, rgba(0, 0, 255)}}},
};
INSTANTIATE_TEST_SUITE_P(Gradients, StopTest, ::testing::ValuesIn(kStops));

// ---------------------------------------------------------------- references

struct ReferenceCase {
	const char* name;
	const char* defs;  // the shape uses fill='url(#g)' and comes after these
	int type;
	unsigned color;  // for a plain colour result
};

void PrintTo(const ReferenceCase& c, std::ostream* os) { *os << c.name; }

class ReferenceTest : public ::testing::TestWithParam<ReferenceCase> {};

// The rect must remain in the image even where its reference leads nowhere: a failed lookup costs
// the shape its fill, not its place in the list.
TEST_P(ReferenceTest, Resolves) {
	const ReferenceCase& c = GetParam();
	ImagePtr image = parseSvg(svgDoc(std::string(c.defs) + "<rect fill='url(#g)' width='10' height='10'/>"));
	auto shapes = shapesOf(image.get());
	ASSERT_EQ(shapes.size(), 1u);
	EXPECT_EQ(shapes[0]->fill.type, c.type);
	if (c.type == NSVG_PAINT_COLOR) {
		EXPECT_EQ(shapes[0]->fill.color, c.color) << std::hex << shapes[0]->fill.color;
	}
}

// The two loop rows pass only if following href comes to an end by itself, and with no stops found
// on the way the result is no paint. The kind of gradient comes from the element the shape names,
// so a radial that borrows a linear's stops stays radial. One stop is enough to count as a
// gradient.
const ReferenceCase kReferences[] = {
	{"missing gradient paints nothing", "", NSVG_PAINT_NONE, 0},
	{"gradient without stops paints nothing", "<linearGradient id='g'/>", NSVG_PAINT_NONE, 0},
	{"single stop stays a gradient", "<linearGradient id='g'><stop offset='0.5' stop-color='lime'/></linearGradient>",
	 NSVG_PAINT_LINEAR_GRADIENT, 0},
	{"reference to a non-gradient", "<defs><rect id='g' width='1' height='1'/></defs>", NSVG_PAINT_NONE, 0},
	{"self reference does not hang", "<linearGradient id='g' href='#g'/>", NSVG_PAINT_NONE, 0},
	{"reference cycle does not hang", "<linearGradient id='g' href='#h'/><linearGradient id='h' href='#g'/>",
	 NSVG_PAINT_NONE, 0},
	{"radial takes the stops of a linear",
	 "<linearGradient id='base'><stop stop-color='red'/><stop offset='1' stop-color='blue'/></linearGradient>"
	 "<radialGradient id='g' xlink:href='#base'/>",
	 NSVG_PAINT_RADIAL_GRADIENT, 0},
	{"gradient outside defs", "<g><radialGradient id='g'><stop stop-color='red'/></radialGradient></g>",
	 NSVG_PAINT_RADIAL_GRADIENT, 0},
};
INSTANTIATE_TEST_SUITE_P(Gradients, ReferenceTest, ::testing::ValuesIn(kReferences));

// Both definitions stand before the rect, so this settles which of two known gradients a lookup
// returns: red from the second, where taking the first would give lime.
TEST(GradientReference, LatestDefinitionOfAnIdWins) {
	ImagePtr image = parseSvg(svgDoc("<linearGradient id='g'><stop stop-color='lime'/></linearGradient>"
	                                 "<linearGradient id='g'><stop stop-color='red'/></linearGradient>"
	                                 "<rect fill='url(#g)' width='1' height='1'/>"));
	const NSVGgradient* g = fillGradient(image, NSVG_PAINT_LINEAR_GRADIENT);
	ASSERT_NE(g, nullptr);
	EXPECT_EQ(g->stops[0].color, rgba(255, 0, 0));
}

TEST(GradientReference, DegenerateGeometryInvertsToTheIdentity) {
	// A vector of no length and a radius of 0 leave a transform that cannot
	// be inverted; the gradient stays, with the identity.
	ImagePtr image = parseSvg(svgDoc(
		"<linearGradient id='l' x1='0.5' x2='0.5'><stop stop-color='red'/><stop offset='1' stop-color='blue'/>"
		"</linearGradient><radialGradient id='r' r='0'><stop stop-color='red'/><stop offset='1' stop-color='blue'/>"
		"</radialGradient><rect fill='url(#l)' width='10' height='10'/><rect fill='url(#r)' width='10' height='10'/>"));
	auto shapes = shapesOf(image.get());
	ASSERT_EQ(shapes.size(), 2u);
	// Two values for each column and the translation last. The comparison below is exact, as an
	// identity that is set and not calculated has no rounding error.
	const float identity[6] = {1, 0, 0, 1, 0, 0};
	const int types[2] = {NSVG_PAINT_LINEAR_GRADIENT, NSVG_PAINT_RADIAL_GRADIENT};
	for (int s = 0; s < 2; s++) {
		// Stops the test before the gradient pointer is followed, which would be invalid for any
		// other kind of paint. The types are listed in document order, the linear rect first.
		ASSERT_EQ(shapes[s]->fill.type, types[s]) << s;
		for (int i = 0; i < 6; i++) EXPECT_EQ(shapes[s]->fill.gradient->xform[i], identity[i]) << s << " " << i;
	}
}

// If the text after the url were read, the first rect would come out as a plain green fill. Both
// rects must stay in the image with no fill paint.
TEST(GradientReference, FallbackColourAfterUrlIsNotRead) {
	ImagePtr image = parseSvg(svgDoc("<rect fill='url(#nothing) #00ff00' fill-opacity='0.6' width='1' height='1'/>"
	                                 "<rect fill='url(#nothing) none' width='1' height='1'/>"));
	auto shapes = shapesOf(image.get());
	ASSERT_EQ(shapes.size(), 2u);
	EXPECT_EQ(shapes[0]->fill.type, NSVG_PAINT_NONE);
	EXPECT_EQ(shapes[1]->fill.type, NSVG_PAINT_NONE);
}

TEST(GradientReference, HrefBringsTheStopsAndNothingElse) {
	// base: stops; mid: user space vector and spread, no stops; leaf: its
	// own x2 and nothing else, in the default bounding box units.
	ImagePtr image = parseSvg(svgDoc(
		"<defs><linearGradient id='base'><stop offset='0' stop-color='red'/><stop offset='0.5' stop-color='lime'/>"
		"<stop offset='1' stop-color='blue'/></linearGradient>"
		"<linearGradient id='mid' xlink:href='#base' gradientUnits='userSpaceOnUse' x1='10' x2='20' spreadMethod='reflect'/>"
		"<linearGradient id='leaf' xlink:href='#mid' x2='50' gradientTransform='translate(1000)'/></defs>"
		"<rect fill='url(#leaf)' width='100' height='100'/><rect fill='url(#mid)' stroke='url(&quot;#base&quot;)' "
		"width='100' height='100'/>"));
	auto shapes = shapesOf(image.get());
	ASSERT_EQ(shapes.size(), 2u);
	ASSERT_EQ(shapes[0]->fill.type, NSVG_PAINT_LINEAR_GRADIENT);
	const NSVGgradient* leaf = shapes[0]->fill.gradient;
	// The stops arrive over two links, because mid has none of its own to offer. The middle one
	// being lime shows that they come from base in order.
	ASSERT_EQ(leaf->nstops, 3);
	EXPECT_EQ(leaf->stops[1].color, rgba(0, 255, 0));
	EXPECT_EQ(leaf->spread, NSVG_SPREAD_PAD) << "the spread is not taken from mid";
	EXPECT_NEAR(applyXform(leaf->xform, 1000, 0).y, 0, 1e-4) << "x1 is the box's left, not mid's 10";
	// The plain x2='50' is a length from the origin, and translate(1000) moves it to 1050. Had
	// leaf inherited mid's x1 of 10, the zero point would be at 1010 and this vector 40 long.
	EXPECT_NEAR(applyXform(leaf->xform, 1050, 0).y, 1, 1e-4);

	// The same mid that passed only stops on to leaf must use its own units, vector and spread
	// when a shape refers to it directly.
	ASSERT_EQ(shapes[1]->fill.type, NSVG_PAINT_LINEAR_GRADIENT);
	const NSVGgradient* mid = shapes[1]->fill.gradient;
	EXPECT_EQ(mid->spread, NSVG_SPREAD_REFLECT);
	EXPECT_NEAR(applyXform(mid->xform, 10, 0).y, 0, 1e-4);
	EXPECT_NEAR(applyXform(mid->xform, 20, 0).y, 1, 1e-4);
	// The reference in the stroke is written with quotes inside url() and has to resolve like a
	// bare one.
	ASSERT_EQ(shapes[1]->stroke.type, NSVG_PAINT_LINEAR_GRADIENT);
	const NSVGgradient* base = shapes[1]->stroke.gradient;
	// The stroke's box is that of the geometry, 0 to 100, without the stroke's width. Counting a
	// stroke 1 wide would make it -0.5 to 100.5 and give about 0.995 here, well outside the
	// tolerance.
	EXPECT_NEAR(applyXform(base->xform, 100, 0).y, 1, 1e-4) << "base runs across the box";
	EXPECT_NE(base, mid) << "each paint owns its gradient";
}

TEST(GradientReference, OwnStopsOverrideReferencedOnes) {
	ImagePtr image = parseSvg(svgDoc("<linearGradient id='base'><stop stop-color='red'/><stop offset='1' stop-color='red'/>"
	                                 "</linearGradient><linearGradient id='g' href='#base'><stop stop-color='lime'/>"
	                                 "<stop offset='1' stop-color='blue'/></linearGradient>"
	                                 "<rect fill='url(#g)' width='1' height='1'/>"));
	const NSVGgradient* g = fillGradient(image, NSVG_PAINT_LINEAR_GRADIENT);
	ASSERT_NE(g, nullptr);
	// Two and not four: a gradient's own stops replace the referenced ones and are not merged with
	// them.
	ASSERT_EQ(g->nstops, 2);
	EXPECT_EQ(g->stops[0].color, rgba(0, 255, 0));
}

struct SpreadCase {
	const char* attr;
	char spread;
};

class SpreadTest : public ::testing::TestWithParam<SpreadCase> {};

TEST_P(SpreadTest, Method) {
	ImagePtr image = parseSvg(svgDoc(std::string("<linearGradient id='g' ") + GetParam().attr + ">" + kTwoStops +
	                                 "</linearGradient><rect fill='url(#g)' width='1' height='1'/>"));
	const NSVGgradient* g = fillGradient(image, NSVG_PAINT_LINEAR_GRADIENT);
	ASSERT_NE(g, nullptr);
	EXPECT_EQ(g->spread, GetParam().spread);
}

// Pad is the result for a missing attribute and also for an unknown value, so a bad spreadMethod
// leaves the gradient itself usable.
const SpreadCase kSpreads[] = {
	{"", NSVG_SPREAD_PAD},
	{"spreadMethod='pad'", NSVG_SPREAD_PAD},
	{"spreadMethod='reflect'", NSVG_SPREAD_REFLECT},
	{"spreadMethod='repeat'", NSVG_SPREAD_REPEAT},
	{"spreadMethod='bogus'", NSVG_SPREAD_PAD},
};
INSTANTIATE_TEST_SUITE_P(Gradients, SpreadTest, ::testing::ValuesIn(kSpreads));

TEST(GradientGeometry, BoundingBoxGradientOnFlatGeometryStillPaints) {
	// A horizontal line's box has no height; its percentages still reach
	// across its width.
	ImagePtr image = parseSvg(svgDoc(std::string("<linearGradient id='g'>") + kTwoStops +
	                                 "</linearGradient><line x1='5' x2='15' stroke='url(#g)'/>"));
	// fillGradient looks at fills only, so the stroke's paint is taken from the shape directly,
	// with the same checks on count and type first.
	auto shapes = shapesOf(image.get());
	ASSERT_EQ(shapes.size(), 1u);
	ASSERT_EQ(shapes[0]->stroke.type, NSVG_PAINT_LINEAR_GRADIENT);
	EXPECT_NEAR(applyXform(shapes[0]->stroke.gradient->xform, 5, 0).y, 0, 1e-4);
	EXPECT_NEAR(applyXform(shapes[0]->stroke.gradient->xform, 15, 0).y, 1, 1e-4);
}

}  // namespace
