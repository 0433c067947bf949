#pragma once
#include <csound/csound.h>

#include <stdint.h>

#include <vector>

// Csound's MIDI input, implemented by the host: the module hands over each
// control period's messages before the period is performed, and Csound reads
// them through its external MIDI callbacks at the start of that period, in
// order. Csound opens no MIDI device of its own; MIDI it sends goes nowhere.
// Everything but attach runs on the engine thread.
struct QuorbelCsoundMidi {
	QuorbelCsoundMidi();

	// Before compiling: Csound takes its MIDI input from here.
	void attach(CSOUND* csound);

	// One message for the next period. Channel messages only, with as many
	// data bytes as their kind has (a program change has one, whatever the
	// message's size); anything else is left out.
	void add(const uint8_t* bytes, int size);
	// Releases every held note at the next period: the sustain pedal up,
	// a note-off for each note still held, and "all notes off" on each
	// channel that had any.
	void panic();
	// Forgets what was pending and held (a new Csound starts afresh).
	void clear();

	// Whether Csound has opened the input.
	bool isOpen() const {
		return opened;
	}
	// Messages handed to Csound since the module was made.
	long delivered;

	// Csound's callbacks.
	static int openInput(CSOUND* csound, void** userData, const char* deviceName);
	static int readInput(CSOUND* csound, void* userData, unsigned char* buffer, int size);
	static int closeInput(CSOUND* csound, void* userData);
	static int openOutput(CSOUND* csound, void** userData, const char* deviceName);
	static int writeOutput(CSOUND* csound, void* userData, const unsigned char* buffer, int size);
	static int closeOutput(CSOUND* csound, void* userData);

private:
	// Bytes for Csound, read from `readPosition` on; whole messages only.
	std::vector<unsigned char> pending;
	size_t readPosition;
	bool opened;
	// Notes on without their note-off, by channel, and pedals down.
	uint8_t held[16][128];
	bool sustained[16];

	void track(uint8_t status, uint8_t data1, uint8_t data2);
	void push(uint8_t status, uint8_t data1, uint8_t data2);
};
