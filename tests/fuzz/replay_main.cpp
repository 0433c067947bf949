// Outside the fuzzing build, each target is linked with this driver instead
// of libFuzzer: it runs the target once over every file of the folders given,
// so the ordinary and sanitizer builds replay the seeds and past findings.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);

int main(int argc, char** argv) {
	if (argc < 2) {
		std::fprintf(stderr, "usage: %s FOLDER...\n", argv[0]);
		return 2;
	}
	if (LLVMFuzzerInitialize)
		LLVMFuzzerInitialize(&argc, &argv);
	std::vector<std::filesystem::path> inputs;
	for (int i = 1; i < argc; i++) {
		for (const auto& entry : std::filesystem::directory_iterator(argv[i])) {
			if (entry.is_regular_file())
				inputs.push_back(entry.path());
		}
	}
	std::sort(inputs.begin(), inputs.end());
	for (const auto& path : inputs) {
		std::ifstream in(path, std::ios::binary);
		const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
		std::fprintf(stderr, "%s\n", path.c_str());
		LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
	}
	if (inputs.empty()) {
		std::fprintf(stderr, "no inputs in the folders given\n");
		return 1;
	}
	std::fprintf(stderr, "replayed %zu inputs\n", inputs.size());
	return 0;
}
