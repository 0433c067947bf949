#include "QuorbelCsoundMidi.hpp"

#include <cstring>

namespace {

// Where Csound's callbacks find their bridge: a Csound global variable, so
// that the host data stays the module's.
const char* const bridgeVariable = "QuorbelCsoundMidi";

// Data bytes after the status byte of each channel message kind.
int dataBytes(uint8_t status) {
	switch (status >> 4) {
		case 0xc:
		case 0xd: return 1;
		default: return 2;
	}
}

const int sustainController = 64;
const int allNotesOffController = 123;

} // namespace

// More than a period can hold of any real source: what Csound has not read
// by then is never read.
const size_t mostPending = 65536;

QuorbelCsoundMidi::QuorbelCsoundMidi() : delivered(0), readPosition(0), opened(false) {
	clear();
	pending.reserve(4096);
}

void QuorbelCsoundMidi::attach(CSOUND* csound) {
	clear();
	if (csoundCreateGlobalVariable(csound, bridgeVariable, sizeof(QuorbelCsoundMidi*)) != CSOUND_SUCCESS &&
		!csoundQueryGlobalVariable(csound, bridgeVariable))
		return;
	*static_cast<QuorbelCsoundMidi**>(csoundQueryGlobalVariable(csound, bridgeVariable)) = this;
	csoundSetHostImplementedMIDIIO(csound, 1);
	csoundSetExternalMidiInOpenCallback(csound, openInput);
	csoundSetExternalMidiReadCallback(csound, readInput);
	csoundSetExternalMidiInCloseCallback(csound, closeInput);
	// An output device the options name must open too, or Csound gives up
	// on the whole orchestra.
	csoundSetExternalMidiOutOpenCallback(csound, openOutput);
	csoundSetExternalMidiWriteCallback(csound, writeOutput);
	csoundSetExternalMidiOutCloseCallback(csound, closeOutput);
}

void QuorbelCsoundMidi::clear() {
	pending.clear();
	readPosition = 0;
	opened = false;
	std::memset(held, 0, sizeof(held));
	std::memset(sustained, 0, sizeof(sustained));
}

void QuorbelCsoundMidi::add(const uint8_t* bytes, int size) {
	if (size < 1 || bytes[0] < 0x80 || bytes[0] >= 0xf0)
		return;
	const int needed = dataBytes(bytes[0]);
	if (size < 1 + needed)
		return;
	for (int i = 1; i <= needed; i++) {
		if (bytes[i] >= 0x80)
			return;
	}
	push(bytes[0], bytes[1], needed > 1 ? bytes[2] : 0);
}

void QuorbelCsoundMidi::push(uint8_t status, uint8_t data1, uint8_t data2) {
	// What Csound read of the last period makes room.
	if (readPosition > 0 && readPosition >= pending.size()) {
		pending.clear();
		readPosition = 0;
	}
	if (!opened || pending.size() + 3 > mostPending)
		return;
	pending.push_back(status);
	pending.push_back(data1);
	if (dataBytes(status) > 1)
		pending.push_back(data2);
	track(status, data1, data2);
	delivered++;
}

void QuorbelCsoundMidi::track(uint8_t status, uint8_t data1, uint8_t data2) {
	const int channel = status & 0xf;
	switch (status >> 4) {
		case 0x9:
			if (data2 > 0) {
				if (held[channel][data1] < 255)
					held[channel][data1]++;
				break;
			}
			// Velocity 0 is a note-off.
		// fall through
		case 0x8: held[channel][data1] = 0; break;
		case 0xb:
			if (data1 == sustainController)
				sustained[channel] = data2 >= 64;
			else if (data1 == allNotesOffController)
				std::memset(held[channel], 0, sizeof(held[channel]));
			break;
		default: break;
	}
}

void QuorbelCsoundMidi::panic() {
	for (int channel = 0; channel < 16; channel++) {
		if (sustained[channel])
			push((uint8_t)(0xb0 | channel), sustainController, 0);
		bool any = false;
		for (int note = 0; note < 128; note++) {
			for (int count = held[channel][note]; count > 0; count--)
				push((uint8_t)(0x80 | channel), (uint8_t)note, 0);
			any = any || held[channel][note] > 0;
		}
		if (any)
			push((uint8_t)(0xb0 | channel), allNotesOffController, 0);
	}
}

int QuorbelCsoundMidi::openInput(CSOUND* csound, void** userData, const char* deviceName) {
	QuorbelCsoundMidi** bridge = static_cast<QuorbelCsoundMidi**>(csoundQueryGlobalVariable(csound, bridgeVariable));
	*userData = bridge ? *bridge : NULL;
	if (*userData)
		static_cast<QuorbelCsoundMidi*>(*userData)->opened = true;
	return 0;
}

int QuorbelCsoundMidi::readInput(CSOUND* csound, void* userData, unsigned char* buffer, int size) {
	QuorbelCsoundMidi* bridge = static_cast<QuorbelCsoundMidi*>(userData);
	if (!bridge || size <= 0)
		return 0;
	std::vector<unsigned char>& pending = bridge->pending;
	size_t n = pending.size() - bridge->readPosition;
	if (n > (size_t)size) {
		// Whole messages only: Csound reads again for the rest.
		n = (size_t)size;
		while (n > 0 && pending[bridge->readPosition + n] < 0x80)
			n--;
	}
	if (n > 0)
		std::memcpy(buffer, &pending[bridge->readPosition], n);
	bridge->readPosition += n;
	return (int)n;
}

int QuorbelCsoundMidi::closeInput(CSOUND* csound, void* userData) {
	QuorbelCsoundMidi* bridge = static_cast<QuorbelCsoundMidi*>(userData);
	if (bridge)
		bridge->opened = false;
	return 0;
}

int QuorbelCsoundMidi::openOutput(CSOUND* csound, void** userData, const char* deviceName) {
	*userData = NULL;
	return 0;
}

int QuorbelCsoundMidi::writeOutput(CSOUND* csound, void* userData, const unsigned char* buffer, int size) {
	return size;
}

int QuorbelCsoundMidi::closeOutput(CSOUND* csound, void* userData) {
	return 0;
}
