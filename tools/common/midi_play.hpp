#pragma once
// MIDI a headless run plays into the module's MIDI input: Standard MIDI
// Files and single notes from the command line, each message at the engine
// sample its time falls in, through the host's loopback device as a MIDI
// cable from outside the rack would bring them.
#include <rack.hpp>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace quorbel {

struct TimedMidiMessage {
	long frame = 0;  // the engine sample whose time span holds the message's time
	uint8_t bytes[3] = {};
	int size = 0;
	size_t order = 0;  // among messages of one frame
};

// "C4" is 60, as Rack names notes; "F#3", "Bb2", "C-1"; or a number 0 to 127.
bool parseNoteName(const std::string& text, int& note);

class MidiPlan {
public:
	// A Standard MIDI File, from the start of the run. False with the reason
	// (the file's name first) when it cannot be read or is damaged.
	bool addFile(const std::string& path, double rate, std::string& error);
	// NOTE:VEL@START:END, as --midi-note takes it, on MIDI channel 1.
	bool addNote(const std::string& spec, double rate, std::string& error);
	// One message at an engine sample of the run.
	void addMessage(long frame, const uint8_t* bytes, int size);
	// The messages by frame, in the order they were given within one.
	void sort();
	bool empty() const { return messages.empty(); }
	const std::vector<TimedMidiMessage>& all() const { return messages; }
	// The files it reads, for the run's check of what it reads and writes.
	const std::vector<std::string>& files() const { return paths; }

private:
	void add(double seconds, double rate, const uint8_t* bytes, int size);
	std::vector<TimedMidiMessage> messages;
	std::vector<std::string> paths;
};

// Plays a plan into the loopback device: `input` is put on it, then each
// call after an engine step hands over the messages of the frames stepped.
class MidiFeed {
public:
	MidiFeed(const MidiPlan& plan, rack::midi::Input& input, rack::engine::Engine& engine);
	// The frame after whose step the next messages go, or the largest long
	// when none are left.
	long nextFrame() const {
		return next < messages.size() ? messages[next].frame : std::numeric_limits<long>::max();
	}
	// After the engine stepped the frame `frame` of the run.
	void afterStep(long frame) {
		if (next < messages.size() && messages[next].frame <= frame)
			deliver(frame);
	}

private:
	void deliver(long frame);
	const std::vector<TimedMidiMessage>& messages;
	rack::engine::Engine& engine;
	rack::midi::InputDevice* device;
	size_t next = 0;
};

} // namespace quorbel
