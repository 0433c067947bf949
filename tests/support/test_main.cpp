// Test entry: Csound starts as the tools start it (no signal or exit
// handlers of its own), and keeps its chatter out of the test log unless asked.
#include "common/csound_setup.hpp"

#include <csound/csound.h>
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace {
void quietCsound(CSOUND*, int, const char* format, va_list args) {
	static const bool verbose = std::getenv("QUORBEL_TEST_VERBOSE") != nullptr;
	if (verbose)
		std::vfprintf(stderr, format, args);
}
} // namespace

int main(int argc, char** argv) {
	quorbel::initialiseCsound();
	csoundSetDefaultMessageCallback(quietCsound);
	::testing::InitGoogleTest(&argc, argv);
	return RUN_ALL_TESTS();
}
