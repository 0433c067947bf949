#pragma once

#include "QuorbelControl.hpp"
#include "QuorbelParser.hpp"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

namespace quorbel_test {

// Colours are compared as the four bytes given to nvgRGBA: a float compare
// would hide which component is off.
using Bytes = std::array<int, 4>;
Bytes bytesOf(const NVGcolor& c);

// Controls built as the reader builds them: the defaults of each keyword,
// then the keyword as its type.
std::vector<QuorbelControl> controlsOfTypes(const std::vector<std::string>& types);

// Every test that touches files gets a directory of its own, removed after
// the test, so tests can run in parallel (ctest -j) without sharing fixtures.
class FileTest : public ::testing::Test {
protected:
	void SetUp() override;
	void TearDown() override;

	// Writes the bytes verbatim (binary mode: no line-end translation).
	std::string writeFile(const std::string& name, const std::string& content);
	// Writes an instrument file and reads its description section.
	std::vector<QuorbelControl> read(const std::string& content, const std::string& name = "instrument.csd");
	// As read(), for one control line that must be accepted.
	QuorbelControl readOne(const std::string& line);

	std::filesystem::path dir;
};

} // namespace quorbel_test

// Lets gtest print a colour in failure messages.
void PrintTo(const NVGcolor& c, std::ostream* os);
