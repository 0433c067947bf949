#pragma once
// Standard MIDI Files (format 0 and 1): every track's channel messages
// merged into one list, timed in seconds through the file's tempo map.
// Our own reader, fuzzed: the SMF libraries Debian packages (libsmf,
// portsmf) have had no upstream release since 2010.
#include <cstdint>
#include <string>
#include <vector>

namespace quorbel {

struct MidiFileEvent {
	double seconds = 0.0;
	// A complete channel message: its status and one or two data bytes.
	uint8_t bytes[3] = {};
	int size = 0;
	int track = 0;  // 0-based, as the file orders its tracks
};

struct MidiFileContents {
	int format = 0;
	int tracks = 0;
	// In time order; events of one tick keep the order of their tracks, then
	// their order in the track.
	std::vector<MidiFileEvent> events;
	// The time of the last event of any kind, end of track included.
	double seconds = 0.0;
};

// Reads `bytes`, the contents of a file that messages call `name`. False,
// with what is wrong and where (the byte offset, the track), for anything
// that is not a complete format 0 or 1 file.
bool parseMidiFile(const std::string& bytes, const std::string& name, MidiFileContents& out, std::string& error);
// The same from the file at `path`.
bool readMidiFile(const std::string& path, MidiFileContents& out, std::string& error);

} // namespace quorbel
