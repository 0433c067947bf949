// The Standard MIDI File reader of `run --midi` over arbitrary bytes, and
// what it promises of whatever it accepts: complete channel messages, in
// time order, at finite times from 0 on; and a reason, naming the file, for
// whatever it refuses.
#include "common/midi_file.hpp"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

void require(bool condition, const char* what) {
	if (!condition) {
		std::fprintf(stderr, "MIDI file reader: %s\n", what);
		std::abort();
	}
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	const std::string bytes(reinterpret_cast<const char*>(data), size);
	quorbel::MidiFileContents file;
	std::string error;
	if (!quorbel::parseMidiFile(bytes, "fuzz.mid", file, error)) {
		require(error.compare(0, 10, "fuzz.mid: ") == 0 && error.size() > 10, "a refused file says why, by name");
		return 0;
	}
	require(file.format == 0 || file.format == 1, "only formats 0 and 1 are read");
	double last = 0.0;
	for (const quorbel::MidiFileEvent& e : file.events) {
		require(std::isfinite(e.seconds) && e.seconds >= last, "events come in time order, at finite times");
		last = e.seconds;
		require(e.bytes[0] >= 0x80 && e.bytes[0] < 0xf0, "every event is a channel message");
		const int kind = e.bytes[0] >> 4;
		require(e.size == (kind == 0xc || kind == 0xd ? 2 : 3), "a message has its kind's data bytes");
		for (int i = 1; i < e.size; i++)
			require(e.bytes[i] < 0x80, "data bytes are below 128");
		require(e.track >= 0 && e.track < file.tracks, "an event's track is one the header declares");
	}
	require(std::isfinite(file.seconds) && file.seconds >= last, "the file lasts at least until its last event");
	return 0;
}
