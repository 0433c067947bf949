// The same example through this build's quorbel and through the other Rack's
// (QUORBEL_OTHER_TOOL, given when both trees are built, as the test script
// does): the sound and the lights are the same to the byte, and the panel is
// the same picture, except that Rack 2 draws the lights last, over the
// widgets, where their glow may brighten a neighbour a little.
#include <QuorbelParser.hpp>
#include <gtest/gtest.h>

#include "gfx/png_image.hpp"
#include "run_tool.hpp"
#include "staged_plugin.hpp"

#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

// The glow's reach around a lamp, in lamp widths from its centre, and the
// most it adds to what lies under it: 7 % of a full colour.
const float kGlowReach = 2.f;
const int kGlowLevels = 18;

bool underAGlow(const std::vector<QuorbelControl>& controls, int x, int y) {
	for (const QuorbelControl& c : controls) {
		if (!c.isLight)
			continue;
		const float w = (float)c.bounds[2], cx = (float)c.bounds[0] + w / 2, cy = (float)c.bounds[1] + w / 2;
		if (std::abs(x + 0.5f - cx) <= kGlowReach * w && std::abs(y + 0.5f - cy) <= kGlowReach * w)
			return true;
	}
	return false;
}

// What a file holds for comparing: a WAV file's samples, from its data
// chunk on (its header has a time stamp), or the whole of any other.
std::string comparable(const std::string& path) {
	const std::string bytes = qtest::readFile(path);
	if (path.size() < 4 || path.compare(path.size() - 4, 4, ".wav") != 0)
		return bytes;
	const std::string::size_type data = bytes.find("data");
	return data == std::string::npos ? std::string() : bytes.substr(data);
}

class Flavours : public ::testing::TestWithParam<const char*> {
protected:
	void SetUp() override {
		if (std::string(QUORBEL_OTHER_TOOL).empty())
			GTEST_SKIP() << "no other Rack's quorbel (configure with -DQUORBEL_OTHER_TOOL=...)";
		dir = qtest::makeTempDir("quorbel-flavours");
		setenv("XDG_CACHE_HOME", (dir + "/cache").c_str(), 1);
	}
	void TearDown() override {
		if (!dir.empty())
			qtest::removeTree(dir);
	}
	// Runs one example for a second through a tool; the files it wrote.
	std::string runThrough(const std::string& tool, const std::string& who, const std::string& instrument) {
		const std::string prefix = dir + "/" + who;
		qtest::ToolResult r = qtest::runTool(tool,
			{"run", instrument, "--seconds", "1", "--out", prefix + ".wav", "--lights", prefix + ".csv", "--panel",
				prefix + ".png", "--quiet"},
			dir);
		EXPECT_EQ(r.exitCode, 0) << who << ": " << r.err;
		return prefix;
	}
	std::string dir;
};

TEST_P(Flavours, ExamplePlaysAndDrawsAsInTheOtherRack) {
	const std::string name = GetParam();
	const std::string instrument = std::string(QUORBEL_EXAMPLES) + "/" + name + "/" + name + ".csd";
	const std::string mine = runThrough(QUORBEL_TOOL, "mine", instrument);
	const std::string other = runThrough(QUORBEL_OTHER_TOOL, "other", instrument);
	for (const char* ext : {".wav", ".csv"}) {
		const std::string a = comparable(mine + ext), b = comparable(other + ext);
		EXPECT_FALSE(a.empty()) << ext;
		EXPECT_TRUE(a == b) << ext << " differs";
	}

	quorbel::gfx::RgbaImage a, b;
	std::string error;
	ASSERT_TRUE(quorbel::gfx::readPng(mine + ".png", &a, &error)) << error;
	ASSERT_TRUE(quorbel::gfx::readPng(other + ".png", &b, &error)) << error;
	ASSERT_EQ(a.width, b.width);
	ASSERT_EQ(a.height, b.height);
	const std::vector<QuorbelControl> controls = QuorbelParser::getQuorbelControlVector(instrument);
	int reported = 0;
	for (int y = 0; y < a.height; y++) {
		for (int x = 0; x < a.width; x++) {
			const size_t at = ((size_t)y * a.width + x) * 4;
			int most = 0;
			for (int k = 0; k < 4; k++)
				most = std::max(most, std::abs(a.pixels[at + k] - b.pixels[at + k]));
			const bool fine = most == 0 || (most <= kGlowLevels && underAGlow(controls, x, y));
			if (!fine && reported++ < 5)
				ADD_FAILURE() << "pixel (" << x << ", " << y << ") differs by " << most;
		}
	}
}

INSTANTIATE_TEST_SUITE_P(Examples, Flavours, ::testing::Values("Voice", "Echo", "Poly"));

} // namespace
