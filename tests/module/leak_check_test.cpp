// The sanitizer stage keeps Csound's opcode libraries loaded so that their
// globals stay reachable; a module the host forgets to delete must still be
// reported, with a stack that names it.
#include <gtest/gtest.h>

#include "run_tool.hpp"
#include "staged_plugin.hpp"

#include <QuorbelRackModule.hpp>

#include <unistd.h>

#include <climits>

namespace {

std::string thisProgram() {
	char path[PATH_MAX];
	const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
	return n > 0 ? std::string(path, (size_t)n) : std::string();
}

} // namespace

// Run only as the child of the test below: it plays a module for a while,
// then leaves it, and the plug-in that made it, undeleted at exit.
TEST(LeakChecker, DISABLED_LeavesAModuleBehind) {
	auto* staged = new qtest::StagedPlugin("Leaky", qtest::csd("rslider channel(\"k\")\n",
		"sr = 44100\nksmps = 32\nnchnls = 1\n0dbfs = 1\ninstr 1\nendin\n", "i 1 0 z"));
	ASSERT_TRUE(staged->load());
	std::unique_ptr<QuorbelRackModule> module = staged->createModule();
	ASSERT_NE(module, nullptr);
	qtest::processSamples(*module, 256);
	module.release();
}

TEST(LeakChecker, ReportsAModuleTheHostNeverDeleted) {
#if !defined(__SANITIZE_ADDRESS__)
	GTEST_SKIP() << "only the sanitizer build checks for leaks";
#else
	const std::string scratch = qtest::makeTempDir("quorbel-leak");
	// The child inherits this process's sanitizer options and suppressions,
	// so it fails exactly as a test of the stage would.
	const qtest::ToolResult r = qtest::runTool(thisProgram(),
		{"--gtest_filter=LeakChecker.DISABLED_LeavesAModuleBehind", "--gtest_also_run_disabled_tests"}, scratch);
	qtest::removeTree(scratch);
	EXPECT_NE(r.exitCode, 0) << r.out << r.err;
	EXPECT_NE(r.err.find("LeakSanitizer: detected memory leaks"), std::string::npos) << r.err;
	EXPECT_NE(r.err.find("QuorbelRackModule"), std::string::npos) << "the report names the leaked module:\n" << r.err;
	EXPECT_NE(r.out.find("[       OK ] LeakChecker.DISABLED_LeavesAModuleBehind"), std::string::npos)
		<< "the child made its module before exiting:\n" << r.out;
#endif
}
