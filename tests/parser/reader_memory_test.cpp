// What reading a description costs in memory, held to its goal of about 4
// times the file's size: a child process whose address space is limited to
// what it holds already plus 5 times the file's size (the allocator keeps
// some room of its own) reads a description of typical lines (knobs,
// buttons, labels, combo boxes, about 100 bytes each) and must get every
// control. A reader whose records grew by doubling needed 10 times.
// bench_reader_memory gives the figures, short lines included.
#include "description_lines.hpp"
#include "parser_test_util.hpp"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <new>

namespace {

using quorbel_test::FileTest;

// Lines as instruments write them, `bytes` of them in all.
std::string typicalDescription(size_t bytes, long& controls) {
	std::string text = "<Quorbel>\nform size(400, 380)\n";
	controls = 1;
	for (long i = 0; text.size() < bytes; i++, controls++)
		text += qtest::typicalControlLine(i);
	return text + "</Quorbel>\n<CsoundSynthesizer>\n</CsoundSynthesizer>\n";
}

// The address space the process holds now, in bytes.
size_t addressSpace() {
	std::ifstream statm("/proc/self/statm");
	size_t pages = 0;
	statm >> pages;
	return pages * (size_t)sysconf(_SC_PAGESIZE);
}

class ReaderMemory : public FileTest {};

TEST_F(ReaderMemory, TypicalDescriptionReadsWithinFiveTimesItsSize) {
#if defined(__SANITIZE_ADDRESS__)
	GTEST_SKIP() << "the address sanitizer reserves terabytes of address space";
#endif
	long controls = 0;
	const std::string text = typicalDescription((size_t)16 << 20, controls);
	const std::string path = writeFile("big.csd", text);
	const pid_t child = fork();
	ASSERT_GE(child, 0);
	if (child == 0) {
		const rlim_t limit = (rlim_t)(addressSpace() + 5 * text.size());
		const struct rlimit r = {limit, limit};
		setrlimit(RLIMIT_AS, &r);
		try {
			const std::vector<QuorbelControl> read = QuorbelParser::getQuorbelControlVector(path);
			_exit((long)read.size() == controls ? 0 : 3);
		}
		catch (const std::bad_alloc&) {
			_exit(4);
		}
	}
	int status = 0;
	ASSERT_EQ(waitpid(child, &status, 0), child);
	ASSERT_TRUE(WIFEXITED(status)) << "the reader died of signal " << WTERMSIG(status);
	EXPECT_NE(WEXITSTATUS(status), 4) << "the reader ran out of 5 times the file's size";
	EXPECT_EQ(WEXITSTATUS(status), 0) << "the reader did not give every control";
}

} // namespace
