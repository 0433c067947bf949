// The text helpers and number readings behind every identifier value.

#include "parser_test_util.hpp"

#include <cfloat>
#include <climits>
#include <cmath>
#include <limits>
#include <locale>
#include <string>
#include <vector>

namespace {

using quorbel_test::Bytes;

// The search text carries its own leading blank and "(", and getParameter returns what lies
// between the end of that match and the next ")", with quotes removed. With no match the result is
// empty; with no ")" it runs to the end of the line.
TEST(GetParameter, Cases) {
	struct Case {
		std::string line;
		std::string searchText;
		std::string result;
	};
	// The case with an embedded NUL builds its strings with explicit lengths (8 and 3), because
	// construction from a plain literal would stop at the NUL and test a shorter line.
	const std::vector<Case> cases = {
		{R"(rslider bounds(0, 0, 50, 50), channel("gain"))", " channel(", "gain"},
		{R"(rslider bounds(0, 0, 50, 50))", " channel(", ""},
		// The value ends at the first ")", quotes or not.
		{R"(rslider channel("a)b"))", " channel(", "a"},
		// No trimming.
		{R"(rslider channel( "gain" ))", " channel(", " gain "},
		{R"(rslider channel(""))", " channel(", ""},
		{R"(rslider channel("open)", " channel(", "open"},
		// Every quote goes, wherever it stands.
		{R"(x v(""a"b""))", " v(", "ab"},
		// The first occurrence counts.
		{"a x(1) x(2)", "x(", "1"},
		// An empty search text takes the line from its start.
		{R"(abc"d)e)", "", "abcd"},
		{"no paren at all", "", "no paren at all"},
		{"", "", ""},
		{"", " channel(", ""},
		{std::string("x v(a\0b)", 8), " v(", std::string("a\0b", 3)},
	};
	for (const Case& c : cases) {
		// PrintToString escapes tabs and NULs, so a failing case can be told apart in the output.
		SCOPED_TRACE(testing::PrintToString(c.line) + " / " + testing::PrintToString(c.searchText));
		EXPECT_EQ(QuorbelParser::getParameter(c.line, c.searchText), c.result);
	}
}

// The second argument is a set of characters, not a prefix or suffix: "abcba" with "ab" loses a
// and b from the front, then a and b from the back, leaving "c". Characters inside the text stay,
// as the blank in "a b" does.
TEST(Trim, Cases) {
	struct Case {
		std::string text;
		std::string characters;
		std::string result;
	};
	const std::vector<Case> cases = {
		{"  a b\t", " \t", "a b"},
		{"   ", " \t", ""},
		{"\t \t", " \t", ""},
		{"", " \t", ""},
		{"", "", ""},
		// An empty set strips nothing.
		{" x ", "", " x "},
		{"--a-b--", "-", "a-b"},
		// Only the given characters: a tab is kept when only blanks go.
		{"\ta ", " ", "\ta"},
		{"a", "a", ""},
		{"abcba", "ab", "c"},
		{"x", " \t", "x"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(testing::PrintToString(c.text) + " / " + testing::PrintToString(c.characters));
		EXPECT_EQ(QuorbelParser::trim(c.text, c.characters), c.result);
	}
}

// Copies the four components out at once, since the returned pointer leads to an array that the
// next call overwrites.
Bytes colourFrom(const std::string& name, const std::string& line) {
	const int* c = QuorbelParser::getColourFromText(name, line);
	return {c[0], c[1], c[2], c[3]};
}

// The expectations form a chain: components a call does not give keep their values from the calls
// before, so reordering or removing a line changes what later ones must expect.
TEST(GetColourFromText, StartsAt255AndKeepsWhatACallDoesNotGive) {
	// The colour memory outlives a single test, so without this reset the 255s expected next would
	// depend on which tests ran earlier.
	QuorbelParser::resetColourMemory();
	EXPECT_EQ(colourFrom(" colour", "x colour(1, 2)"), (Bytes{1, 2, 255, 255}));
	EXPECT_EQ(colourFrom(" colour", "x colour(1, 2, 3, 4, 5)"), (Bytes{1, 2, 3, 4}));
	// Not reduced here, only truncated toward zero.
	EXPECT_EQ(colourFrom(" colour", "x colour(0.9, 1.9, -2.5, 200)"), (Bytes{0, 1, -2, 200}));
	// Only two values are given, so -2 and 200 are left over from the call above.
	EXPECT_EQ(colourFrom(" colour", "x colour(300, -1)"), (Bytes{300, -1, -2, 200}));
	// A word reads as 0 and still takes up the first place; it is not skipped.
	EXPECT_EQ(colourFrom(" colour", "x colour(\"red\")"), (Bytes{0, -1, -2, 200}));
	// The empty item between the commas takes no place: 20 lands in the second component, not the
	// third.
	EXPECT_EQ(colourFrom(" colour", "x colour(10,,20)"), (Bytes{10, 20, -2, 200}));
	EXPECT_EQ(colourFrom(" colour", "x colour()"), (Bytes{10, 20, -2, 200}));
	// Out-of-range values saturate and nan gives 0. The INT_MAX left in the fourth component shows
	// up again in the next two expectations.
	EXPECT_EQ(colourFrom(" colour", "x colour(1e12, -1e12, nan, 1e999)"), (Bytes{INT_MAX, INT_MIN, 0, INT_MAX}));
	// Without ")" the rest of the line is the value.
	EXPECT_EQ(colourFrom(" colour", "x colour(5, 6, 7"), (Bytes{5, 6, 7, INT_MAX}));
	// A name the line does not hold changes nothing.
	EXPECT_EQ(colourFrom(" fontcolour", "x colour(9, 9, 9, 9)"), (Bytes{5, 6, 7, INT_MAX}));
}

// The parenthesis is part of the match, so " colour" passes over "colour:0(" and takes the first
// "colour(" after it.
TEST(GetColourFromText, SearchesNameWithParenthesisFirstOccurrence) {
	QuorbelParser::resetColourMemory();
	EXPECT_EQ(colourFrom(" colour:0", "b colour(9, 9, 9, 9), colour:0(7, 6, 5, 4)"), (Bytes{7, 6, 5, 4}));
	EXPECT_EQ(colourFrom(" colour", "b colour:0(1, 1, 1, 1), colour(2, 3, 4, 5), colour(8, 8, 8, 8)"),
		(Bytes{2, 3, 4, 5}));
}

// Compares addresses, not contents. Because both pointers lead to one array, the first one shows 2
// after the second call.
TEST(GetColourFromText, ReturnsTheSameArrayEveryTime) {
	const int* first = QuorbelParser::getColourFromText(" colour", "x colour(1)");
	const int* second = QuorbelParser::getColourFromText(" colour", "x colour(2)");
	EXPECT_EQ(first, second);
	EXPECT_EQ(first[0], 2);
}

TEST(DecimalReading, Cases) {
	struct Case {
		std::string text;
		double value;
	};
	const std::vector<Case> cases = {
		{" 12.5)", 12.5},
		{"abc", 0.0},
		{"", 0.0},
		{"\t\n\v\f\r 7", 7.0},
		{"-3.5e2x", -350.0},
		{"+.5", 0.5},
		{"5.", 5.0},
		{".", 0.0},
		{"-", 0.0},
		{"--5", 0.0},
		{"- 5", 0.0},
		// An exponent counts only with digits after it.
		{"1e", 1.0},
		{"1e+", 1.0},
		{"2E-1", 0.2},
		{"1 2", 1.0},
		// Only plain decimal notation.
		{"inf", 0.0},
		{"-infinity", 0.0},
		{"nan", 0.0},
		{"NAN(123)", 0.0},
		{"0x1A", 0.0},
		{"1,5", 1.0},
		// Beyond double: the largest finite double of that sign.
		{"1e400", DBL_MAX},
		{"-1e400", -DBL_MAX},
		{"1" + std::string(400, '0'), DBL_MAX},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(testing::PrintToString(c.text));
		// Exact comparison is intended: "2E-1" must give the same double as the literal 0.2.
		EXPECT_EQ(QuorbelParser::decimalReading(c.text), c.value);
	}
	// Below the smallest double it comes out as zero or next to it, never as an error value.
	const double tiny = QuorbelParser::decimalReading("1e-400");
	// Two bounds rather than one value, as either zero or the smallest denormal is accepted. A NaN
	// would fail both comparisons.
	EXPECT_GE(tiny, 0.0);
	EXPECT_LE(tiny, std::numeric_limits<double>::denorm_min());
}

// A global locale whose decimal point is a comma, as some hosts set.
struct CommaDecimal : std::numpunct<char> {
	char do_decimal_point() const override {
		return ',';
	}
};

TEST(DecimalReading, IgnoresTheGlobalLocale) {
	// The locale owns the facet and deletes it with its last reference, so the bare new needs no
	// delete.
	const std::locale previous = std::locale::global(std::locale(std::locale::classic(), new CommaDecimal));
	const double dotted = QuorbelParser::decimalReading("1.5");
	const double commaed = QuorbelParser::decimalReading("1,5");
	// The global locale is shared by the whole process, so it is put back before the expectations
	// and later tests do not inherit the comma.
	std::locale::global(previous);
	EXPECT_EQ(dotted, 1.5);
	EXPECT_EQ(commaed, 1.0);
}

// Reading stops at the first character that is not a digit, so "1e5" gives 1 where decimalReading
// would apply the exponent.
TEST(IntegerReading, Cases) {
	struct Case {
		std::string text;
		int value;
	};
	const std::vector<Case> cases = {
		{" 42abc", 42},
		{"-7", -7},
		{"+3", 3},
		{"007", 7},
		{"\t\n 5", 5},
		{"abc", 0},
		{"", 0},
		{"-", 0},
		{"- 4", 0},
		{"3.9", 3},
		{"-3.9", -3},
		{"1e5", 1},
		{"0x10", 0},
		{"2147483647", INT_MAX},
		{"-2147483648", INT_MIN},
		// Beyond int: saturated.
		{"2147483648", INT_MAX},
		{"-2147483649", INT_MIN},
		{"99999999999999999999999999999", INT_MAX},
		{"-99999999999999999999999999999", INT_MIN},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(testing::PrintToString(c.text));
		EXPECT_EQ(QuorbelParser::integerReading(c.text), c.value);
	}
}

// Unlike integerReading, this tells a missing number from a zero and treats overflow as failure
// instead of saturating. Trailing text is still allowed, so "12.7" succeeds with 12.
TEST(StrictIntegerReading, Cases) {
	struct Case {
		std::string text;
		bool ok;
		int value;
	};
	// A value no successful case expects, so a failed reading that wrote 0 or a limit into the
	// result would be noticed.
	const int untouched = -12345;
	const std::vector<Case> cases = {
		{"5", true, 5},
		{" 5", true, 5},
		{"5)", true, 5},
		{"+5", true, 5},
		{"-0", true, 0},
		{"12.7", true, 12},
		{"0000000000000000000001", true, 1},
		{"2147483647", true, INT_MAX},
		{"-2147483648", true, INT_MIN},
		{"", false, untouched},
		{"   ", false, untouched},
		{"abc", false, untouched},
		{"+", false, untouched},
		{"- 5", false, untouched},
		{".5", false, untouched},
		{")", false, untouched},
		{"2147483648", false, untouched},
		{"-2147483649", false, untouched},
		{"99999999999999999999999999999", false, untouched},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(testing::PrintToString(c.text));
		int result = untouched;
		EXPECT_EQ(QuorbelParser::strictIntegerReading(c.text, result), c.ok);
		EXPECT_EQ(result, c.value);
	}
}

// The fraction is dropped toward zero and the result held within int, because converting an
// out-of-range double or a NaN directly is undefined in C++. The cases sit close to both limits:
// -2147483648.99 still truncates to INT_MIN.
TEST(SaturatingInt, Cases) {
	const double inf = std::numeric_limits<double>::infinity();
	struct Case {
		double in;
		int out;
	};
	const std::vector<Case> cases = {
		{0.0, 0},
		{-0.0, 0},
		{2.9, 2},
		{-2.9, -2},
		{1e-300, 0},
		{2147483646.99, 2147483646},
		{2147483647.0, INT_MAX},
		{2147483647.5, INT_MAX},
		{2147483648.0, INT_MAX},
		{-2147483647.99, -2147483647},
		{-2147483648.0, INT_MIN},
		{-2147483648.99, INT_MIN},
		{-2147483649.0, INT_MIN},
		{1e40, INT_MAX},
		{-1e40, INT_MIN},
		{DBL_MAX, INT_MAX},
		{-DBL_MAX, INT_MIN},
		{inf, INT_MAX},
		{-inf, INT_MIN},
		{std::nan(""), 0},
		{-std::nan(""), 0},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(testing::PrintToString(c.in));
		EXPECT_EQ(QuorbelParser::saturatingInt(c.in), c.out);
	}
}

// Magnitudes beyond FLT_MAX, infinities included, stop at FLT_MAX with their sign, while 1e-50,
// too small even for a denormal float, becomes 0.
TEST(SaturatingFloat, Cases) {
	const double inf = std::numeric_limits<double>::infinity();
	struct Case {
		double in;
		float out;
	};
	const std::vector<Case> cases = {
		{0.25, 0.25f},
		{-1.5, -1.5f},
		{0.01, 0.01f},
		{static_cast<double>(FLT_MAX), FLT_MAX},
		{-static_cast<double>(FLT_MAX), -FLT_MAX},
		{1e39, FLT_MAX},
		{-1e39, -FLT_MAX},
		{DBL_MAX, FLT_MAX},
		{-DBL_MAX, -FLT_MAX},
		{inf, FLT_MAX},
		{-inf, -FLT_MAX},
		{1e-50, 0.f},
		{std::nan(""), 0.f},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(testing::PrintToString(c.in));
		// NaN never equals itself, so the NaN case passes only if a real 0 comes back.
		EXPECT_EQ(QuorbelParser::saturatingFloat(c.in), c.out);
	}
}

} // namespace
