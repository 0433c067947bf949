// Basic shapes: rect (sharp and rounded), circle, ellipse, line, polyline
// and polygon, and the sizes at which SVG draws nothing. The closed ones end,
// as NanoSVG ends them, with a line back to their start.

#include <cmath>

#include "svg_test_util.h"

namespace {

// Null unless the image has exactly one shape with exactly one path, so a single ASSERT_NE in the
// caller covers both counts. The pointer leads into the image, which must outlive it.
const NSVGpath* onlyPath(const ImagePtr& image) {
	auto shapes = shapesOf(image.get());
	if (shapes.size() != 1 || !shapes[0]->paths || shapes[0]->paths->next) return nullptr;
	return shapes[0]->paths;
}

struct ShapeCase {
	const char* name;
	const char* element;
	PathShape expected;
};

void PrintTo(const ShapeCase& c, std::ostream* os) { *os << c.name << ": " << c.element; }

class StraightShapeTest : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(StraightShapeTest, Points) {
	ImagePtr image = parseSvg(svgDoc(GetParam().element));
	const NSVGpath* path = onlyPath(image);
	ASSERT_NE(path, nullptr);
	expectPath(path, GetParam().expected);
}

// A closed shape lists its start once more as the last line before Z, so a rect has four lines.
// The open line and polylines have neither. An odd number at the end of a point list is dropped:
// '0,0 30,0 30' leaves two vertices and the line back. A token that is not a number ends the list,
// so the 60,60 after the x is lost.
const ShapeCase kStraightShapes[] = {
	{"rect", "<rect x='10' y='20' width='30' height='60'/>", PathShape(10, 20).L(40, 20).L(40, 80).L(10, 80).L(10, 20).Z()},
	{"rect at origin by default", "<rect width='30' height='60'/>", PathShape(0, 0).L(30, 0).L(30, 60).L(0, 60).L(0, 0).Z()},
	{"rect with negative radius is sharp", "<rect width='30' height='60' rx='-5'/>",
	 PathShape(0, 0).L(30, 0).L(30, 60).L(0, 60).L(0, 0).Z()},
	{"rect with zero radius is sharp", "<rect width='30' height='60' rx='0' ry='10'/>",
	 PathShape(0, 0).L(30, 0).L(30, 60).L(0, 60).L(0, 0).Z()},
	{"line", "<line x1='3' y1='6' x2='33' y2='-24'/>", PathShape(3, 6).L(33, -24)},
	{"zero-length line keeps one segment", "<line x1='5' y1='5' x2='5' y2='5'/>", PathShape(5, 5).L(5, 5)},
	{"polyline", "<polyline points='0,0 30,0 30,30'/>", PathShape(0, 0).L(30, 0).L(30, 30)},
	{"polyline with mixed separators", "<polyline points=' 0 0,30 0 , 30,30 '/>", PathShape(0, 0).L(30, 0).L(30, 30)},
	{"polygon closes", "<polygon points='0,0 30,0 30,30'/>", PathShape(0, 0).L(30, 0).L(30, 30).L(0, 0).Z()},
	{"polygon drops an odd coordinate", "<polygon points='0,0 30,0 30'/>", PathShape(0, 0).L(30, 0).L(0, 0).Z()},
	{"polygon stops at a bad token", "<polygon points='0,0 30,0 30,30 x 60,60'/>",
	 PathShape(0, 0).L(30, 0).L(30, 30).L(0, 0).Z()},
};
INSTANTIATE_TEST_SUITE_P(Shapes, StraightShapeTest, ::testing::ValuesIn(kStraightShapes));

TEST(Shapes, NothingDrawnForEmptyGeometry) {
	const char* elements[] = {
		"<rect width='0' height='10'/>",      "<rect width='10' height='-1'/>", "<rect width='10'/>",
		"<circle cx='5' cy='5' r='0'/>",      "<circle cx='5' cy='5'/>",        "<circle r='-3'/>",
		"<ellipse rx='0' ry='5'/>",           "<ellipse rx='-2'/>",             "<polyline points='5,5'/>",
		"<polygon points=''/>",               "<polyline/>",                    "<path/>",
		"<rect width='auto' height='10'/>",
	};
	// The image itself must exist; only its shape list is empty. A null image ends the test
	// because the next check reads through it, while a stray shape is reported and the loop goes
	// on.
	for (const char* e : elements) {
		ImagePtr image = parseSvg(svgDoc(e));
		ASSERT_NE(image, nullptr) << e;
		EXPECT_EQ(image->shapes, nullptr) << e;
	}
}

// ---------------------------------------------------------------- curves

struct EllipseCase {
	const char* name;
	const char* element;
	double cx, cy, rx, ry;
};

void PrintTo(const EllipseCase& c, std::ostream* os) { *os << c.name << ": " << c.element; }

class EllipseShapeTest : public ::testing::TestWithParam<EllipseCase> {};

TEST_P(EllipseShapeTest, FourQuartersOnTheCurve) {
	const EllipseCase& c = GetParam();
	ImagePtr image = parseSvg(svgDoc(c.element));
	const NSVGpath* path = onlyPath(image);
	ASSERT_NE(path, nullptr);
	EXPECT_EQ(path->closed, 1);
	// One start point, three more for each quarter and three for the closing line: 1 + 12 + 3 =
	// 16.
	ASSERT_EQ(path->npts, 16) << "four quarters and a closing line of no length";
	auto ends = segmentEnds(path);
	// Quarter points land exactly on the axes, starting at +x and ending
	// where they began.
	const double ex[6] = {c.cx + c.rx, c.cx, c.cx - c.rx, c.cx, c.cx + c.rx, c.cx + c.rx};
	const double ey[6] = {c.cy, c.cy + c.ry, c.cy, c.cy - c.ry, c.cy, c.cy};
	// The expected values are worked out in double, rounded to float once and then compared
	// exactly. For the ellipse at 10,20 with radii 30 and 5 the ends are (40,20), (10,25),
	// (-20,20), (10,15) and twice (40,20).
	for (int i = 0; i < 6; i++) {
		EXPECT_EQ(ends[i].x, float(ex[i])) << "end " << i;
		EXPECT_EQ(ends[i].y, float(ey[i])) << "end " << i;
	}
	// Distance from the centre measured in radii: 1 on the ellipse, below 1 inside it. It divides
	// by both radii, so a row needs nonzero ones.
	auto level = [&](Pt p) { return std::hypot((p.x - c.cx) / c.rx, (p.y - c.cy) / c.ry); };
	for (int s = 0; s < 4; s++) {
		// A cubic only approximates an elliptic arc, so points between the ends get a tolerance.
		// The closing segment, index 4, is left out because it has no length.
		EXPECT_NEAR(level(bezierAt(path, s, 0.5)), 1, 1e-3) << "midpoint of quarter " << s;
		EXPECT_NEAR(level(bezierAt(path, s, 0.25)), 1, 1e-3) << "quarter " << s;
	}
	const double b[4] = {c.cx - c.rx, c.cy - c.ry, c.cx + c.rx, c.cy + c.ry};
	for (int i = 0; i < 4; i++) EXPECT_NEAR(path->bounds[i], b[i], 1e-3);
	for (int i = 0; i < 4; i++) EXPECT_NEAR(image->shapes->bounds[i], b[i], 1e-3);
}

const EllipseCase kEllipses[] = {
	{"circle", "<circle cx='50' cy='40' r='20'/>", 50, 40, 20, 20},
	{"circle at origin", "<circle r='1.5'/>", 0, 0, 1.5, 1.5},
	{"ellipse", "<ellipse cx='10' cy='20' rx='30' ry='5'/>", 10, 20, 30, 5},
	{"ellipse with rx only", "<ellipse cx='10' cy='20' rx='7'/>", 10, 20, 7, 7},
	{"ellipse with ry only", "<ellipse cx='10' cy='20' ry='7'/>", 10, 20, 7, 7},
};
INSTANTIATE_TEST_SUITE_P(Shapes, EllipseShapeTest, ::testing::ValuesIn(kEllipses));

struct RoundRectCase {
	const char* name;
	const char* radii;
	double rx, ry;  // after SVG's defaulting and clamping
};

void PrintTo(const RoundRectCase& c, std::ostream* os) { *os << c.name << ": " << c.radii; }

class RoundRectTest : public ::testing::TestWithParam<RoundRectCase> {};

TEST_P(RoundRectTest, CornersAreQuarterEllipses) {
	const RoundRectCase& c = GetParam();
	const double x = 10, y = 20, w = 30, h = 60;
	ImagePtr image = parseSvg(svgDoc(std::string("<rect x='10' y='20' width='30' height='60' ") + c.radii + "/>"));
	const NSVGpath* path = onlyPath(image);
	ASSERT_NE(path, nullptr);
	EXPECT_EQ(path->closed, 1);

	// Clockwise from the top edge, every edge kept even where the corners
	// meet and it has no length, then the closing line, of no length too.
	std::vector<Pt> expected = {{x + c.rx, y},         {x + w - c.rx, y}, {x + w, y + c.ry}, {x + w, y + h - c.ry},
	                            {x + w - c.rx, y + h}, {x + c.rx, y + h}, {x, y + h - c.ry}, {x, y + c.ry},
	                            {x + c.rx, y},         {x + c.rx, y}};
	auto ends = segmentEnds(path);
	// A start point, four edges, four corners and the closing line make 1 + 8 + 1 = 10 ends. The
	// loop uses one index for both lists, so the sizes must match first.
	ASSERT_EQ(ends.size(), expected.size());
	for (size_t i = 0; i < ends.size(); i++) {
		EXPECT_EQ(ends[i].x, float(expected[i].x)) << "end " << i;
		EXPECT_EQ(ends[i].y, float(expected[i].y)) << "end " << i;
	}

	// Every segment that is not straight is a corner: its midpoint lies on
	// the corner's ellipse.
	const Pt centres[4] = {{x + w - c.rx, y + c.ry}, {x + w - c.rx, y + h - c.ry}, {x + c.rx, y + h - c.ry}, {x + c.rx, y + c.ry}};
	int corners = 0;
	for (int s = 0; s + 1 < int(ends.size()); s++) {
		// An edge keeps x or y, while a corner changes both because its radii are positive. With
		// radii 5 and 10 the top edge (15,20) to (35,20) is skipped, and (35,20) to (40,30) is the
		// first corner, centred on (35,30). With rx 15 the top edge shrinks to one point and is
		// skipped as well.
		if (ends[s].x == ends[s + 1].x || ends[s].y == ends[s + 1].y) continue;
		Pt m = bezierAt(path, s, 0.5);
		const Pt& cc = centres[corners++];
		EXPECT_NEAR(std::hypot((m.x - cc.x) / c.rx, (m.y - cc.y) / c.ry), 1, 1e-3) << "corner " << corners;
	}
	EXPECT_EQ(corners, 4);
	const float b[4] = {10, 20, 40, 80};
	for (int i = 0; i < 4; i++) EXPECT_NEAR(path->bounds[i], b[i], 1e-4);
}

// Defaulting comes before clamping: rx='100' alone makes ry 100 too, then the size of 30 by 60
// limits them to 15 and 30. A negative radius counts as not given.
const RoundRectCase kRoundRects[] = {
	{"both radii", "rx='5' ry='10'", 5, 10},
	{"rx alone sets ry", "rx='5'", 5, 5},
	{"ry alone sets rx", "ry='4'", 4, 4},
	{"negative rx falls back to ry", "rx='-5' ry='4'", 4, 4},
	{"radii clamp to half the size", "rx='100'", 15, 30},
	{"each radius clamps on its own axis", "rx='20' ry='40'", 15, 30},
	{"rx exactly half the width", "rx='15' ry='6'", 15, 6},
};
INSTANTIATE_TEST_SUITE_P(Shapes, RoundRectTest, ::testing::ValuesIn(kRoundRects));

TEST(Shapes, MultipleSubpathsComeLastFirstWithTheirBounds) {
	ImagePtr image = parseSvg(svgDoc("<path d='M 0 0 L 10 0 M 20 -5 L 30 5'/>"));
	auto shapes = shapesOf(image.get());
	ASSERT_EQ(shapes.size(), 1u);
	auto paths = pathsOf(shapes[0]);
	ASSERT_EQ(paths.size(), 2u);
	EXPECT_EQ(paths[0]->pts[0], 20.0f) << "NanoSVG puts each new path first";
	EXPECT_EQ(paths[0]->bounds[1], -5.0f);
	EXPECT_EQ(paths[1]->bounds[2], 10.0f);
	// The shape's box is the union of its paths' boxes: x 0..10 at y 0, and x 20..30 with y -5..5.
	const float b[4] = {0, -5, 30, 5};
	for (int i = 0; i < 4; i++) EXPECT_EQ(shapes[0]->bounds[i], b[i]);
}

TEST(Shapes, BoundsFollowTheCurveNotItsControls) {
	// The controls reach y=40 but the curve only reaches 3/4 of that.
	ImagePtr image = parseSvg(svgDoc("<path d='M 0 0 C 0 40 30 40 30 0'/>"));
	// Halfway along the curve y is (0 + 3 * 40 + 3 * 40 + 0) / 8 = 30, its highest value. The
	// checks after this one read through the shape and its path, so a missing one ends the test
	// here.
	ASSERT_NE(onlyPath(image), nullptr);
	EXPECT_NEAR(image->shapes->bounds[3], 30, 1e-4);
	EXPECT_NEAR(image->shapes->paths->bounds[3], 30, 1e-4);
}

TEST(Shapes, OrderFollowsTheDocument) {
	ImagePtr image = parseSvg(svgDoc("<rect id='a' width='1' height='1'/><g><circle id='b' r='1'/></g>"
	                                 "<line id='c' x2='1'/><path id='d' d='M0 0h1'/><ellipse id='e' rx='1'/>"));
	// Joining the ids checks order and number in one comparison. The circle inside the group must
	// come between the shapes around the group.
	std::string ids;
	for (const NSVGshape* s : shapesOf(image.get())) ids += s->id;
	EXPECT_EQ(ids, "abcde");
}

}  // namespace
