// Test entry: Csound is told not to install its own signal and exit
// handlers, and to keep its chatter out of the test log unless asked.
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
	csoundInitialize(CSOUNDINIT_NO_SIGNAL_HANDLER | CSOUNDINIT_NO_ATEXIT);
	csoundSetDefaultMessageCallback(quietCsound);
	::testing::InitGoogleTest(&argc, argv);
	return RUN_ALL_TESTS();
}
