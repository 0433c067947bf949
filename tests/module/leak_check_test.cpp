// The sanitizer stage keeps Csound's opcode libraries loaded so that their
// globals stay reachable; a module the host forgets to delete must still be
// reported, with a stack that names it.
#include <gtest/gtest.h>

#include "run_tool.hpp"
#include "staged_plugin.hpp"

#include <QuorbelRackModule.hpp>

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

std::string thisProgram() {
	char path[PATH_MAX];
	const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
	return n > 0 ? std::string(path, (size_t)n) : std::string();
}

// This program again, running only the named test, with the sanitizer
// options and suppressions this process has.
qtest::ToolResult runChild(const std::string& test) {
	const std::string scratch = qtest::makeTempDir("quorbel-leak");
	const qtest::ToolResult r =
		qtest::runTool(thisProgram(), {"--gtest_filter=LeakChecker." + test, "--gtest_also_run_disabled_tests"}, scratch);
	qtest::removeTree(scratch);
	return r;
}

// Where the child below says its thread-local block is, or 0.
uintptr_t blockAddress(const qtest::ToolResult& r) {
	const std::string mark = "thread-local block at ";
	const size_t at = r.out.find(mark);
	return at == std::string::npos ? 0 : (uintptr_t)std::strtoull(r.out.c_str() + at + mark.size(), nullptr, 16);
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
	// The child inherits this process's sanitizer options and suppressions,
	// so it fails exactly as a test of the stage would.
	const qtest::ToolResult r = runChild("DISABLED_LeavesAModuleBehind");
	EXPECT_NE(r.exitCode, 0) << r.out << r.err;
	EXPECT_NE(r.err.find("LeakSanitizer: detected memory leaks"), std::string::npos) << r.err;
	EXPECT_NE(r.err.find("QuorbelRackModule"), std::string::npos) << "the report names the leaked module:\n" << r.err;
	EXPECT_NE(r.out.find("[       OK ] LeakChecker.DISABLED_LeavesAModuleBehind"), std::string::npos)
		<< "the child made its module before exiting:\n" << r.out;
#endif
}

// Run only as the child of the test below: the thread-local block of a
// library it loads starts 16 bytes into a page and holds the only pointer to
// a heap block when the program exits.
TEST(LeakChecker, DISABLED_ExitsWithATlsBlockAtAPageStart) {
	void* library = dlopen(QUORBEL_TLS_LIBRARY, RTLD_NOW);
	ASSERT_NE(library, nullptr) << dlerror();
	auto slots = reinterpret_cast<void** (*)()>(dlsym(library, "quorbelTlsSlots"));
	ASSERT_NE(slots, nullptr);
	// Fresh chunks of the block's size come at a fixed step: take them until
	// the next one starts 16 bytes into a page. Kept, so none of them leaks.
	static void* taken[1 << 16];
	uintptr_t last = (uintptr_t)(taken[0] = std::malloc(16));
	for (size_t i = 1; i < sizeof taken / sizeof taken[0]; i++) {
		const uintptr_t next = (uintptr_t)(taken[i] = std::malloc(16));
		const uintptr_t step = next - last;
		last = next;
		if ((last + step) % 4096 == 16)
			break;
	}
	// glibc allocates this thread's block now, with malloc(16).
	void** block = slots();
	block[0] = std::malloc(100);
	std::printf("thread-local block at %p\n", (void*)block);
}

// The leak checker scans a library's thread-local blocks, and the sanitizer
// runtime guesses where one is: a block 16 bytes into a page it takes for an
// old glibc's, with a header of its range just before it. There the heap
// allocator keeps its own header instead, so the guessed range starts at a
// small address and the checker's tracer dies at exit ("Tracer caught signal
// 11 ... LeakSanitizer has encountered a fatal error"), failing a program
// that leaks nothing. The test environment turns the guess off
// (tests/CMakeLists.txt); the block must still count as reachable, with the
// pointer it holds.
TEST(LeakChecker, ScansATlsBlockThatStartsAPage) {
#if !defined(__SANITIZE_ADDRESS__)
	GTEST_SKIP() << "only the sanitizer build checks for leaks";
#else
	const qtest::ToolResult r = runChild("DISABLED_ExitsWithATlsBlockAtAPageStart");
	const uintptr_t block = blockAddress(r);
	ASSERT_NE(block, 0u) << r.out << r.err;
	if (block % 4096 != 16)
		GTEST_SKIP() << "the heap put the block at " << std::hex << block << ", not 16 bytes into a page";
	EXPECT_EQ(r.exitCode, 0) << r.err;
	EXPECT_EQ(r.err.find("LeakSanitizer"), std::string::npos) << r.err;

	// With the guess on, the same child fails as the sanitizer stage did: the
	// run above passed because of the setting, not by luck.
	const char* options = std::getenv("LSAN_OPTIONS");
	const bool hadOptions = options != nullptr;
	const std::string saved = hadOptions ? options : "";
	setenv("LSAN_OPTIONS", (saved + ":intercept_tls_get_addr=1").c_str(), 1);
	const qtest::ToolResult guessed = runChild("DISABLED_ExitsWithATlsBlockAtAPageStart");
	if (hadOptions)
		setenv("LSAN_OPTIONS", saved.c_str(), 1);
	else
		unsetenv("LSAN_OPTIONS");
	ASSERT_EQ(blockAddress(guessed) % 4096, 16u) << guessed.out;
	EXPECT_NE(guessed.err.find("LeakSanitizer has encountered a fatal error"), std::string::npos)
		<< "this sanitizer runtime no longer misreads the block; intercept_tls_get_addr=0 can go:\n" << guessed.err;
#endif
}
