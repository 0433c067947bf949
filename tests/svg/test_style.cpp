// Transforms, the attribute state handed down through groups, colours and
// visibility, as NanoSVG reads them.

#include <cmath>

#include "svg_test_util.h"

namespace {

// Gives the first shape with this id, or null if there is none. The pointer leads into the image,
// so the image must stay alive while it is used.
const NSVGshape* shapeById(const ImagePtr& image, const char* id) {
	for (const NSVGshape* s : shapesOf(image.get()))
		if (std::string(s->id) == id) return s;
	return nullptr;
}

// ---------------------------------------------------------------- transforms

struct TransformCase {
	const char* name;
	const char* transform;
	// Three points that are not on one line fix an affine transform completely, so these landings
	// check all six matrix numbers.
	Pt origin, unitX, unitY;  // where (0,0), (10,0) and (0,10) must land
};

void PrintTo(const TransformCase& c, std::ostream* os) { *os << c.name << ": " << c.transform; }

class TransformTest : public ::testing::TestWithParam<TransformCase> {};

// The path's start and its two line ends come back in the order origin, unitX, unitY. A failed
// ASSERT returns from this helper only, and the sizes are asserted before the loop indexes the
// points.
void expectCorner(const ImagePtr& image, const TransformCase& c) {
	auto shapes = shapesOf(image.get());
	ASSERT_EQ(shapes.size(), 1u);
	auto ends = segmentEnds(shapes[0]->paths);
	ASSERT_EQ(ends.size(), 3u);
	const Pt expected[3] = {c.origin, c.unitX, c.unitY};
	for (int i = 0; i < 3; i++) {
		EXPECT_NEAR(ends[i].x, expected[i].x, 1e-4) << "point " << i;
		EXPECT_NEAR(ends[i].y, expected[i].y, 1e-4) << "point " << i;
	}
}

TEST_P(TransformTest, OnTheElement) {
	const TransformCase& c = GetParam();
	expectCorner(parseSvg(svgDoc(std::string("<path transform='") + c.transform + "' d='M 0 0 L 10 0 L 0 10'/>")), c);
}

TEST_P(TransformTest, OnAnEnclosingGroup) {
	const TransformCase& c = GetParam();
	// The transform sits two levels above the path, with a plain group between them that must hand
	// it on unchanged. The expected points are the same as for a transform on the element.
	expectCorner(parseSvg(svgDoc(std::string("<g transform='") + c.transform + "'><g><path d='M 0 0 L 10 0 L 0 10'/></g></g>")), c);
}

// About 7.07, the x and y of (10,0) turned by 45 degrees. It has to stand above the table, which
// reads it during initialisation.
const double kHalfRoot2 = 10 * std::sqrt(0.5);

// matrix(1 2 3 4 5 6) means x' = 1x + 3y + 5 and y' = 2x + 4y + 6, so (10,0) lands on (15,26).
// rotate(90 10 0) takes (0,0) relative to the centre as (-10,0), turns it to (0,-10) and moves it
// back to (10,-10). In translate(10,0) scale(2) the scale acts first, so x = 10 gives 20 and then
// 30; swapped, it gives 20 and then 40. One bad item voids even the readable translate(10) before
// it.
const TransformCase kTransforms[] = {
	{"translate", "translate(5 7)", {5, 7}, {15, 7}, {5, 17}},
	{"translate with one argument", "translate(5)", {5, 0}, {15, 0}, {5, 10}},
	{"scale", "scale(2)", {0, 0}, {20, 0}, {0, 20}},
	{"scale per axis", "scale(2, 3)", {0, 0}, {20, 0}, {0, 30}},
	{"rotate 90 turns +x onto +y", "rotate(90)", {0, 0}, {0, 10}, {-10, 0}},
	{"rotate -90", "rotate(-90)", {0, 0}, {0, -10}, {10, 0}},
	{"rotate 45", "rotate(45)", {0, 0}, {kHalfRoot2, kHalfRoot2}, {-kHalfRoot2, kHalfRoot2}},
	{"rotate about a point", "rotate(90 10 0)", {10, -10}, {10, 0}, {0, -10}},
	{"skewX", "skewX(45)", {0, 0}, {10, 0}, {10, 10}},
	{"skewY", "skewY(45)", {0, 0}, {10, 10}, {0, 10}},
	{"matrix", "matrix(1 2 3 4 5 6)", {5, 6}, {15, 26}, {35, 46}},
	{"list applies right to left", "translate(10,0) scale(2)", {10, 0}, {30, 0}, {10, 20}},
	{"list in the other order", "scale(2) translate(10,0)", {20, 0}, {40, 0}, {20, 20}},
	{"list without separators", "translate(10)rotate(90)", {10, 0}, {10, 10}, {0, 0}},
	{"list with commas between items", "translate(10),scale(2)", {10, 0}, {30, 0}, {10, 20}},
	{"bad argument voids the list", "translate(10) scale(oops)", {0, 0}, {10, 0}, {0, 10}},
	{"unknown function voids the list", "translate(10) spin(3)", {0, 0}, {10, 0}, {0, 10}},
	{"wrong argument count voids the list", "rotate(90 1)", {0, 0}, {10, 0}, {0, 10}},
};
INSTANTIATE_TEST_SUITE_P(Transforms, TransformTest, ::testing::ValuesIn(kTransforms));

TEST(Transforms, ComposeThroughNestedGroups) {
	// Innermost first: rotate (10,0) to (0,10), scale to (0,20), move right.
	ImagePtr image = parseSvg(svgDoc("<g transform='translate(100 0)'><g transform='scale(2)'>"
	                                 "<path transform='rotate(90)' d='M 0 0 L 10 0'/></g></g>"));
	auto shapes = shapesOf(image.get());
	ASSERT_EQ(shapes.size(), 1u);
	auto ends = segmentEnds(shapes[0]->paths);
	ASSERT_EQ(ends.size(), 2u);
	EXPECT_NEAR(ends[0].x, 100, 1e-4);
	EXPECT_NEAR(ends[0].y, 0, 1e-4);
	EXPECT_NEAR(ends[1].x, 100, 1e-4);
	EXPECT_NEAR(ends[1].y, 20, 1e-4);
	// Bounds are taken after the transforms. The line ends up vertical, so its box has no width: x
	// from 100 to 100, y from 0 to 20.
	const float b[4] = {100, 0, 100, 20};
	for (int i = 0; i < 4; i++) EXPECT_NEAR(shapes[0]->bounds[i], b[i], 1e-4);
}

// The path b shows that the group's translation ends with the group, and d that the scale on c
// ends with c. Those last two start at 1,1 because scaling would leave a start at the origin where
// it is.
TEST(Transforms, SiblingsDoNotLeakIntoEachOther) {
	ImagePtr image = parseSvg(svgDoc("<g transform='translate(50 0)'><path id='a' d='M 0 0 L 1 0'/></g>"
	                                 "<path id='b' d='M 0 0 L 1 0'/>"
	                                 "<path id='c' transform='scale(3)' d='M 1 1 L 2 1'/><path id='d' d='M 1 1 L 2 1'/>"));
	ASSERT_EQ(shapesOf(image.get()).size(), 4u);
	EXPECT_EQ(shapeById(image, "a")->paths->pts[0], 50.0f);
	EXPECT_EQ(shapeById(image, "b")->paths->pts[0], 0.0f);
	EXPECT_EQ(shapeById(image, "c")->paths->pts[0], 3.0f);
	EXPECT_EQ(shapeById(image, "d")->paths->pts[0], 1.0f);
}

struct StrokeScaleCase {
	const char* name;
	const char* transform;
	float width;  // for stroke-width 3
};

class StrokeScaleTest : public ::testing::TestWithParam<StrokeScaleCase> {};

// Width, first dash and offset are all 3 and the second dash is 6, so one factor must show up in
// each: scale(2) gives width 6, dashes 6 and 12, and offset 6.
TEST_P(StrokeScaleTest, WidthAndDashesFollowTheTransform) {
	const StrokeScaleCase& c = GetParam();
	ImagePtr image = parseSvg(svgDoc(std::string("<g transform='") + c.transform +
	                                 "'><path stroke='red' stroke-width='3' stroke-dasharray='3 6' "
	                                 "stroke-dashoffset='3' d='M 0 0 L 10 0'/></g>"));
	auto shapes = shapesOf(image.get());
	ASSERT_EQ(shapes.size(), 1u);
	EXPECT_NEAR(shapes[0]->strokeWidth, c.width, 1e-4);
	ASSERT_EQ(shapes[0]->strokeDashCount, 2);
	EXPECT_NEAR(shapes[0]->strokeDashArray[0], c.width, 1e-4);
	EXPECT_NEAR(shapes[0]->strokeDashArray[1], 2 * c.width, 1e-4);
	EXPECT_NEAR(shapes[0]->strokeDashOffset, c.width, 1e-4);
}

// The factor is the mean length of the two transformed axes. scale(2 8) gives (2 + 8) / 2 * 3 =
// 15, where the root of the determinant, 4, would give 12. Rotating or mirroring an axis leaves
// its length alone.
const StrokeScaleCase kStrokeScales[] = {
	{"identity", "translate(7 7)", 3},
	{"uniform scale", "scale(2)", 6},
	{"mean of unequal scales", "scale(2 8)", 15},
	{"rotation keeps the width", "rotate(30)", 3},
	{"rotated unequal scales", "rotate(90) scale(2 8)", 15},
	// (sqrt(1 + 1) + sqrt(0 + 1)) / 2, where the determinant's root is 1.
	{"skew widens", "skewX(45)", float(3 * (std::sqrt(2.0) + 1) / 2)},
	{"mirroring keeps the width", "scale(-1 1)", 3},
};
INSTANTIATE_TEST_SUITE_P(Transforms, StrokeScaleTest, ::testing::ValuesIn(kStrokeScales));

// ---------------------------------------------------------------- cascade

struct CascadeCase {
	const char* name;
	const char* body;  // the shape under test has id "t"
	// The colour that follows a type is compared only if the type is NSVG_PAINT_COLOR, so the 0
	// beside kNone is a filler.
	int fillType;
	unsigned fill;
	int strokeType;
	unsigned stroke;
	float strokeWidth;
	// The shape's own opacity, kept apart from fill-opacity and stroke-opacity, which end up in
	// the alpha of the paint colours.
	float opacity;
};

void PrintTo(const CascadeCase& c, std::ostream* os) { *os << c.name << ": " << c.body; }

class CascadeTest : public ::testing::TestWithParam<CascadeCase> {};

TEST_P(CascadeTest, ComputedStyle) {
	const CascadeCase& c = GetParam();
	ImagePtr image = parseSvg(svgDoc(c.body));
	const NSVGshape* s = shapeById(image, "t");
	ASSERT_NE(s, nullptr);
	EXPECT_EQ(s->fill.type, c.fillType);
	if (c.fillType == NSVG_PAINT_COLOR) {
		EXPECT_EQ(s->fill.color, c.fill) << std::hex << s->fill.color;
	}
	EXPECT_EQ(s->stroke.type, c.strokeType);
	if (c.strokeType == NSVG_PAINT_COLOR) {
		EXPECT_EQ(s->stroke.color, c.stroke) << std::hex << s->stroke.color;
	}
	EXPECT_NEAR(s->strokeWidth, c.strokeWidth, 1e-5);
	EXPECT_NEAR(s->opacity, c.opacity, 1e-5);
}

constexpr int kNone = NSVG_PAINT_NONE;
constexpr int kColor = NSVG_PAINT_COLOR;
constexpr unsigned kBlack = rgba(0, 0, 0);
constexpr unsigned kRed = rgba(255, 0, 0);
constexpr unsigned kBlue = rgba(0, 0, 255);
constexpr unsigned kLime = rgba(0, 255, 0);

// A macro, not a constant, because only adjacent string literals are joined at compile time and
// the rows build their bodies that way. It is undefined again right after the table.
#define RECT "width='10' height='10'"
// The fourth rgba argument is the alpha: 0.2 * 255 = 51, 0.6 * 255 = 153, and 127.5 for 0.5 is cut
// to 127. Opacity is replaced, not multiplied, so an element's -1 under a group's 3 clamps to 0.
// Half an inch of stroke is 48 pixels at 96 to the inch. A negative stroke width leaves the
// inherited 2 in force, but an unreadable colour does not leave the inherited red: it sets the
// grey.
const CascadeCase kCascade[] = {
	{"initial values", "<rect id='t' " RECT "/>", kColor, kBlack, kNone, 0, 1, 1},
	{"fill from group", "<g fill='red'><rect id='t' " RECT "/></g>", kColor, kRed, kNone, 0, 1, 1},
	{"fill from grandparent", "<g fill='red'><g><rect id='t' " RECT "/></g></g>", kColor, kRed, kNone, 0, 1, 1},
	{"element overrides group", "<g fill='red'><rect id='t' fill='blue' " RECT "/></g>", kColor, kBlue, kNone, 0, 1, 1},
	{"fill none inherits", "<g fill='none'><rect id='t' " RECT "/></g>", kNone, 0, kNone, 0, 1, 1},
	{"explicit inherit", "<g fill='red'><rect id='t' fill='inherit' " RECT "/></g>", kColor, kRed, kNone, 0, 1, 1},
	{"stroke and width from group", "<g stroke='blue' stroke-width='4'><rect id='t' " RECT "/></g>", kColor, kBlack,
	 kColor, kBlue, 4, 1},
	{"inner group overrides outer", "<g stroke='blue' stroke-width='4'><g stroke='red'><rect id='t' " RECT "/></g></g>",
	 kColor, kBlack, kColor, kRed, 4, 1},
	{"style attribute wins over presentation", "<rect id='t' fill='red' style='fill:blue' " RECT "/>", kColor, kBlue,
	 kNone, 0, 1, 1},
	{"style order inside the attribute does not matter",
	 "<rect id='t' style='stroke-width:5;stroke:lime' stroke='red' " RECT "/>", kColor, kBlack, kColor, kLime, 5, 1},
	{"group style vs element attribute", "<g style='fill:red'><rect id='t' fill='blue' " RECT "/></g>", kColor, kBlue,
	 kNone, 0, 1, 1},
	{"style with spaces and trailing semicolon", "<rect id='t' style=' fill : blue ; ' " RECT "/>", kColor, kBlue,
	 kNone, 0, 1, 1},
	{"unreadable colour is the fallback grey", "<g fill='red'><rect id='t' fill='nonsense' " RECT "/></g>", kColor,
	 rgba(128, 128, 128), kNone, 0, 1, 1},
	{"negative stroke width is ignored", "<g stroke='red' stroke-width='2'><rect id='t' stroke-width='-1' " RECT
	 "/></g>", kColor, kBlack, kColor, kRed, 2, 1},
	{"opacity inherits", "<g opacity='0.5'><rect id='t' " RECT "/></g>", kColor, kBlack, kNone, 0, 1, 0.5f},
	{"nested opacity does not multiply", "<g opacity='0.5'><g opacity='0.5'><rect id='t' " RECT "/></g></g>",
	 kColor, kBlack, kNone, 0, 1, 0.5f},
	{"element opacity replaces the group's", "<g opacity='0.5'><rect id='t' opacity='0.8' " RECT "/></g>", kColor,
	 kBlack, kNone, 0, 1, 0.8f},
	{"opacity as percentage", "<rect id='t' opacity='25%' " RECT "/>", kColor, kBlack, kNone, 0, 1, 0.25f},
	{"opacity clamps", "<g opacity='3'><rect id='t' opacity='-1' " RECT "/></g>", kColor, kBlack, kNone, 0, 1, 0},
	{"fill-opacity goes into the colour", "<g fill-opacity='0.2'><rect id='t' fill='red' " RECT "/></g>", kColor,
	 rgba(255, 0, 0, 51), kNone, 0, 1, 1},
	{"opacity truncates into the alpha", "<rect id='t' fill='red' fill-opacity='0.5' " RECT "/>", kColor,
	 rgba(255, 0, 0, 127), kNone, 0, 1, 1},
	{"stroke-opacity goes into the colour", "<rect id='t' stroke='blue' stroke-opacity='0.6' " RECT "/>", kColor,
	 kBlack, kColor, rgba(0, 0, 255, 153), 1, 1},
	{"currentColor from an ancestor", "<g color='#123456'><rect id='t' fill='currentColor' " RECT "/></g>", kColor,
	 rgba(0x12, 0x34, 0x56), kNone, 0, 1, 1},
	{"currentColor on the stroke", "<rect id='t' color='lime' stroke='currentColor' " RECT "/>", kColor, kBlack,
	 kColor, kLime, 1, 1},
	{"stroke-width in units", "<rect id='t' stroke='red' stroke-width='0.5in' " RECT "/>", kColor, kBlack, kColor, kRed,
	 48, 1},
	{"style sheets are not read", "<style>.k{fill:lime} rect{stroke:red}</style><rect id='t' class='k' " RECT "/>",
	 kColor, kBlack, kNone, 0, 1, 1},
};
#undef RECT
INSTANTIATE_TEST_SUITE_P(Cascade, CascadeTest, ::testing::ValuesIn(kCascade));

// The group gives t all four properties. The path u follows the group and sets only join and cap,
// so its fill rule and its miter limit of 4 are the defaults, which shows that the group's evenodd
// and 7 ended with the group.
TEST(Cascade, LineStyleProperties) {
	ImagePtr image = parseSvg(svgDoc("<g stroke-linejoin='round' stroke-linecap='square' fill-rule='evenodd' "
	                                 "stroke-miterlimit='7'><path id='t' d='M0 0 L 1 1'/></g>"
	                                 "<path id='u' stroke-linejoin='bevel' stroke-linecap='round' d='M0 0 L 1 1'/>"));
	const NSVGshape* t = shapeById(image, "t");
	const NSVGshape* u = shapeById(image, "u");
	ASSERT_TRUE(t && u);
	EXPECT_EQ(t->strokeLineJoin, NSVG_JOIN_ROUND);
	EXPECT_EQ(t->strokeLineCap, NSVG_CAP_SQUARE);
	EXPECT_EQ(t->fillRule, NSVG_FILLRULE_EVENODD);
	EXPECT_EQ(t->miterLimit, 7.0f);
	EXPECT_EQ(u->strokeLineJoin, NSVG_JOIN_BEVEL);
	EXPECT_EQ(u->strokeLineCap, NSVG_CAP_ROUND);
	EXPECT_EQ(u->fillRule, NSVG_FILLRULE_NONZERO);
	EXPECT_EQ(u->miterLimit, 4.0f);
}

// SVG itself repeats an odd list to reach an even length; here 1,2,3 is expected back with a count
// of 3.
TEST(Cascade, DashArrayOddListKeepsItsLengthAndLongListIsCut) {
	ImagePtr image = parseSvg(svgDoc("<path id='odd' stroke='red' stroke-dasharray='1,2,3' d='M0 0 L 9 0'/>"
	                                 "<path id='long' stroke='red' stroke-dasharray='1 2 3 4 5 6 7 8 9 10' d='M0 0 L 9 0'/>"
	                                 "<path id='zero' stroke='red' stroke-dasharray='0 0' d='M0 0 L 9 0'/>"));
	const NSVGshape* odd = shapeById(image, "odd");
	ASSERT_NE(odd, nullptr);
	ASSERT_EQ(odd->strokeDashCount, 3);
	const float expected[3] = {1, 2, 3};
	for (int i = 0; i < 3; i++) EXPECT_EQ(odd->strokeDashArray[i], expected[i]);
	const NSVGshape* lng = shapeById(image, "long");
	ASSERT_NE(lng, nullptr);
	// Ten entries are cut to eight, and the value 8 at index 7 shows that the end of the list was
	// dropped, not its start.
	EXPECT_EQ(lng->strokeDashCount, 8);
	EXPECT_EQ(lng->strokeDashArray[7], 8.0f);
	ASSERT_NE(shapeById(image, "zero"), nullptr);
	EXPECT_EQ(shapeById(image, "zero")->strokeDashCount, 0) << "all-zero dashes draw a solid line";
}

// ---------------------------------------------------------------- colours

struct ColorCase {
	const char* value;
	int type;
	unsigned color;
};

// The quotes make an empty value, or spaces at its ends, visible in a failure.
void PrintTo(const ColorCase& c, std::ostream* os) { *os << "'" << c.value << "'"; }

class ColorTest : public ::testing::TestWithParam<ColorCase> {};

// For a paint of type none the check stops before the colour, which has no meaning there. A failed
// ASSERT ends only this helper, not the test that called it.
void expectColor(const NSVGpaint& paint, int type, unsigned color) {
	ASSERT_EQ(paint.type, type);
	if (type != NSVG_PAINT_COLOR) return;
	EXPECT_EQ(paint.color, color) << std::hex << paint.color;
}

TEST_P(ColorTest, AsFill) {
	const ColorCase& c = GetParam();
	// The value is placed between single quotes, so a row must not contain one. The rows also go
	// into a style attribute, where a semicolon would end the value too.
	ImagePtr image = parseSvg(svgDoc(std::string("<rect fill='") + c.value + "' width='1' height='1'/>"));
	ASSERT_EQ(shapesOf(image.get()).size(), 1u);
	expectColor(image->shapes->fill, c.type, c.color);
}

// The same rows pass through a style declaration, which has to give the same colour as the
// attribute does, including for padded and empty values.
TEST_P(ColorTest, AsStrokeInAStyle) {
	const ColorCase& c = GetParam();
	ImagePtr image = parseSvg(svgDoc(std::string("<rect style='stroke:") + c.value + "' width='1' height='1'/>"));
	ASSERT_EQ(shapesOf(image.get()).size(), 1u);
	expectColor(image->shapes->stroke, c.type, c.color);
}

// A colour carries no alpha of its own: the opacity properties give it. What
// NanoSVG cannot read is its fallback grey, and a '#' without three or six
// hex digits black.
constexpr unsigned kGrey = rgba(128, 128, 128);
// Three hex digits are each doubled, so #0F8 is 00 ff 88. Channels of rgb() clamp to 0..255: 300,
// -5, 128 becomes 255, 0, 128, and 20% is 0.2 * 255 = 51. Colour names and rgb match in lower case
// only, while hex digits may have either case. A missing bracket or third channel gives the grey,
// and so does 'transparent', which is not treated as none.
const ColorCase kColors[] = {
	{"#f00", kColor, kRed},
	{"#0F8", kColor, rgba(0, 0xff, 0x88)},
	{"#00ff80", kColor, rgba(0, 255, 128)},
	{"#ABCDEF", kColor, rgba(0xab, 0xcd, 0xef)},
	{"  #0000FF  ", kColor, kBlue},
	{"#f008", kColor, kBlack},
	{"#ff000080", kColor, kBlack},
	{"#12", kColor, kBlack},
	{"#ggg", kColor, kBlack},
	{"rgb(10, 20, 30)", kColor, rgba(10, 20, 30)},
	{"rgb(10,20,30)", kColor, rgba(10, 20, 30)},
	{"rgb( 300 , -5 , 128 )", kColor, rgba(255, 0, 128)},
	{"rgb(100%, 20%, 0%)", kColor, rgba(255, 51, 0)},
	{"rgba(255, 0, 0, 0.5)", kColor, kGrey},
	{"hsl(0, 100%, 50%)", kColor, kGrey},
	{"RGB(255, 0, 0)", kColor, kGrey},
	{"rgb(1, 2)", kColor, kGrey},
	{"rgb(1, 2, 3", kColor, kGrey},
	{"red", kColor, kRed},
	{"black", kColor, kBlack},
	{"white", kColor, rgba(255, 255, 255)},
	{"cornflowerblue", kColor, rgba(100, 149, 237)},
	{"darkslategray", kColor, rgba(47, 79, 79)},
	{"darkslategrey", kColor, rgba(47, 79, 79)},
	{"lightgoldenrodyellow", kColor, rgba(250, 250, 210)},
	{"yellowgreen", kColor, rgba(154, 205, 50)},
	{"aliceblue", kColor, rgba(240, 248, 255)},
	{"DarkSlateGrey", kColor, kGrey},
	{"Red", kColor, kGrey},
	{"transparent", kColor, kGrey},
	{"notacolour", kColor, kGrey},
	{"", kColor, kGrey},
	{"none", kNone, 0},
};
INSTANTIATE_TEST_SUITE_P(Colors, ColorTest, ::testing::ValuesIn(kColors));

// ---------------------------------------------------------------- visibility

struct VisibilityCase {
	const char* name;
	const char* body;  // the shape under test has id "t"
	bool visible;
};

void PrintTo(const VisibilityCase& c, std::ostream* os) { *os << c.name << ": " << c.body; }

class VisibilityTest : public ::testing::TestWithParam<VisibilityCase> {};

// A second rect follows each body, so every row also checks that the hidden state ends with the
// element or group that set it.
TEST_P(VisibilityTest, FlagsButStillListed) {
	const VisibilityCase& c = GetParam();
	ImagePtr image = parseSvg(svgDoc(std::string(c.body) + "<rect id='after' width='1' height='1'/>"));
	const NSVGshape* s = shapeById(image, "t");
	ASSERT_NE(s, nullptr) << "hidden shapes stay in the list";
	EXPECT_EQ((s->flags & NSVG_FLAGS_VISIBLE) != 0, c.visible);
	const NSVGshape* after = shapeById(image, "after");
	ASSERT_NE(after, nullptr);
	EXPECT_TRUE(after->flags & NSVG_FLAGS_VISIBLE) << "hiding must not leak to later siblings";
}

// Once an ancestor has display none, an inline further down cannot bring the shape back. That
// differs from a property such as fill, which an element may override.
const VisibilityCase kVisibility[] = {
	{"plain", "<rect id='t' width='1' height='1'/>", true},
	{"display none attribute", "<rect id='t' display='none' width='1' height='1'/>", false},
	{"display none in style", "<rect id='t' style='display:none' width='1' height='1'/>", false},
	{"display inline", "<rect id='t' display='inline' width='1' height='1'/>", true},
	{"display none on a group cannot be undone",
	 "<g display='none'><g><rect id='t' display='inline' width='1' height='1'/></g></g>", false},
	// NanoSVG does not read visibility.
	{"visibility hidden is ignored", "<rect id='t' visibility='hidden' width='1' height='1'/>", true},
	{"visibility collapse is ignored", "<rect id='t' style='visibility:collapse' width='1' height='1'/>", true},
	{"hidden group is ignored", "<g visibility='hidden'><rect id='t' width='1' height='1'/></g>", true},
};
INSTANTIATE_TEST_SUITE_P(Visibility, VisibilityTest, ::testing::ValuesIn(kVisibility));

}  // namespace
