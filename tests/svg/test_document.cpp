// The document as a whole: size and units, viewBox mapping, elements that
// are skipped, reading files.

#include <cmath>
#include <cstdio>
#include <fstream>

#include "svg_test_util.h"

namespace {

// ---------------------------------------------------------------- units

struct UnitCase {
	// Pasted between single quotes in the markup, so it may hold blanks, as " 2in " does, but no
	// apostrophe.
	const char* length;
	float dpi;
	// Inches times dpi for physical units: 72pt is one inch, so 75 at 75 dpi. Bare numbers and px
	// ignore the dpi.
	double px;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of its
// type. Failures then show the length and dpi instead of raw bytes.
void PrintTo(const UnitCase& c, std::ostream* os) { *os << c.length << " at " << c.dpi << " dpi"; }

class UnitTest : public ::testing::TestWithParam<UnitCase> {};

// With an empty body the size can only come from the root's attributes. The null check has to stop
// the test, since the next lines read through the pointer.
TEST_P(UnitTest, DocumentSize) {
	const UnitCase& c = GetParam();
	ImagePtr image = parseSvg(svgDoc("", std::string("width='") + c.length + "' height='" + c.length + "'"), "px", c.dpi);
	ASSERT_NE(image, nullptr);
	EXPECT_NEAR(image->width, c.px, 1e-3);
	EXPECT_NEAR(image->height, c.px, 1e-3);
}

// The same length serves as x, width and height, and y is left at 0. So the left bound is the
// length, the right bound twice it and the bottom once: 1in at 75 dpi gives 75, 150 and 75.
TEST_P(UnitTest, Coordinates) {
	const UnitCase& c = GetParam();
	ImagePtr image = parseSvg(svgDoc(std::string("<rect x='") + c.length + "' width='" + c.length + "' height='" +
	                                 c.length + "'/>"),
	                          "px", c.dpi);
	auto shapes = shapesOf(image.get());
	ASSERT_EQ(shapes.size(), 1u);
	EXPECT_NEAR(shapes[0]->bounds[0], c.px, 1e-3);
	EXPECT_NEAR(shapes[0]->bounds[2], 2 * c.px, 1e-3);
	EXPECT_NEAR(shapes[0]->bounds[3], c.px, 1e-3);
}

// Expected values are written as the conversion where they don't come out even: 10mm at 75 dpi is
// 10 / 25.4 * 75 = 750 / 25.4, about 29.53. A pica is a sixth of an inch, so 75 / 6 = 12.5. In
// "1.5e1px" the exponent belongs to the number and the unit starts after it.
const UnitCase kUnits[] = {
	{"100", 96, 100},     {"100px", 96, 100},  {"100px", 75, 100},   {"1in", 96, 96},    {"1in", 75, 75},
	{"72pt", 96, 96},     {"72pt", 75, 75},    {"6pc", 96, 96},      {"1pc", 75, 12.5},  {"25.4mm", 96, 96},
	{"25.4mm", 75, 75},   {"10mm", 75, 750 / 25.4}, {"2.54cm", 75, 75}, {"1cm", 96, 96 / 2.54}, {" 2in ", 75, 150},
	{"1.5e1px", 96, 15},
};
INSTANTIATE_TEST_SUITE_P(Units, UnitTest, ::testing::ValuesIn(kUnits));

struct OutputUnitCase {
	const char* units;
	// Also scales the tolerance, which is thus a thousandth of an inch in whatever unit is asked
	// for.
	double perInch;  // output units per inch
};

void PrintTo(const OutputUnitCase& c, std::ostream* os) { *os << c.units; }

class OutputUnitTest : public ::testing::TestWithParam<OutputUnitCase> {};

// Input is all in inches, so each expected value is a count of inches times perInch, and the dpi
// must cancel out. Running at two dpi values shows that it does: the rect spans 25.4 to 76.2 in mm
// at both.
TEST_P(OutputUnitTest, EverythingComesOutInTheRequestedUnit) {
	const OutputUnitCase& c = GetParam();
	for (float dpi : {75.0f, 96.0f}) {
		// Both rounds run the same lines, so a failure needs the dpi attached to tell them apart.
		SCOPED_TRACE(dpi);
		ImagePtr image = parseSvg(svgDoc("<rect x='1in' width='2in' height='1in' stroke='red' stroke-width='1in'/>",
		                                 "width='3in' height='2in'"),
		                          c.units, dpi);
		ASSERT_NE(image, nullptr);
		EXPECT_NEAR(image->width, 3 * c.perInch, 1e-3 * c.perInch);
		EXPECT_NEAR(image->height, 2 * c.perInch, 1e-3 * c.perInch);
		ASSERT_EQ(shapesOf(image.get()).size(), 1u);
		// Bounds leave the stroke out: a stroke one inch wide would paint from half an inch, yet
		// the left bound stays at one inch.
		EXPECT_NEAR(image->shapes->bounds[0], 1 * c.perInch, 1e-3 * c.perInch);
		EXPECT_NEAR(image->shapes->bounds[2], 3 * c.perInch, 1e-3 * c.perInch);
		EXPECT_NEAR(image->shapes->strokeWidth, c.perInch, 1e-3 * c.perInch);
	}
}

// The counterpart of the test above: with px as the output unit the dpi does not cancel out, and
// one inch is as many units as the dpi.
TEST(OutputUnits, PixelsDependOnDpi) {
	for (float dpi : {75.0f, 96.0f, 300.0f}) {
		ImagePtr image = parseSvg(svgDoc("<rect width='1in' height='1in'/>"), "px", dpi);
		ASSERT_EQ(shapesOf(image.get()).size(), 1u);
		EXPECT_NEAR(image->shapes->bounds[2], dpi, 1e-3) << dpi;
	}
}

// The first part uses 75 dpi so that falling back to px, which gives 75, can't be confused with
// the 96 dpi fallback checked in the loop. Zero, negative, NaN and infinite dpi each give 96 for
// one inch.
TEST(OutputUnits, UnknownUnitsAndBadDpiFallBack) {
	ImagePtr unknown = parseSvg(svgDoc("", "width='1in' height='1in'"), "furlong", 75);
	ASSERT_NE(unknown, nullptr);
	EXPECT_NEAR(unknown->width, 75, 1e-3) << "unknown output units mean px";
	for (float dpi : {0.0f, -10.0f, NAN, INFINITY}) {
		ImagePtr image = parseSvg(svgDoc("", "width='1in' height='1in'"), "px", dpi);
		ASSERT_NE(image, nullptr);
		EXPECT_NEAR(image->width, 96, 1e-3) << "dpi " << dpi;
	}
}

// px is left out because its number per inch is the dpi, not a constant; PixelsDependOnDpi covers
// it.
const OutputUnitCase kOutputUnits[] = {
	{"in", 1}, {"mm", 25.4}, {"cm", 2.54}, {"pt", 72}, {"pc", 6},
};
INSTANTIATE_TEST_SUITE_P(Units, OutputUnitTest, ::testing::ValuesIn(kOutputUnits));

struct PercentCase {
	const char* name;
	const char* element;
	// Bounds are ordered min x, min y, max x, max y, so 0 is the left edge, 2 the right and 3 the
	// bottom.
	int boundsIndex;
	double expected;
};

void PrintTo(const PercentCase& c, std::ostream* os) { *os << c.name << ": " << c.element; }

class PercentTest : public ::testing::TestWithParam<PercentCase> {};

// The viewBox sides differ, so a percentage taken against the wrong one shows: 50% of the width is
// 150, of the height 200. With no width or height on the root the size is the viewBox's own, so
// bounds are in user units.
TEST_P(PercentTest, RelativeToTheViewBox) {
	const PercentCase& c = GetParam();
	ImagePtr image = parseSvg(svgDoc(c.element, "viewBox='0 0 300 400'"));
	auto shapes = shapesOf(image.get());
	ASSERT_EQ(shapes.size(), 1u);
	EXPECT_NEAR(shapes[0]->bounds[c.boundsIndex], c.expected, 1e-3);
}

// Each row reads the bound its percentage ends up in. The circle's centre defaults to the origin,
// so its right bound is the radius itself.
const PercentCase kPercents[] = {
	{"width against the width", "<rect width='50%' height='10'/>", 2, 150},
	{"height against the height", "<rect width='10' height='25%'/>", 3, 100},
	{"x against the width", "<rect x='10%' width='10' height='10'/>", 0, 30},
	// 10% of sqrt((300^2 + 400^2) / 2) = sqrt(125000)
	{"radius against the normalised diagonal", "<circle r='10%'/>", 2, 35.35534},
};
INSTANTIATE_TEST_SUITE_P(Units, PercentTest, ::testing::ValuesIn(kPercents));

// ---------------------------------------------------------------- viewBox

struct ViewBoxCase {
	const char* name;
	const char* rootAttrs;
	// Matters only in rows whose root attributes use physical units such as in or mm.
	float dpi;
	double width, height;
	Pt origin, corner;  // images of user points (0,0) and (10,10)
};

void PrintTo(const ViewBoxCase& c, std::ostream* os) { *os << c.name << ": " << c.rootAttrs; }

class ViewBoxTest : public ::testing::TestWithParam<ViewBoxCase> {};

// A viewBox mapping is one scale and one offset per axis, so two points pin it down: the origin's
// image is the offset, and the difference between the images over 10 is the scale. For "scales
// up", (20 - 0) / 10 gives 2.
TEST_P(ViewBoxTest, MapsUserSpace) {
	const ViewBoxCase& c = GetParam();
	ImagePtr image = parseSvg(svgDoc("<path d='M 0 0 L 10 10'/>", c.rootAttrs), "px", c.dpi);
	ASSERT_NE(image, nullptr);
	EXPECT_NEAR(image->width, c.width, 1e-3);
	EXPECT_NEAR(image->height, c.height, 1e-3);
	auto shapes = shapesOf(image.get());
	ASSERT_EQ(shapes.size(), 1u);
	auto ends = segmentEnds(shapes[0]->paths);
	ASSERT_EQ(ends.size(), 2u);
	EXPECT_NEAR(ends[0].x, c.origin.x, 1e-3);
	EXPECT_NEAR(ends[0].y, c.origin.y, 1e-3);
	EXPECT_NEAR(ends[1].x, c.corner.x, 1e-3);
	EXPECT_NEAR(ends[1].y, c.corner.y, 1e-3);
}

// With meet the smaller scale wins: 100 by 50 in 200 by 200 takes 2, not 4, leaving 100 units of
// height; xMidYMid puts 50 above, so (10,10) lands at (20,70). Slice takes 4, making the drawing
// 400 wide, and centring puts its left edge at -100. In the millimetre panel 5.08mm is 0.2 inch,
// or 15 px, so one user unit is 75 / 25.4 px. An ignored viewBox leaves a scale of 1.
const ViewBoxCase kViewBoxes[] = {
	{"scales up", "width='200' height='100' viewBox='0 0 100 50'", 96, 200, 100, {0, 0}, {20, 20}},
	{"offset origin", "width='100' height='50' viewBox='10 20 100 50'", 96, 100, 50, {-10, -20}, {0, -10}},
	{"commas", "width='100' height='50' viewBox='10,20,100,50'", 96, 100, 50, {-10, -20}, {0, -10}},
	{"viewBox alone sets the size", "viewBox='0 0 40 30'", 96, 40, 30, {0, 0}, {10, 10}},
	// Without preserveAspectRatio NanoSVG stretches the viewBox over the
	// size on each axis, and a missing dimension is the viewBox's own.
	{"missing height is the viewBox's", "width='200' viewBox='0 0 100 50'", 96, 200, 50, {0, 0}, {20, 10}},
	{"missing width is the viewBox's", "height='100' viewBox='0 0 100 50'", 96, 100, 100, {0, 0}, {10, 20}},
	{"stretched taller", "width='200' height='200' viewBox='0 0 100 50'", 96, 200, 200, {0, 0}, {20, 40}},
	{"stretched wider", "width='400' height='100' viewBox='0 0 100 50'", 96, 400, 100, {0, 0}, {40, 20}},
	{"meet centres vertically", "width='200' height='200' viewBox='0 0 100 50' preserveAspectRatio='xMidYMid'", 96,
	 200, 200, {0, 50}, {20, 70}},
	{"meet centres horizontally", "width='400' height='100' viewBox='0 0 100 50' preserveAspectRatio='xMidYMid meet'",
	 96, 400, 100, {100, 0}, {120, 20}},
	{"xMinYMin", "width='200' height='200' viewBox='0 0 100 50' preserveAspectRatio='xMinYMin meet'", 96, 200, 200,
	 {0, 0}, {20, 20}},
	{"xMaxYMax", "width='200' height='200' viewBox='0 0 100 50' preserveAspectRatio='xMaxYMax'", 96, 200, 200,
	 {0, 100}, {20, 120}},
	{"slice", "width='200' height='200' viewBox='0 0 100 50' preserveAspectRatio='xMidYMid slice'", 96, 200, 200,
	 {-100, 0}, {-60, 40}},
	{"none stretches", "width='200' height='200' viewBox='0 0 100 50' preserveAspectRatio='none'", 96, 200, 200,
	 {0, 0}, {20, 40}},
	{"physical size at 75 dpi", "width='1in' height='1in' viewBox='0 0 10 10'", 75, 75, 75, {0, 0}, {75, 75}},
	{"physical size at 96 dpi", "width='1in' height='1in' viewBox='0 0 10 10'", 96, 96, 96, {0, 0}, {96, 96}},
	{"millimetre panel", "width='5.08mm' height='128.5mm' viewBox='0 0 5.08 128.5'", 75, 15, 128.5 * 75 / 25.4,
	 {0, 0}, {750 / 25.4, 750 / 25.4}},
	{"zero-size viewBox is ignored", "width='50' height='60' viewBox='0 0 0 10'", 96, 50, 60, {0, 0}, {10, 10}},
	{"short viewBox is ignored", "width='50' height='60' viewBox='0 0 10'", 96, 50, 60, {0, 0}, {10, 10}},
	{"no size at all takes the drawing's extent", "", 96, 10, 10, {0, 0}, {10, 10}},
};
INSTANTIATE_TEST_SUITE_P(ViewBox, ViewBoxTest, ::testing::ValuesIn(kViewBoxes));

// The inner viewport is 40 units over a viewBox of 4, a scale of 10, placed at (10,20). So its
// (1,1) comes out at (10 + 10, 20 + 10) = (20,30).
TEST(ViewBox, NestedSvgIsAViewport) {
	ImagePtr image = parseSvg(svgDoc("<svg x='10' y='20' width='40' height='40' viewBox='0 0 4 4'>"
	                                 "<path d='M 0 0 L 1 1'/></svg><path id='after' d='M 0 0 L 1 1'/>",
	                                 "width='100' height='100'"));
	auto shapes = shapesOf(image.get());
	ASSERT_EQ(shapes.size(), 2u);
	auto ends = segmentEnds(shapes[0]->paths);
	EXPECT_NEAR(ends[0].x, 10, 1e-4);
	EXPECT_NEAR(ends[0].y, 20, 1e-4);
	EXPECT_NEAR(ends[1].x, 20, 1e-4);
	EXPECT_NEAR(ends[1].y, 30, 1e-4);
	// Points are x, y pairs, so index 2 * 3 is the x of the fourth point, the end of the first
	// cubic. It stays 1 only if neither the scale nor the offset leaks out of the nested svg.
	EXPECT_EQ(shapes[1]->paths->pts[2 * 3], 1.0f) << "the nested viewport ends with its element";
}

// The inner rect has an area of its own, so it is the viewport's zero width that removes it. The
// sibling after it must still come through.
TEST(ViewBox, NestedSvgWithoutAreaDrawsNothing) {
	ImagePtr image = parseSvg(svgDoc("<svg width='0' height='10'><rect id='no' width='1' height='1'/></svg>"
	                                 "<rect id='yes' width='1' height='1'/>"));
	auto shapes = shapesOf(image.get());
	ASSERT_EQ(shapes.size(), 1u);
	EXPECT_STREQ(shapes[0]->id, "yes");
}

// ---------------------------------------------------------------- skipping

TEST(Skipping, UndrawnContentLeavesTheRestIntact) {
	// Ids that must not appear mark each place where markup is not drawing: the entity value,
	// defs, the clip path inside it, text and a comment. The entity value and the style sheet's
	// CDATA also hold a > that must not end their construct early, and the use element must not
	// add a second "a".
	const std::string doc =
		"<?xml version='1.0' encoding='UTF-8' standalone='no'?>\n"
		"<!-- Created with a drawing program -->\n"
		"<!DOCTYPE svg PUBLIC '-//W3C//DTD SVG 1.1//EN' 'http://www.w3.org/Graphics/SVG/1.1/DTD/svg11.dtd' [\n"
		"  <!ENTITY ns_svg 'http://www.w3.org/2000/svg'>\n"
		"  <!ENTITY tricky '<rect id=\"no\" width=\"1\" height=\"1\"/>'>\n"
		"]>\n"
		"<svg xmlns='&ns_svg;' xmlns:xlink='http://www.w3.org/1999/xlink' xmlns:inkscape='x' width='100' height='100'>"
		"<sodipodi:namedview id='nv' pagecolor='#fff'><inkscape:grid/></sodipodi:namedview>"
		"<metadata><rdf:RDF><cc:Work><dc:title>Panel</dc:title></cc:Work></rdf:RDF></metadata>"
		"<defs><rect id='in-defs' width='5' height='5'/><filter id='f'><feGaussianBlur stdDeviation='2'/></filter>"
		"<clipPath id='c'><rect id='in-clip' width='5' height='5'/></clipPath></defs>"
		"<rect id='a' width='1' height='1'/>"
		"<text x='0' y='10'>Label <tspan>with <rect id='in-text'/></tspan> &amp; &lt;rect&gt;</text>"
		"<!-- <rect id='commented' width='1' height='1'/> -->"
		"<image width='10' height='10' xlink:href='data:image/png;base64,iVBORw0KGgo='/>"
		"<g id='layer' inkscape:label='Layer 1' inkscape:groupmode='layer'><circle id='b' r='1'/></g>"
		"<style><![CDATA[ .x > rect { fill: red } ]]></style>"
		"<use xlink:href='#a' x='50'/>"
		"<?processing instruction?>"
		"<path id='c' d='M 0 0 L 1 1'/>"
		"</svg>";
	ImagePtr image = parseSvg(doc);
	ASSERT_NE(image, nullptr);
	std::vector<std::string> ids;
	// Collecting the ids first lets one comparison check the count, the order and the absence of
	// extras, and print both lists when it fails.
	for (const NSVGshape* s : shapesOf(image.get())) ids.push_back(s->id);
	EXPECT_EQ(ids, (std::vector<std::string>{"a", "b", "c"}));
	EXPECT_EQ(image->width, 100.0f);
}

// Decoding has to come before the value is interpreted: &#49; is the digit 1, so the width reads
// "10". In the id, &#33; is ! and &#x3F; is ?, covering the decimal and hexadecimal forms.
TEST(Skipping, EntitiesAreDecodedInAttributes) {
	ImagePtr image = parseSvg(svgDoc("<rect id='a&amp;b&#33;&#x3F;' width='&#49;0' height='1'/>"));
	auto shapes = shapesOf(image.get());
	ASSERT_EQ(shapes.size(), 1u);
	EXPECT_STREQ(shapes[0]->id, "a&b!?");
	EXPECT_EQ(shapes[0]->bounds[2], 10.0f);
}

// The root carries the prefix too, so a parser matching only bare names would find no drawing at
// all.
TEST(Skipping, NamespacePrefixedSvgElements) {
	ImagePtr image = parseSvg("<svg:svg xmlns:svg='http://www.w3.org/2000/svg' width='10' height='10'>"
	                          "<svg:rect id='r' width='2' height='3'/></svg:svg>");
	auto shapes = shapesOf(image.get());
	ASSERT_EQ(shapes.size(), 1u);
	EXPECT_EQ(shapes[0]->bounds[3], 3.0f);
}

TEST(Skipping, IdIsTruncatedToFit) {
	const std::string longId(100, 'x');
	ImagePtr image = parseSvg(svgDoc("<rect id='" + longId + "' width='1' height='1'/>"));
	auto shapes = shapesOf(image.get());
	ASSERT_EQ(shapes.size(), 1u);
	// NanoSVG keeps the id in a 64-byte array, so 63 characters fit before the terminating null.
	EXPECT_EQ(std::string(shapes[0]->id), longId.substr(0, 63));
}

// ---------------------------------------------------------------- files

class FileTest : public ::testing::Test {
protected:
	// Writes a file in the test's temporary directory, remembers it for TearDown and returns its
	// path. Binary mode keeps newlines as given on every platform. The stream is a temporary,
	// closed at the end of its statement, so the content is on file before the parser opens it.
	std::string write(const std::string& name, const std::string& content) {
		std::string path = ::testing::TempDir() + "quorbel_svg_" + name;
		std::ofstream(path, std::ios::binary) << content;
		created_.push_back(path);
		return path;
	}
	// GoogleTest runs this even when an ASSERT has left the test body early, so files don't stay
	// behind after a failure.
	void TearDown() override {
		for (const std::string& p : created_) std::remove(p.c_str());
	}

private:
	std::vector<std::string> created_;
};

TEST_F(FileTest, ReadsADocumentAtTheGivenDpi) {
	std::string path = write("panel.svg", svgDoc("<rect width='10mm' height='1in' fill='#00f'/>", "width='1in' height='2in'"));
	// Takes ownership of the result, which ImageDeleter frees. This path bypasses parseSvg, so
	// expectWellFormed is called by hand below.
	ImagePtr image(nsvgParseFromFile(path.c_str(), "px", 75));
	ASSERT_NE(image, nullptr);
	expectWellFormed(image.get());
	EXPECT_NEAR(image->width, 75, 1e-3);
	EXPECT_NEAR(image->height, 150, 1e-3);
	ASSERT_EQ(shapesOf(image.get()).size(), 1u);
	EXPECT_NEAR(image->shapes->bounds[2], 750 / 25.4, 1e-3);
	// The short form #00f doubles each digit to 0000ff. Red sits in the lowest byte, so opaque
	// blue is 0xffff0000.
	EXPECT_EQ(image->shapes->fill.color, rgba(0, 0, 255));
}

// The HTML page does contain an svg element, but the root decides, so it still gives null. The
// temporary directory stands for a path that exists but can't be read as a file.
TEST_F(FileTest, UnreadableOrNonSvgGivesNull) {
	const std::string missing = ::testing::TempDir() + "quorbel_svg_does_not_exist.svg";
	const std::string empty = write("empty.svg", "");
	const std::string html = write("page.html", "<html><body><svg><rect width='1' height='1'/></svg></body></html>");
	const std::string text = write("notes.txt", "just some words");
	for (const std::string& p : {missing, empty, html, text, ::testing::TempDir()}) {
		EXPECT_EQ(nsvgParseFromFile(p.c_str(), "px", 75), nullptr) << p;
	}
	EXPECT_EQ(nsvgParseFromFile(nullptr, "px", 75), nullptr);
}

}  // namespace
