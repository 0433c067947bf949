/*
 * Checks PNG writing and reading and the conversion from premultiplied to straight alpha. The
 * PngTest cases work in a temporary directory: pixels go out through writePng and back through
 * readPng, and a failed write must name the file and leave no partial one behind. The conversion
 * is tested on bare byte vectors, and the last case joins the parts by drawing on a canvas, saving
 * it and reading the file back.
 */
#include "gfx/png_image.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "gfx/offscreen.hpp"

#include <sys/resource.h>

namespace {

namespace fs = std::filesystem;
using quorbel::gfx::OffscreenCanvas;
using quorbel::gfx::readPng;
using quorbel::gfx::RgbaImage;
using quorbel::gfx::unpremultiply;
using quorbel::gfx::writePng;

// Each test gets a directory of its own, removed afterwards; ctest may run
// tests of this binary in parallel.
class PngTest : public ::testing::Test {
protected:
	void SetUp() override {
		// mkdtemp overwrites the six X characters in place, so it needs a writable,
		// null-terminated buffer.
		std::string pattern = (fs::temp_directory_path() / "gfx-png-XXXXXX").string();
		ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
		dir = pattern;
	}
	void TearDown() override {
		// The error_code overload keeps a failed removal from throwing out of TearDown.
		std::error_code ec;
		fs::remove_all(dir, ec);
	}
	std::string path(const std::string& name) const {
		return (dir / name).string();
	}

	fs::path dir;
};

// Byte i is (i * 37 + i / 7) modulo 256, so i = 8 gives 296 + 1 = 297, stored as 41. Neighbouring
// bytes differ, which makes swapped channels or shifted rows show up.
std::vector<uint8_t> patternPixels(int w, int h) {
	std::vector<uint8_t> px(static_cast<size_t>(w) * h * 4);
	for (size_t i = 0; i < px.size(); ++i)
		px[i] = static_cast<uint8_t>((i * 37 + i / 7) & 0xFF);
	// The extremes of alpha, in the first and the last pixel.
	px[3] = 0;
	// For a 1x1 image the last byte is the alpha just set to 0, so it is left alone.
	if (px.size() > 4)
		px.back() = 255;
	return px;
}

TEST_F(PngTest, RoundTripKeepsEveryByte) {
	const struct { int w, h; } sizes[] = {{1, 1}, {7, 5}, {64, 3}};
	for (const auto& s : sizes) {
		SCOPED_TRACE(std::to_string(s.w) + "x" + std::to_string(s.h));
		const std::vector<uint8_t> px = patternPixels(s.w, s.h);
		const std::string file = path("round.png");
		std::string error;
		ASSERT_TRUE(writePng(file, s.w, s.h, px, &error)) << error;

		RgbaImage back;
		ASSERT_TRUE(readPng(file, &back, &error)) << error;
		EXPECT_EQ(back.width, s.w);
		EXPECT_EQ(back.height, s.h);
		EXPECT_EQ(back.pixels, px);
	}
}

TEST_F(PngTest, WriteRejectsBadInputAndLeavesNoFile) {
	const std::vector<uint8_t> four(4 * 4 * 4, 200);
	const struct {
		const char* name;
		std::string file;
		int w, h;
		// Length of the buffer handed in, kept apart from w and h so that the last two cases can
		// disagree with them: 4x4 needs 64 bytes and gets 63, 2x2 needs 16 and gets 64.
		size_t bytes;
		const char* reason;
	} cases[] = {
		{"missing directory", path("no/such/dir/out.png"), 4, 4, four.size(), "No such file"},
		{"width 0", path("w0.png"), 0, 4, 0, "size 0x4"},
		{"height 0", path("h0.png"), 4, 0, 0, "size 4x0"},
		{"width 16385", path("wide.png"), 16385, 1, 16385 * 4, "size 16385x1"},
		{"negative height", path("neg.png"), 4, -2, 0, "size 4x-2"},
		{"buffer too short", path("short.png"), 4, 4, four.size() - 1, "63 bytes"},
		{"buffer too long", path("long.png"), 2, 2, four.size(), "64 bytes"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.name);
		const std::vector<uint8_t> px(c.bytes, 7);
		std::string error;
		EXPECT_FALSE(writePng(c.file, c.w, c.h, px, &error));
		EXPECT_NE(error.find(c.file), std::string::npos) << error;
		EXPECT_NE(error.find(c.reason), std::string::npos) << error;
		EXPECT_FALSE(fs::exists(c.file));
	}

	// A directory in the way is refused, and not removed as a partial file.
	std::string error;
	EXPECT_FALSE(writePng(dir.string(), 4, 4, four, &error));
	EXPECT_NE(error.find("Is a directory"), std::string::npos) << error;
	EXPECT_TRUE(fs::is_directory(dir));
}

// A file size limit makes the write fail half way, the way a full disk would.
class FileSizeLimit {
public:
	explicit FileSizeLimit(rlim_t bytes) {
		getrlimit(RLIMIT_FSIZE, &saved_);
		previousHandler_ = std::signal(SIGXFSZ, SIG_IGN); // get EFBIG instead of dying
		rlimit limited = saved_;
		// Lowering just the soft limit leaves the hard one in place, so the destructor may raise
		// it again without special rights.
		limited.rlim_cur = bytes;
		ok_ = setrlimit(RLIMIT_FSIZE, &limited) == 0;
	}
	// The limit applies to the whole process, gtest's own output files included, so an instance
	// should live just around the write under test.
	~FileSizeLimit() {
		setrlimit(RLIMIT_FSIZE, &saved_);
		std::signal(SIGXFSZ, previousHandler_);
	}
	bool ok() const {
		return ok_;
	}

private:
	rlimit saved_{};
	void (*previousHandler_)(int) = SIG_DFL;
	bool ok_ = false;
};

TEST_F(PngTest, WriteFailingHalfWayReportsAndRemovesThePartialFile) {
	// Pixels that do not compress, so the file would be far over the limit.
	std::vector<uint8_t> px(128 * 128 * 4);
	uint32_t x = 12345;
	for (auto& b : px) {
		// Unsigned arithmetic wraps modulo 2^32 here, and the top byte is taken because the low
		// bits of such a generator repeat quickly. The buffer holds 65536 of these bytes, against
		// a limit of 2000.
		x = x * 1103515245u + 12345u;
		b = static_cast<uint8_t>(x >> 24);
	}
	const std::string file = path("partial.png");
	std::string error;
	bool written;
	{
		FileSizeLimit limit(2000);
		ASSERT_TRUE(limit.ok());
		// The result is kept and checked after the block, once the destructor has lifted the
		// limit.
		written = writePng(file, 128, 128, px, &error);
	}
	EXPECT_FALSE(written);
	EXPECT_NE(error.find(file), std::string::npos) << error;
	EXPECT_FALSE(fs::exists(file));
	// Without the limit the same data is fine.
	EXPECT_TRUE(writePng(file, 128, 128, px, &error)) << error;
}

TEST_F(PngTest, ReadRejectsWhatIsNotAPng) {
	{ std::ofstream(path("text.png")) << "this is not a picture\n"; }
	{
		// A real PNG cut short after its header.
		ASSERT_TRUE(writePng(path("whole.png"), 16, 16, patternPixels(16, 16), nullptr));
		std::ifstream in(path("whole.png"), std::ios::binary);
		std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
		ASSERT_GT(bytes.size(), 60u);
		// The signature and the IHDR chunk take 33 bytes, so a 60 byte cut keeps a valid header
		// and loses image data.
		std::ofstream(path("cut.png"), std::ios::binary) << bytes.substr(0, 60);
	}
	for (const std::string& file : {path("absent.png"), path("text.png"), path("cut.png"), dir.string()}) {
		SCOPED_TRACE(file);
		RgbaImage image;
		std::string error;
		EXPECT_FALSE(readPng(file, &image, &error));
		EXPECT_NE(error.find("'" + file + "'"), std::string::npos) << error;
		EXPECT_TRUE(image.pixels.empty());
	}
}

TEST(Unpremultiply, ConvertsEachPixelToStraightAlpha) {
	// A colour becomes c * 255 / alpha, rounded to nearest and limited to 255: 64 at alpha 128
	// gives 127.5, so 128.
	const struct {
		std::vector<uint8_t> in, out;
	} cases[] = {
		{{0, 0, 0, 0}, {0, 0, 0, 0}}, {{255, 128, 0, 255}, {255, 128, 0, 255}},           // opaque is unchanged
		{{64, 32, 0, 128}, {128, 64, 0, 128}}, {{100, 50, 25, 128}, {199, 100, 50, 128}}, // 100*255/128 = 199.2
		{{1, 0, 0, 2}, {128, 0, 0, 2}},                                                   // 127.5 rounds up
		{{1, 1, 1, 1}, {255, 255, 255, 1}}, {{10, 0, 0, 5}, {255, 0, 0, 5}}, // above alpha: clamped, not wrapped
		{{50, 60, 70, 0}, {0, 0, 0, 0}},                                     // no coverage, no colour
		{{0, 0, 0, 0, 128, 64, 32, 128}, {0, 0, 0, 0, 255, 128, 64, 128}},   // per pixel
	};
	for (const auto& c : cases) {
		std::vector<uint8_t> px = c.in;
		EXPECT_TRUE(unpremultiply(px));
		EXPECT_EQ(px, c.out) << "input " << testing::PrintToString(c.in);
	}
}

TEST(Unpremultiply, RefusesPartialPixels) {
	std::vector<uint8_t> px{10, 20, 30, 40, 50};
	EXPECT_FALSE(unpremultiply(px));
	// The one complete pixel must stay untouched too; converted, its 10 at alpha 40 would have
	// become 64.
	EXPECT_EQ(px, (std::vector<uint8_t>{10, 20, 30, 40, 50}));
}

TEST_F(PngTest, SemiTransparentFillIsSavedAsItsStraightColour) {
	std::string error;
	auto canvas = OffscreenCanvas::create(8, 8, &error);
	ASSERT_NE(canvas, nullptr) << error;
	ASSERT_TRUE(canvas->beginFrame(1.0f, &error)) << error;
	NVGcontext* vg = canvas->vg();
	nvgBeginPath(vg);
	nvgRect(vg, 0, 0, 4, 8);
	nvgFillColor(vg, nvgRGBA(200, 100, 50, 128));
	nvgFill(vg);
	ASSERT_TRUE(canvas->endFrame(&error)) << error;

	// In the framebuffer the colour is premultiplied...
	const std::vector<uint8_t> raw = canvas->readPixels(&error);
	ASSERT_EQ(raw.size(), 8u * 8u * 4u) << error;
	EXPECT_NEAR(raw[0], 200 * 128 / 255, 1);
	EXPECT_NEAR(raw[1], 100 * 128 / 255, 1);
	EXPECT_NEAR(raw[2], 50 * 128 / 255, 1);
	EXPECT_NEAR(raw[3], 128, 1);

	// ...and in the PNG it is the colour that was asked for.
	const std::string file = path("panel.png");
	ASSERT_TRUE(canvas->savePng(file, &error)) << error;
	RgbaImage image;
	ASSERT_TRUE(readPng(file, &image, &error)) << error;
	ASSERT_EQ(image.width, 8);
	ASSERT_EQ(image.height, 8);
	const struct {
		int x, y;
		int r, g, b, a;
	} points[] = {{0, 0, 200, 100, 50, 128}, {3, 7, 200, 100, 50, 128}, {5, 3, 0, 0, 0, 0}};
	for (const auto& p : points) {
		SCOPED_TRACE(testing::Message() << "at " << p.x << "," << p.y);
		const uint8_t* px = &image.pixels[(static_cast<size_t>(p.y) * 8 + p.x) * 4];
		// Rounding happens twice, and at alpha 128 one step in the stored value moves the result
		// by about 2: 25 gives 50, 26 gives 52.
		EXPECT_NEAR(px[0], p.r, 2);
		EXPECT_NEAR(px[1], p.g, 2);
		EXPECT_NEAR(px[2], p.b, 2);
		EXPECT_NEAR(px[3], p.a, 1);
	}
}

} // namespace
