// The WAV input of `--in ID=wav:FILE[:CHANNEL]` over arbitrary bytes: the
// bytes become a file, which the tool's own signal parser opens and plays
// out as a run would, sample after sample.
#include "common/signals.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

void require(bool condition, const char* what) {
	if (!condition) {
		std::fprintf(stderr, "WAV input: %s\n", what);
		std::abort();
	}
}

// A file without a name on disk, so parallel fuzzing jobs never share one.
class MemoryFile {
public:
	MemoryFile(const uint8_t* data, size_t size) {
		fd = memfd_create("fuzz.wav", 0);
		require(fd >= 0, "a memory file opens");
		size_t done = 0;
		while (done < size) {
			const ssize_t n = write(fd, data + done, size - done);
			require(n > 0, "the memory file takes the input");
			done += size_t(n);
		}
		path = "/proc/self/fd/" + std::to_string(fd);
	}
	~MemoryFile() { close(fd); }
	std::string path;

private:
	int fd;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	MemoryFile file(data, size);
	// The run's rate as the tool's default, and the second channel as well as
	// the first, scaled and as volts.
	static const struct {
		const char* channel;
		bool volts;
	} readings[] = {{"", false}, {":1", true}};
	for (const auto& reading : readings) {
		std::string error;
		std::unique_ptr<quorbel::Signal> signal =
			quorbel::parseSignal("wav:" + file.path + reading.channel, 44100.0, reading.volts, error);
		if (!signal) {
			require(!error.empty(), "a refused file says why");
			continue;
		}
		// Past the end of any input this size can hold, so the end is read
		// too, in blocks as a run reads it.
		const long frames = long(size) + 64;
		float block[97];
		volatile float sum = 0.f;
		for (long frame = 0; frame < frames; frame += 97) {
			signal->fill(frame, block, 97);
			for (float v : block)
				sum = sum + v;
		}
	}
	return 0;
}
