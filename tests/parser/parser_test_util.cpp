/*
 * Supports the parser tests with colour conversion, ready-made control records and a private
 * directory for each file test. A test's text goes through writeFile into that directory, and read
 * hands the resulting path to the parser. SetUp must have made the directory before either is
 * called, and TearDown removes it with everything written there.
 */
#include "parser_test_util.hpp"

#include <atomic>
#include <cctype>
#include <cmath>
#include <fstream>

#include <unistd.h>

namespace quorbel_test {

Bytes bytesOf(const NVGcolor& c) {
	// Rounds, since a byte divided by 255 and multiplied back can land just below the whole
	// number, and a plain cast would lose one.
	auto b = [](float f) { return static_cast<int>(std::lround(f * 255.f)); };
	return {b(c.r), b(c.g), b(c.b), b(c.a)};
}

std::vector<QuorbelControl> controlsOfTypes(const std::vector<std::string>& types) {
	std::vector<QuorbelControl> controls;
	for (const std::string& t : types) {
		QuorbelControl c(t);
		// The constructor leaves type empty, so without this line code that sorts by type would
		// see no keyword.
		c.type = t;
		controls.push_back(c);
	}
	return controls;
}

namespace {

// The process id separates parallel runs, the counter separates calls within one process.
std::string uniqueDirName() {
	static std::atomic<int> counter{0};
	const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
	std::string name = "quorbel-parser-" + std::to_string(getpid()) + "-" + std::to_string(counter++);
	if (info) {
		// Parameterised test names hold "/", which would make nested paths.
		for (char ch : std::string(info->test_suite_name()) + "-" + info->name())
			name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
	}
	return name;
}

} // namespace

void FileTest::SetUp() {
	dir = std::filesystem::temp_directory_path() / uniqueDirName();
	std::filesystem::remove_all(dir);
	ASSERT_TRUE(std::filesystem::create_directory(dir)) << dir;
}

void FileTest::TearDown() {
	std::error_code ec;
	std::filesystem::remove_all(dir, ec);
}

std::string FileTest::writeFile(const std::string& name, const std::string& content) {
	const std::filesystem::path p = dir / name;
	std::ofstream out(p, std::ios::out | std::ios::binary | std::ios::trunc);
	out.write(content.data(), static_cast<std::streamsize>(content.size()));
	// Closing flushes, so the check below also sees late write errors.
	out.close();
	EXPECT_TRUE(out) << "could not write " << p;
	return p.string();
}

std::vector<QuorbelControl> FileTest::read(const std::string& content, const std::string& name) {
	return QuorbelParser::getQuorbelControlVector(writeFile(name, content));
}

QuorbelControl FileTest::readOne(const std::string& line) {
	std::vector<QuorbelControl> controls = read(line + "\n");
	EXPECT_EQ(controls.size(), 1u) << "line: " << line;
	if (controls.empty())
		return QuorbelControl("");
	return controls[0];
}

} // namespace quorbel_test

void PrintTo(const NVGcolor& c, std::ostream* os) {
	const quorbel_test::Bytes b = quorbel_test::bytesOf(c);
	*os << "rgba(" << b[0] << ", " << b[1] << ", " << b[2] << ", " << b[3] << ")";
}
