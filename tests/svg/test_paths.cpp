// Path data: every command, implicit repetition, number syntax, arcs and
// the rules for degenerate and broken data, as NanoSVG reads them: closed
// subpaths end with a line back to their start, subpaths of fewer than four
// points are dropped, and a shape lists its subpaths last first.

#include <cmath>

#include "svg_test_util.h"

namespace {

struct PathCase {
	const char* name;
	const char* d;
	std::vector<PathShape> expected;  // one entry per subpath, in document order
};

void PrintTo(const PathCase& c, std::ostream* os) { *os << c.name << ": " << c.d; }

class PathDataTest : public ::testing::TestWithParam<PathCase> {};

TEST_P(PathDataTest, ProducesExpectedCubics) {
	const PathCase& c = GetParam();
	ImagePtr image = parseSvg(svgDoc(std::string("<path d=\"") + c.d + "\"/>"));
	ASSERT_NE(image, nullptr);
	auto shapes = shapesOf(image.get());
	if (c.expected.empty()) {
		EXPECT_TRUE(shapes.empty()) << "a path without segments must not become a shape";
		return;
	}
	ASSERT_EQ(shapes.size(), 1u);
	auto paths = pathsOf(shapes[0]);
	ASSERT_EQ(paths.size(), c.expected.size());
	// The shape's list runs from the last subpath to the first.
	for (size_t i = 0; i < paths.size(); i++) {
		SCOPED_TRACE("subpath " + std::to_string(i));
		expectPath(paths[paths.size() - 1 - i], c.expected[i]);
	}
}

const PathCase kCommandCases[] = {
	{"M L absolute", "M 0 0 L 30 60", {PathShape(0, 0).L(30, 60)}},
	{"m l relative", "m 10 20 l 30 60", {PathShape(10, 20).L(40, 80)}},
	{"H absolute", "M 10 10 H 40", {PathShape(10, 10).L(40, 10)}},
	{"h relative", "M 10 10 h 30 h -60", {PathShape(10, 10).L(40, 10).L(-20, 10)}},
	{"V absolute", "M 10 10 V 70", {PathShape(10, 10).L(10, 70)}},
	{"v relative", "M 10 10 v 30 v 30", {PathShape(10, 10).L(10, 40).L(10, 70)}},
	{"C absolute", "M 0 0 C 10 0 20 10 30 30", {PathShape(0, 0).C(10, 0, 20, 10, 30, 30)}},
	{"c relative", "M 10 10 c 10 0 20 10 30 30", {PathShape(10, 10).C(20, 10, 30, 20, 40, 40)}},
	{"S reflects previous C control", "M 0 0 C 0 30 30 30 30 0 S 60 -30 60 0",
	 {PathShape(0, 0).C(0, 30, 30, 30, 30, 0).C(30, -30, 60, -30, 60, 0)}},
	{"s relative reflects", "M 0 0 c 0 30 30 30 30 0 s 30 -30 30 0",
	 {PathShape(0, 0).C(0, 30, 30, 30, 30, 0).C(30, -30, 60, -30, 60, 0)}},
	{"S after non-curve uses current point", "M 0 0 L 30 0 S 60 30 90 0",
	 {PathShape(0, 0).L(30, 0).C(30, 0, 60, 30, 90, 0)}},
	{"Q absolute elevates to cubic", "M 0 0 Q 30 30 60 0", {PathShape(0, 0).C(20, 20, 40, 20, 60, 0)}},
	{"q relative", "M 30 0 q 30 30 60 0", {PathShape(30, 0).C(50, 20, 70, 20, 90, 0)}},
	{"T reflects previous Q control", "M 0 0 Q 30 30 60 0 T 120 0",
	 {PathShape(0, 0).C(20, 20, 40, 20, 60, 0).C(80, -20, 100, -20, 120, 0)}},
	{"t relative reflects", "M 0 0 q 30 30 60 0 t 60 0",
	 {PathShape(0, 0).C(20, 20, 40, 20, 60, 0).C(80, -20, 100, -20, 120, 0)}},
	{"T without Q is a straight quadratic", "M 0 0 T 30 0", {PathShape(0, 0).C(0, 0, 10, 0, 30, 0)}},
	{"T after C does not reflect", "M 0 0 C 0 30 30 30 30 0 T 60 0",
	 {PathShape(0, 0).C(0, 30, 30, 30, 30, 0).C(30, 0, 40, 0, 60, 0)}},
	{"Z adds the closing edge", "M 0 0 L 30 0 L 30 30 Z", {PathShape(0, 0).L(30, 0).L(30, 30).L(0, 0).Z()}},
	{"z lowercase", "M 0 0 L 30 0 L 30 30 z", {PathShape(0, 0).L(30, 0).L(30, 30).L(0, 0).Z()}},
	{"Z at start point adds a zero-length line", "M 0 0 L 30 0 L 0 0 Z",
	 {PathShape(0, 0).L(30, 0).L(0, 0).L(0, 0).Z()}},
	{"after z relative commands start at subpath start", "M 10 10 l 30 0 l 0 30 z l 30 30",
	 {PathShape(10, 10).L(40, 10).L(40, 40).L(10, 10).Z(), PathShape(10, 10).L(40, 40)}},
	{"M starts a new subpath", "M 0 0 L 30 0 M 60 0 L 90 0", {PathShape(0, 0).L(30, 0), PathShape(60, 0).L(90, 0)}},
	{"m after z is relative to the closed start", "M 10 10 L 40 10 Z m 0 30 l 30 0",
	 {PathShape(10, 10).L(40, 10).L(10, 10).Z(), PathShape(10, 40).L(40, 40)}},
	{"implicit lineto after M", "M 0 0 30 0 30 30", {PathShape(0, 0).L(30, 0).L(30, 30)}},
	{"implicit relative lineto after m", "m 10 10 30 0 0 30", {PathShape(10, 10).L(40, 10).L(40, 40)}},
	{"repeated L arguments", "M 0 0 L 30 0 30 30", {PathShape(0, 0).L(30, 0).L(30, 30)}},
	{"repeated C arguments", "M0 0 C 0 3 3 3 3 0 3 -3 6 -3 6 0", {PathShape(0, 0).C(0, 3, 3, 3, 3, 0).C(3, -3, 6, -3, 6, 0)}},
	{"repeated q arguments", "M0 0 q 3 3 6 0 3 3 6 0", {PathShape(0, 0).C(2, 2, 4, 2, 6, 0).C(8, 2, 10, 2, 12, 0)}},
	{"packed signs and dots", "M-.5.5L1.5e1-3e0", {PathShape(-0.5, 0.5).L(15, -3)}},
	{"exponents and explicit plus", "M0,0L+30,-0.3e+2", {PathShape(0, 0).L(30, -30)}},
	{"commas and no spaces", "M0,0L30,0,30,30", {PathShape(0, 0).L(30, 0).L(30, 30)}},
	{"newlines and tabs", "M\n0\t0\r\nL 30 0", {PathShape(0, 0).L(30, 0)}},
	{"small exponent", "M 0 0 L 1.5e-3 0", {PathShape(0, 0).L(0.0015, 0)}},
	{"chained decimals", "M1.5.5L.5.25.75.5", {PathShape(1.5, 0.5).L(0.5, 0.25).L(0.75, 0.5)}},
	{"exponents in both cases", "M 1e-3 2E2 l 1e1 -1e+1", {PathShape(0.001, 200).L(10.001, 190)}},
	{"relative moveto after a subpath", "M 10 10 L 20 10 m 5 5 l 1 0", {PathShape(10, 10).L(20, 10), PathShape(25, 15).L(26, 15)}},
	{"every command in one path", "M0 0H10V10L0 10C0 5 5 5 5 0S10 -5 10 0Q15 5 20 0T30 0A5 5 0 0 1 40 0Z",
	 {PathShape(0, 0)
	      .L(10, 0)
	      .L(10, 10)
	      .L(0, 10)
	      .C(0, 5, 5, 5, 5, 0)
	      .C(5, -5, 10, -5, 10, 0)
	      .C(40.0 / 3, 10.0 / 3, 50.0 / 3, 10.0 / 3, 20, 0)
	      .C(70.0 / 3, -10.0 / 3, 80.0 / 3, -10.0 / 3, 30, 0)
	      // A half circle of radius 5 over (35, 0), sweeping through y = -5
	      // in NanoSVG's three cubics.
	      .Arc(35, 0, 5, 180, 360, 3)
	      .L(0, 0)
	      .Z()}},
};
INSTANTIATE_TEST_SUITE_P(Commands, PathDataTest, ::testing::ValuesIn(kCommandCases));

const PathCase kDegenerateCases[] = {
	{"lone moveto", "M 10 10", {}},
	{"trailing lone moveto is dropped", "M 0 0 L 30 0 M 50 50", {PathShape(0, 0).L(30, 0)}},
	{"closed lone moveto is dropped", "M 5 5 Z", {}},
	{"closed lone moveto between subpaths is dropped", "M 0 0 L 30 0 M 5 5 Z M 0 9 L 9 9",
	 {PathShape(0, 0).L(30, 0), PathShape(0, 9).L(9, 9)}},
	{"zero-length line is kept", "M 5 5 L 5 5", {PathShape(5, 5).L(5, 5)}},
	{"empty data", "", {}},
	{"missing initial moveto", "L 10 10 L 20 20", {}},
	{"incomplete argument set stops", "M 0 0 L 30 0 L 40", {PathShape(0, 0).L(30, 0)}},
	{"unknown command stops", "M 0 0 L 30 0 X 5 5 L 60 0", {PathShape(0, 0).L(30, 0)}},
	{"repeated Z closes once", "M 0 0 L 30 0 Z Z z", {PathShape(0, 0).L(30, 0).L(0, 0).Z()}},
	{"numbers after Z stop", "M 0 0 L 30 0 Z 5 5", {PathShape(0, 0).L(30, 0).L(0, 0).Z()}},
	{"garbage inside numbers stops", "M 0 0 L 30 0 L 3#0 0", {PathShape(0, 0).L(30, 0)}},
	{"inf is not a number", "M 0 0 L inf 0", {}},
	{"coincident arc end points make a zero-length line", "M 10 10 A 5 5 0 0 1 10 10 L 40 10",
	 {PathShape(10, 10).L(10, 10).L(40, 10)}},
	{"zero rx makes an arc a line", "M 0 0 A 0 20 0 0 1 30 30", {PathShape(0, 0).L(30, 30)}},
	{"zero ry makes an arc a line", "M 0 0 a 20 0 0 0 1 30 30", {PathShape(0, 0).L(30, 30)}},
};
INSTANTIATE_TEST_SUITE_P(Degenerate, PathDataTest, ::testing::ValuesIn(kDegenerateCases));

// ---------------------------------------------------------------- arcs

struct ArcCase {
	const char* name;
	const char* d;
	double endX, endY;
	double cx, cy;  // centre the arc must lie on
	int segments;   // NanoSVG's count: 1 + the whole quarter turns
	float bounds[4];
};

void PrintTo(const ArcCase& c, std::ostream* os) { *os << c.name << ": " << c.d; }

class ArcTest : public ::testing::TestWithParam<ArcCase> {};

// From (0,0) to (50,50) with radius 50 there are two circles (centres
// (50,0) and (0,50)); the flags choose the circle and the long or short way.
// An exact quarter turn is two cubics, a half turn three, three quarters
// four, and anything less than a quarter one.
const ArcCase kArcCases[] = {
	{"small counter-clockwise", "M 0 0 A 50 50 0 0 0 50 50", 50, 50, 50, 0, 2, {0, 0, 50, 50}},
	{"small clockwise", "M 0 0 A 50 50 0 0 1 50 50", 50, 50, 0, 50, 2, {0, 0, 50, 50}},
	{"large counter-clockwise", "M 0 0 A 50 50 0 1 0 50 50", 50, 50, 0, 50, 4, {-50, 0, 50, 100}},
	{"large clockwise", "M 0 0 A 50 50 0 1 1 50 50", 50, 50, 50, 0, 4, {0, -50, 100, 50}},
	{"relative with packed flags", "M0 0a50 50 0 1150 50", 50, 50, 50, 0, 4, {0, -50, 100, 50}},
	{"packed flags with comma", "M0,0a50,50,0,0,1,50,50", 50, 50, 0, 50, 2, {0, 0, 50, 50}},
	{"negative radii act as positive", "M 0 0 A -50 -50 0 0 1 50 50", 50, 50, 0, 50, 2, {0, 0, 50, 50}},
	{"half circle upwards", "M 0 0 A 50 50 0 0 1 100 0", 100, 0, 50, 0, 3, {0, -50, 100, 0}},
	{"half circle downwards", "M 0 0 A 50 50 0 0 0 100 0", 100, 0, 50, 0, 3, {0, 0, 100, 50}},
	{"too small radii grow to fit", "M 0 0 A 10 10 0 0 1 100 0", 100, 0, 50, 0, 3, {0, -50, 100, 0}},
	// (0,0) to (50,50) the short way round the circle of radius 60: about
	// 72 degrees, one cubic.
	{"less than a quarter turn", "M 0 0 A 60 60 0 0 1 50 50", 50, 50, -9.2786, 59.2786, 1, {0, 0, 50, 50}},
};

TEST_P(ArcTest, LiesOnTheCircle) {
	const ArcCase& c = GetParam();
	ImagePtr image = parseSvg(svgDoc(std::string("<path d=\"") + c.d + "\"/>"));
	ASSERT_NE(image, nullptr);
	auto shapes = shapesOf(image.get());
	ASSERT_EQ(shapes.size(), 1u);
	const NSVGpath* path = shapes[0]->paths;
	ASSERT_EQ(path->npts, 1 + 3 * c.segments);
	const double r = std::hypot(path->pts[0] - c.cx, path->pts[1] - c.cy);
	auto ends = segmentEnds(path);
	for (const Pt& p : ends) EXPECT_NEAR(std::hypot(p.x - c.cx, p.y - c.cy), r, 1e-3 * r);
	for (int s = 0; s < c.segments; s++)
		for (double t : {0.25, 0.5, 0.75})
			EXPECT_NEAR(std::hypot(bezierAt(path, s, t).x - c.cx, bezierAt(path, s, t).y - c.cy), r, 1e-3 * r)
				<< "segment " << s << " t " << t;
	EXPECT_EQ(ends.front().x, 0.0f);
	EXPECT_EQ(ends.front().y, 0.0f);
	// The last end point is the one written in the data, not a recomputed one.
	EXPECT_EQ(ends.back().x, float(c.endX));
	EXPECT_EQ(ends.back().y, float(c.endY));
	for (int i = 0; i < 4; i++) EXPECT_NEAR(path->bounds[i], c.bounds[i], 0.05) << "bounds " << i;
}

INSTANTIATE_TEST_SUITE_P(Flags, ArcTest, ::testing::ValuesIn(kArcCases));

TEST(Arc, EndsExactlyOnTheGivenPoint) {
	ImagePtr image = parseSvg(svgDoc("<path d=\"M 3 7 A 31 17 20 1 0 45 -12\"/>"));
	ASSERT_EQ(shapesOf(image.get()).size(), 1u);
	const NSVGpath* p = image->shapes->paths;
	EXPECT_EQ(p->pts[0], 3.0f);
	EXPECT_EQ(p->pts[1], 7.0f);
	EXPECT_EQ(p->pts[2 * p->npts - 2], 45.0f);
	EXPECT_EQ(p->pts[2 * p->npts - 1], -12.0f);
}

TEST(Arc, RotatedEllipseKeepsItsAxes) {
	// rx=40 runs along the rotated (vertical) axis, so the end points are
	// the ends of the major axis and the centre is (0, 40): half a turn.
	ImagePtr image = parseSvg(svgDoc("<path d=\"M 0 0 A 40 20 90 0 1 0 80\"/>"));
	ASSERT_EQ(shapesOf(image.get()).size(), 1u);
	const NSVGpath* path = image->shapes->paths;
	ASSERT_EQ(path->npts, 10);
	auto onEllipse = [](Pt p) {
		double u = (p.y - 40) / 40, v = p.x / 20;
		return u * u + v * v;
	};
	for (const Pt& p : segmentEnds(path)) EXPECT_NEAR(onEllipse(p), 1, 2e-3);
	for (int s = 0; s < 3; s++) EXPECT_NEAR(onEllipse(bezierAt(path, s, 0.5)), 1, 2e-3);
	// Sweep 1 goes through positive angles, clockwise on a y-down screen,
	// so from the top end of the vertical axis it swings out to +x.
	EXPECT_NEAR(path->bounds[0], 0, 0.05);
	EXPECT_NEAR(path->bounds[2], 20, 0.05);
}

TEST(Arc, ChainedArcsDrawAFullCircle) {
	ImagePtr image = parseSvg(svgDoc("<path d=\"M 10 50 A 40 40 0 0 1 90 50 A 40 40 0 0 1 10 50 Z\"/>"));
	ASSERT_EQ(shapesOf(image.get()).size(), 1u);
	const NSVGpath* path = image->shapes->paths;
	EXPECT_EQ(path->closed, 1);
	EXPECT_EQ(path->npts, 22) << "two half circles of three cubics, and the closing line of no length";
	const float expected[4] = {10, 10, 90, 90};
	for (int i = 0; i < 4; i++) EXPECT_NEAR(path->bounds[i], expected[i], 0.05);
}

}  // namespace
