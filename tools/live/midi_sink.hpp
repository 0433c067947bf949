#pragma once
// Where the live window's note sources (the computer keyboard, a MIDI port)
// send what they play: complete MIDI messages. MidiCv turns them into the
// voltages of jacks; a module's own MIDI input would be a sink as well.
#include <cstddef>
#include <cstdint>

namespace quorbel::live {

class MidiSink {
public:
	virtual ~MidiSink() {}
	// Any thread: one complete MIDI message.
	virtual void message(const uint8_t* bytes, size_t size) = 0;
};

} // namespace quorbel::live
