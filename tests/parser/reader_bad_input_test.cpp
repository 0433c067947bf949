// Files and lines the reader must survive without a crash, a hang or a
// message it was not asked for.

#include "parser_test_util.hpp"

#include <cfloat>
#include <climits>
#include <random>
#include <string>
#include <vector>

namespace {

using quorbel_test::Bytes;
using quorbel_test::bytesOf;
using quorbel_test::FileTest;

// A string literal with its embedded NUL bytes.
template <std::size_t N>
std::string bytes(const char (&literal)[N]) {
	// Passing the length keeps what follows an embedded NUL, where the plain constructor would
	// stop. The minus one drops the terminator the compiler adds.
	return std::string(literal, N - 1);
}

class ReaderBadInput : public FileTest {
protected:
	// Reads the path with stdout captured; nothing but malformed sizes may print.
	std::vector<QuorbelControl> readQuietly(const std::string& path) {
		testing::internal::CaptureStdout();
		std::vector<QuorbelControl> controls = QuorbelParser::getQuorbelControlVector(path);
		EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << path;
		return controls;
	}
};

// Covers a missing file, a missing parent directory, a directory in place of a file, and an empty
// path. On POSIX systems a directory can be opened for reading and fails only at the first read,
// so it is a case of its own.
TEST_F(ReaderBadInput, UnreadablePathsGiveNoControls) {
	EXPECT_TRUE(readQuietly((dir / "missing.csd").string()).empty());
	EXPECT_TRUE(readQuietly((dir / "no-such-dir" / "x.csd").string()).empty());
	EXPECT_TRUE(readQuietly(dir.string()).empty());
	EXPECT_TRUE(readQuietly("").empty());
}

TEST_F(ReaderBadInput, FilesWithoutControlLines) {
	// In the third text the control line follows the closing tag, so it must not be read although
	// it is well formed.
	const std::vector<std::string> contents = {
		"",
		"\n\n\n",
		"<Cabbage>\n</Cabbage>\nrslider bounds(1, 2, 3, 4)\n",
		"; only a comment\n",
		"<CsoundSynthesizer>\n<CsOptions>\n-n -d\n</CsOptions>\n",
		std::string(1000, ' '),
	};
	for (const std::string& content : contents) {
		SCOPED_TRACE(testing::PrintToString(content.substr(0, 40)));
		EXPECT_TRUE(readQuietly(writeFile("empty.csd", content)).empty());
	}
}

TEST_F(ReaderBadInput, NulAndHighBytesInsideLines) {
	const std::string content =
		bytes("rslider channel(\"a\0b\"), bounds(1, 2, 3, 4)\n") +
		bytes("rsl\0ider bounds(5, 6, 7, 8)\n") +
		bytes("\0label bounds(9, 9, 9, 9)\n") +
		"\xff\xfe\x80 garbage \x01\x02\x7f\n" +
		"label text(\"caf\xc3\xa9\", \"\xff\")\n";
	// Five lines give three controls: the second and fourth hold no accepted word.
	const auto controls = readQuietly(writeFile("binary.csd", content));
	ASSERT_EQ(controls.size(), 3u);

	EXPECT_EQ(controls[0].channel, bytes("a\0b"));
	EXPECT_EQ(controls[0].bounds, (std::vector<int>{1, 2, 3, 4}));
	// "rsl\0ider" holds no accepted word; "\0label" does, but is no exact keyword.
	EXPECT_EQ(controls[1].type, bytes("\0label"));
	EXPECT_EQ(controls[1].bounds, (std::vector<int>{9, 9, 9, 9}));
	// An exact "label" would start with one empty item. This type differs by its NUL, so it gets
	// the common defaults, which have none.
	EXPECT_TRUE(controls[1].textItems.empty());
	// A list is added after the default items, so the label's empty one comes first.
	EXPECT_EQ(controls[2].textItems, (std::vector<std::string>{"", "caf\xc3\xa9", "\xff"}));
}

TEST_F(ReaderBadInput, RandomBytesKeepTheRecordsWellFormed) {
	// Random bytes with the characters the grammar cares about made common.
	std::mt19937 random(12345);
	const std::string alphabet = bytes("slider(),\" ;</\n\r\t0123456789.-e\0\xff");
	// A valid first line guarantees at least one record with known bounds. Its line end keeps the
	// random bytes out of it.
	std::string content = "rslider bounds(1, 2, 3, 4)\n";
	for (int i = 0; i < 200000; i++) {
		const unsigned r = random();
		// The lowest bit of r picks the source, so about half the characters come from the
		// alphabet. The other half are arbitrary bytes taken from higher bits. The fixed seed
		// gives the same sequence in each run, so a failure can be repeated.
		content += (r & 1) ? alphabet[(r >> 1) % alphabet.size()] : static_cast<char>(r >> 8);
	}
	// A random "size(" may print its message; that is allowed, just not shown.
	testing::internal::CaptureStdout();
	const auto controls = QuorbelParser::getQuorbelControlVector(writeFile("random.csd", content));
	testing::internal::GetCapturedStdout();
	ASSERT_FALSE(controls.empty());
	EXPECT_EQ(controls[0].bounds, (std::vector<int>{1, 2, 3, 4}));
	// Whatever the input, a record keeps four bounds and five range values, and its type is one
	// non-empty word without a closing tag.
	for (const QuorbelControl& c : controls) {
		ASSERT_EQ(c.bounds.size(), 4u);
		ASSERT_EQ(c.range.size(), 5u);
		ASSERT_FALSE(c.type.empty());
		ASSERT_EQ(c.type.find(' '), std::string::npos);
		ASSERT_EQ(c.type.find("</"), std::string::npos);
	}
}

TEST_F(ReaderBadInput, MegabyteLines) {
	const std::string big(1 << 20, 'a');
	std::string items;
	for (int i = 0; i < 100000; i++)
		items += "\"i\", ";
	// Each line strains a different place: a long string, a long list, a number too large, a
	// number too small, and a long stretch of text before an identifier.
	const std::string content =
		"rslider bounds(1, 2, 3, 4), caption(\"" + big + "\")\n" +
		"combobox text(" + items + "\"last\"), channel(\"many\")\n" +
		"rslider value(1" + std::string(1 << 20, '0') + ")\n" +
		"rslider value(0." + std::string(1 << 20, '0') + "1)\n" +
		"label " + big + " bounds(5, 6, 7, 8)\n";
	const auto controls = readQuietly(writeFile("big.csd", content));
	ASSERT_EQ(controls.size(), 5u);

	EXPECT_EQ(controls[0].caption, big);
	EXPECT_EQ(controls[0].bounds, (std::vector<int>{1, 2, 3, 4}));
	ASSERT_EQ(controls[1].textItems.size(), 100001u);
	EXPECT_EQ(controls[1].textItems.front(), "i");
	EXPECT_EQ(controls[1].textItems.back(), "last");
	// The combobox maximum follows the item count: 100000 times "i" plus "last".
	EXPECT_EQ(controls[1].range, (std::vector<float>{0.f, 100001.f, 0.f, 1.f, 1.f}));
	EXPECT_EQ(controls[1].channel, "many");
	// A one followed by 1048576 zeros stops at the largest finite float instead of becoming
	// infinite. The tiny fraction on the next line goes to 0.
	EXPECT_EQ(controls[2].value, FLT_MAX);
	EXPECT_EQ(controls[3].value, 0.f);
	EXPECT_EQ(controls[4].bounds, (std::vector<int>{5, 6, 7, 8}));
}

TEST_F(ReaderBadInput, MalformedSizeInAMegabyteLineStillPrintsOneLine) {
	const std::string path = writeFile("bigsize.csd", "form size(" + std::string(1 << 20, 'w') + ")\n");
	testing::internal::CaptureStdout();
	const auto controls = QuorbelParser::getQuorbelControlVector(path);
	const std::string out = testing::internal::GetCapturedStdout();
	ASSERT_EQ(controls.size(), 1u);
	EXPECT_EQ(controls[0].width, 0);
	// The first line end is also the last character, so there is at most one line. Empty output
	// would pass this check too, since both sides wrap to the same value; the two searches below
	// rule that out.
	EXPECT_EQ(out.find('\n'), out.size() - 1);
	EXPECT_NE(out.find(path + ":1:"), std::string::npos);
	EXPECT_NE(out.find("size(www"), std::string::npos);
}

TEST_F(ReaderBadInput, TenThousandControlLines) {
	std::string content = "<Cabbage>\n";
	// Bounds and channel both carry the line's index, so a lost, doubled or reordered record shows
	// at once.
	for (int i = 0; i < 10000; i++)
		content += "rslider bounds(" + std::to_string(i) + ", 0, 60, 60), channel(\"k" + std::to_string(i) + "\")\n";
	content += "</Cabbage>\n";
	const auto controls = readQuietly(writeFile("many.csd", content));
	ASSERT_EQ(controls.size(), 10000u);
	for (int i = 0; i < 10000; i++) {
		ASSERT_EQ(controls[i].bounds[0], i);
		ASSERT_EQ(controls[i].channel, "k" + std::to_string(i));
	}
}

TEST_F(ReaderBadInput, UnbalancedParentheses) {
	const auto controls = readQuietly(writeFile("parens.csd",
		"rslider bounds((1, 2), 3, 4)\n"
		"rslider channel(\"a\"(b)\n"
		"rslider bounds(1, 2, 3, 4))), range((0, 5\n"
		"rslider channel(open, bounds(1, 2, 3, 4)\n"
		"rslider ) ( channel)(x), bounds()\n"));
	ASSERT_EQ(controls.size(), 5u);
	// "(1" is no number.
	EXPECT_EQ(controls[0].bounds, (std::vector<int>{0, 2, 80, 80}));
	// The value ends at the first ")", and dropping the quotes from "a"(b leaves a(b.
	EXPECT_EQ(controls[1].channel, "a(b");
	EXPECT_EQ(controls[2].bounds, (std::vector<int>{1, 2, 3, 4}));
	// The piece "(0" reads as 0 and 5 is taken as it stands. The last three values are the
	// defaults.
	EXPECT_EQ(controls[2].range, (std::vector<float>{0.f, 5.f, 0.f, 1.f, 0.01f}));
	// Without ")" the channel runs on into the next identifier.
	EXPECT_EQ(controls[3].channel, "open, bounds(1, 2, 3, 4");
	// Identifiers are searched for in the whole line, so bounds is still found inside the text the
	// channel has swallowed.
	EXPECT_EQ(controls[3].bounds, (std::vector<int>{1, 2, 3, 4}));
	// ") (" and "channel)(" are no identifier at all.
	EXPECT_EQ(controls[4].channel, "rslider_");
	EXPECT_EQ(controls[4].bounds, (std::vector<int>{0, 0, 80, 80}));
}

TEST_F(ReaderBadInput, EmptyValues) {
	const QuorbelControl c = readOne(
		"rslider bounds(), range(), channel(), value(), corners(), colour(), text(), caption(), file(), size(3)");
	EXPECT_EQ(c.bounds, (std::vector<int>{0, 0, 80, 80}));
	EXPECT_EQ(c.range, (std::vector<float>{0.f, 1.f, 0.f, 1.f, 0.01f}));
	// An empty channel replaces the default "rslider_", while empty bounds and range above leave
	// their defaults alone.
	EXPECT_EQ(c.channel, "");
	EXPECT_EQ(c.value, 0.f);
	// The default is 3, but an empty value reads as 0.
	EXPECT_EQ(c.corners, 0);
	// An empty colour gives no component: the memory, fresh for this file.
	EXPECT_EQ(bytesOf(c.colour), (Bytes{255, 255, 255, 255}));
	EXPECT_EQ(c.caption, "");
	EXPECT_EQ(c.file, "");
	// "text()" has no quotes to drop, so the list starts after ")" and runs
	// to the next one: it picks up the caption's name.
	EXPECT_EQ(c.textItems, (std::vector<std::string>{"", "caption"}));
	// A size with one number sets both width and height.
	EXPECT_EQ(c.width, 3);
	EXPECT_EQ(c.height, 3);
}

TEST_F(ReaderBadInput, HugeAndNonFiniteNumbersEverywhere) {
	const QuorbelControl c = readOne(
		"rslider bounds(1e999, -1e999, nan, 1e40), range(1e999, -1e40, nan, inf, -inf), value(-1e40), "
		"corners(-1e999), colour(1e999, -1e999, nan, 1e20)");
	// Values beyond int stop at its limits, and nan reads as 0.
	EXPECT_EQ(c.bounds, (std::vector<int>{INT_MAX, INT_MIN, 0, INT_MAX}));
	EXPECT_EQ(c.range, (std::vector<float>{FLT_MAX, -FLT_MAX, 0.f, 0.f, 0.f}));
	EXPECT_EQ(c.value, -FLT_MAX);
	// Corners are read as an integer, which stops at the "e" and leaves -1.
	EXPECT_EQ(c.corners, -1);
	// Components are first limited to int and then taken modulo 256: INT_MAX is 0x7fffffff and
	// gives 255, INT_MIN is 0x80000000 and gives 0.
	EXPECT_EQ(bytesOf(c.colour), (Bytes{255, 0, 0, 255}));
}

} // namespace
