#pragma once
// Standard MIDI Files written byte by byte, for the reader's tests and for
// runs that play a file: tracks of (delta ticks, bytes) events.
#include <cstdint>
#include <string>
#include <vector>

namespace qtest {

struct SmfTrack {
	std::string bytes;
	// A delta time, then the event's bytes as given (status included, or
	// left out for running status).
	SmfTrack& event(uint32_t delta, std::vector<uint8_t> data) {
		varlen(delta);
		for (uint8_t b : data)
			bytes += (char)b;
		return *this;
	}
	SmfTrack& tempo(uint32_t delta, uint32_t microsecondsPerQuarter) {
		return event(delta, {0xff, 0x51, 0x03, (uint8_t)(microsecondsPerQuarter >> 16),
								(uint8_t)(microsecondsPerQuarter >> 8), (uint8_t)microsecondsPerQuarter});
	}
	SmfTrack& end(uint32_t delta = 0) {
		return event(delta, {0xff, 0x2f, 0x00});
	}
	void varlen(uint32_t v) {
		std::string out(1, (char)(v & 0x7f));
		while (v >>= 7)
			out.insert(out.begin(), (char)((v & 0x7f) | 0x80));
		bytes += out;
	}
};

inline std::string bigEndian(uint32_t v, int n) {
	std::string s;
	for (int i = n - 1; i >= 0; i--)
		s += (char)((v >> (8 * i)) & 0xff);
	return s;
}

inline std::string smfFile(int format, uint16_t division, const std::vector<SmfTrack>& tracks) {
	std::string file = "MThd" + bigEndian(6, 4) + bigEndian(format, 2) + bigEndian((uint32_t)tracks.size(), 2) +
		bigEndian(division, 2);
	for (const SmfTrack& t : tracks)
		file += "MTrk" + bigEndian((uint32_t)t.bytes.size(), 4) + t.bytes;
	return file;
}

} // namespace qtest
