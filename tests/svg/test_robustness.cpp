// Damaged, hostile and oversized input: never a crash or a hang, and what
// comes back is either nothing or a well-formed image of what was readable.
// parseSvg checks the structural promises of every result it returns.

#include <cstdint>
#include <string>

#include "svg_test_util.h"

namespace {

// Deterministic bytes 1..255 (never NUL, which would end the document),
// optionally without '<' so that the bytes cannot open a tag.
std::string noise(size_t n, bool allowTagOpen) {
	std::string s;
	uint32_t x = 2463534242u;
	while (s.size() < n) {
		// The three steps map only zero to zero, so a nonzero seed never reaches the state where
		// the output would stick. The fixed seed gives the same bytes on every run.
		x ^= x << 13;
		x ^= x >> 17;
		x ^= x << 5;
		char c = char(1 + x % 255);
		// A rejected byte leaves s as it was and the loop tests the size, so the result still has
		// exactly n bytes. Quotes are let through, so noise placed in an attribute may end its
		// value early.
		if (!allowTagOpen && c == '<') continue;
		s += c;
	}
	return s;
}

std::string repeat(const std::string& s, size_t n) {
	std::string out;
	out.reserve(s.size() * n);
	for (size_t i = 0; i < n; i++) out += s;
	return out;
}

const std::string kUnit = "<rect width='1' height='1'/>";

enum class Outcome { Null, Image, Either };

struct BadInputCase {
	const char* name;
	// A function rather than a string, so a large document is built only when its own test runs.
	// The lambdas capture nothing and must return std::string itself, which is why bare literals
	// in the table are wrapped in it.
	std::string (*make)();
	Outcome outcome;
	int shapes;  // exact count for an image, or -1 for any
};

void PrintTo(const BadInputCase& c, std::ostream* os) { *os << c.name; }

class BadInputTest : public ::testing::TestWithParam<BadInputCase> {};

TEST_P(BadInputTest, NoCrashAndASaneResult) {
	const BadInputCase& c = GetParam();
	ImagePtr image = parseSvg(c.make());
	switch (c.outcome) {
		case Outcome::Null: EXPECT_EQ(image, nullptr); break;
		case Outcome::Image: ASSERT_NE(image, nullptr); break;
		case Outcome::Either: break;
	}
	// A null image has no shapes to count. A negative count leaves the number open, because noise
	// may happen to form or break elements.
	if (image && c.shapes >= 0) {
		EXPECT_EQ(int(shapesOf(image.get()).size()), c.shapes);
	}
}

// A tag that the input cuts off draws nothing: with the 2 by 2 rect unfinished, only the unit rect
// before it is counted. The same goes for a unit rect inside an unfinished comment. What follows
// the closed root is not drawn either, so the row with extra end tags expects 1 although it holds
// two unit rects.
const BadInputCase kBadInputs[] = {
	{"empty string", [] { return std::string(); }, Outcome::Null, 0},
	{"only spaces", [] { return std::string(" \n\t "); }, Outcome::Null, 0},
	{"cut inside the root tag", [] { return std::string("<svg"); }, Outcome::Null, 0},
	{"cut inside a root attribute", [] { return std::string("<svg width='10"); }, Outcome::Null, 0},
	{"root never closed", [] { return "<svg>" + kUnit; }, Outcome::Image, 1},
	{"cut inside a later tag", [] { return "<svg>" + kUnit + "<path d='M0 0 L"; }, Outcome::Image, 1},
	{"cut inside a quoted value", [] { return "<svg>" + kUnit + "<rect width='2' height='2"; }, Outcome::Image, 1},
	{"cut inside a comment", [] { return "<svg>" + kUnit + "<!-- " + kUnit; }, Outcome::Image, 1},
	{"cut inside CDATA", [] { return "<svg>" + kUnit + "<style><![CDATA[ rect { fill: red } "; }, Outcome::Image, 1},
	{"cut inside a DOCTYPE", [] { return std::string("<!DOCTYPE svg [ <!ENTITY a 'b'> ") + "<svg>" + kUnit; },
	 Outcome::Null, 0},
	{"cut inside a processing instruction", [] { return "<?xml version='1.0' <svg>" + kUnit; }, Outcome::Null, 0},
	{"not SVG", [] { return "<html><svg>" + kUnit + "</svg></html>"; }, Outcome::Null, 0},
	{"plain text", [] { return std::string("hello, world"); }, Outcome::Null, 0},
	{"byte order mark before the root", [] { return "\xEF\xBB\xBF<svg>" + kUnit + "</svg>"; }, Outcome::Image, 1},
	{"extra end tags", [] { return "<svg><g>" + kUnit + "</g></g></g></svg>" + kUnit; }, Outcome::Image, 1},
	{"mismatched end tags", [] { return "<svg><g>" + kUnit + "</h></i>" + kUnit; }, Outcome::Image, 1},
	{"end tag before anything", [] { return "</g><svg>" + kUnit + "</svg>"; }, Outcome::Image, 1},
	{"stray angle brackets", [] { return "<svg><<<< >>> <>" + kUnit + "< / ></svg>"; }, Outcome::Image, 1},
	{"binary garbage", [] { return noise(4096, true); }, Outcome::Either, -1},
	{"binary garbage after the root tag", [] { return "<svg>" + noise(4096, true); }, Outcome::Image, -1},
	{"binary text between elements", [] { return "<svg>" + noise(4096, false) + kUnit + "</svg>"; }, Outcome::Image, 1},
	{"binary attribute values",
	 [] { return "<svg><path d='" + noise(1000, false) + "'/><rect width='" + noise(50, false) + "'/></svg>"; },
	 Outcome::Image, -1},
	{"attributes without values", [] { return std::string("<svg><rect width height='1' x= disabled/></svg>"); },
	 Outcome::Image, 0},
	{"NaN everywhere",
	 [] {
		 return std::string("<svg width='NaN' height='nan'><rect width='NaN' height='10'/><rect x='nan' width='1' "
		                    "height='1' opacity='nan' transform='scale(NaN)'/><path d='M 0 0 L NaN 5'/>"
		                    "<circle r='-nan'/></svg>");
	 },
	 Outcome::Image, 1},
	{"numbers beyond float range",
	 [] {
		 // The largest float is about 3.4e38, so 1e40 does not fit while the 1e38 coordinates
		 // still do, and products of those can overflow later. The exponents 999999999 and -99999
		 // are outside double as well. Rect and path must both come back as shapes.
		 return std::string("<svg width='1e40' height='1e40'><rect width='1e40' height='1e40' stroke-width='1e40'/>"
		                    "<path d='M -1e40 1e40 L 1e999999999 1 C 1e38 1e38 -1e38 -1e38 1e-99999 0'/></svg>");
	 },
	 Outcome::Image, 2},
	{"overflow through nested transforms",
	 [] { return "<svg>" + repeat("<g transform='scale(1e30) translate(1e38)'>", 20) + kUnit + "</svg>"; },
	 Outcome::Image, -1},
	{"degenerate transforms",
	 [] {
		 // scale(0) has no inverse, yet the rect under it is filled with a gradient, which is
		 // defined only later in the document. The second group passes eight numbers where matrix
		 // takes six. Both rects must still be listed.
		 return "<svg><g transform='scale(0)'><rect width='1' height='1' stroke-width='2' fill='url(#g)'/></g>"
		        "<g transform='matrix(1 2 3 4 5 6 7 8)'>" +
		        kUnit + "</g><linearGradient id='g'><stop/><stop offset='1'/></linearGradient></svg>";
	 },
	 Outcome::Image, 2},
	{"a hundred thousand digits", [] { return "<svg><path d='M 0 0 L " + std::string(100000, '9') + " 1'/></svg>"; },
	 Outcome::Image, 1},
	{"extreme arcs",
	 [] {
		 // A radius of 1e38 squares to 1e76 and one of 1e-38 to 1e-76, both outside the range of
		 // float. The whole path still has to count as one shape.
		 return std::string("<svg><path d='M 0 0 A 1e38 1e-38 45 1 1 10 10 A 1e38 1e38 1e38 0 0 0 -1e38 "
		                    "A 1e-38 1e-38 0 1 1 3e38 3e38 A 5 5 1e38 1 1 0 0'/></svg>");
	 },
	 Outcome::Image, 1},
	{"entity storm",
	 [] {
		 return std::string("<svg><rect id='&#99999999999999;&#xFFFFFFFFFF;&#;&#x;&;&&amp;&#0;&#xD800;&unknown;' "
		                    "width='1' height='1'/></svg>");
	 },
	 Outcome::Image, 1},
	{"thousand-entry dash array",
	 [] { return "<svg><path stroke='red' stroke-dasharray='" + repeat("1 ", 1000) + "' d='M0 0 L 1 1'/></svg>"; },
	 Outcome::Image, 1},
	{"thousands of stops",
	 [] {
		 return "<svg><linearGradient id='g'>" + repeat("<stop offset='0.5' stop-color='red'/>", 5000) +
		        "</linearGradient><rect fill='url(#g)' width='1' height='1'/></svg>";
	 },
	 Outcome::Image, 1},
	{"unbalanced style sheet",
	 [] { return "<svg><style>rect { fill: red; @media { { } .a, , # { fill: </style>" + kUnit + "</svg>"; },
	 Outcome::Image, 1},
	{"ten thousand unclosed groups", [] { return "<svg>" + repeat("<g fill='red'>", 10000) + kUnit; }, Outcome::Image, 1},
	{"ten thousand nested unknown elements, whose contents are drawn",
	 [] { return "<svg>" + repeat("<text>", 10000) + kUnit + repeat("</text>", 10000) + kUnit + "</svg>"; },
	 Outcome::Image, 2},
	{"ten thousand nested viewports",
	 [] { return "<svg>" + repeat("<svg width='100' height='100' viewBox='0 0 50 50'>", 10000) + kUnit; },
	 Outcome::Image, -1},
};
INSTANTIATE_TEST_SUITE_P(Robustness, BadInputTest, ::testing::ValuesIn(kBadInputs));

TEST(Robustness, DeepNestingComposesEveryLevel) {
	const int depth = 10000;
	std::string doc = "<svg>" + repeat("<g transform='translate(1 0)'>", depth) + "<rect id='deep' width='1' height='1'/>" +
	                  repeat("</g>", depth) + "<rect id='top' width='1' height='1'/></svg>";
	ImagePtr image = parseSvg(doc);
	auto shapes = shapesOf(image.get());
	ASSERT_EQ(shapes.size(), 2u);
	EXPECT_STREQ(shapes[0]->id, "deep");
	// Each of the 10000 groups moves the rect by 1, so its left edge is at 10000. Whole numbers
	// this small are exact in float, which lets the comparison be exact.
	EXPECT_EQ(shapes[0]->bounds[0], float(depth));
	EXPECT_STREQ(shapes[1]->id, "top");
	EXPECT_EQ(shapes[1]->bounds[0], 0.0f) << "every level was closed again";
}

TEST(Robustness, MegabyteOfPathNumbers) {
	std::string d = "M 0 0 L";
	size_t pairs = 0;
	int lastX = 0, lastY = 0;
	while (d.size() < (1u << 20)) {
		// x cycles through 0..996 and y through 0..-100. A mebibyte holds far more than 997 pairs,
		// so both extremes occur and the bounds checked at the end are known.
		lastX = int(pairs % 997);
		lastY = -int(pairs % 101);
		d += ' ' + std::to_string(lastX) + ',' + std::to_string(lastY);
		pairs++;
	}
	ImagePtr image = parseSvg(svgDoc("<path d='" + d + "'/>"));
	auto shapes = shapesOf(image.get());
	ASSERT_EQ(shapes.size(), 1u);
	const NSVGpath* p = shapes[0]->paths;
	// Each line is kept as a cubic that adds three points to the start point, so two pairs would
	// give 1 + 3 * 2 = 7. pts alternates x and y, which puts the last point at index 2 * npts - 2.
	ASSERT_EQ(p->npts, int(1 + 3 * pairs));
	EXPECT_EQ(p->pts[2 * p->npts - 2], float(lastX));
	EXPECT_EQ(p->pts[2 * p->npts - 1], float(lastY));
	EXPECT_EQ(shapes[0]->bounds[2], 996.0f);
	EXPECT_EQ(shapes[0]->bounds[1], -100.0f);
}

TEST(Robustness, MegabyteOfPolygonPoints) {
	std::string points;
	size_t n = 0;
	while (points.size() < (1u << 20)) {
		points += std::to_string(n % 500) + ',' + std::to_string((n * 7) % 300) + ' ';
		n++;
	}
	ImagePtr image = parseSvg(svgDoc("<polygon points='" + points + "'/>"));
	auto shapes = shapesOf(image.get());
	ASSERT_EQ(shapes.size(), 1u);
	// n vertices, n - 1 edges between them and the closing edge back.
	EXPECT_EQ(shapes[0]->paths->npts, int(1 + 3 * n));
	EXPECT_EQ(shapes[0]->paths->closed, 1);
}

TEST(Robustness, InputBufferIsNotReadPastItsEnd) {
	// An exactly sized heap buffer, so a read past the NUL is caught by
	// AddressSanitizer builds; every prefix of a document is tried.
	const std::string doc = svgDoc("<g transform='rotate(30 5 5)'><path d='M 0 0 L 1.5e1 .5 a 5 5 0 1 1 3 3 z'/>"
	                               "<!-- c --><linearGradient id='g'><stop offset='1'/></linearGradient></g>"
	                               "<rect fill='url(#g)' style='stroke:#abc' width='1' height='1'/>");
	// Length 0 and the full length are both included. The first '>' ends the root tag, so if it
	// stood at index 4, lengths 0 to 4 must give null and 5 onwards an image.
	for (size_t len = 0; len <= doc.size(); len++) {
		std::unique_ptr<char[]> buf(new char[len + 1]);
		// copy adds no terminator, so the NUL has to be written before parsing. nsvgParse changes
		// its input in place, hence a fresh copy for each prefix.
		doc.copy(buf.get(), len);
		buf[len] = '\0';
		ImagePtr image(nsvgParse(buf.get(), "px", 96));
		expectWellFormed(image.get());
		// Once the root tag is complete there is always an image.
		if (len >= doc.find('>') + 1) {
			EXPECT_NE(image, nullptr) << "prefix " << len;
		} else {
			EXPECT_EQ(image, nullptr) << "prefix " << len;
		}
	}
}

TEST(Robustness, NullArguments) {
	EXPECT_EQ(nsvgParse(nullptr, "px", 96), nullptr);
	std::string doc = svgDoc(kUnit, "width='1in' height='1in'");
	// The parser gets the string's own writable buffer. At 75 dots per inch 1in is 75 pixels,
	// where 96 would give 96, so the width also shows that the argument is used.
	ImagePtr image(nsvgParse(&doc[0], nullptr, 75));
	ASSERT_NE(image, nullptr);
	EXPECT_NEAR(image->width, 75, 1e-3) << "no units means px";
}

}  // namespace
