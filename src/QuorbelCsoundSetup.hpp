#pragma once
#include <csound/csound.h>

#include <cstdio>
#include <string>

// How the plug-in sets Csound up for an instrument file. Every module
// compiles through here, and so does anything else that must compile an
// instrument exactly as a module would. Defined in the header so that a
// program can use it without linking the plug-in's module; it takes Csound's
// C handle, which such programs hold, and the module hands over its own.
struct QuorbelCsoundSetup {
	// Gives Csound the module's options, then compiles the file; returns
	// Csound's result (0 when it compiled). The host supplies and takes every
	// sample, so Csound opens no sound device and draws no graphs. It runs at
	// the host's sample rate whatever sr the orchestra declares: the host
	// takes one sample per engine sample, so any other rate would play every
	// pitch and time wrong. Csound keeps the orchestra's ksmps and derives kr
	// from the two. A rate of 0 leaves the orchestra's own sr.
	//
	// With `midiInput` Csound opens a MIDI input whatever the <CsOptions>
	// say, through the MIDI module that is no device: the caller has made
	// MIDI input the host's (csoundSetHostImplementedMIDIIO) before. These go
	// on the command line, which Csound reads after the file's options, so
	// that a -M or -+rtmidi there never opens a real device.
	static int compile(CSOUND* csound, const std::string& path, float sampleRate, bool midiInput = false) {
		csoundSetOption(csound, "-n");
		csoundSetOption(csound, "-d");
		if (sampleRate > 0.f) {
			char option[64];
			std::snprintf(option, sizeof(option), "--sample-rate=%.9g", (double)sampleRate);
			csoundSetOption(csound, option);
		}
		csoundSetHostImplementedAudioIO(csound, 1, 0);
		if (midiInput) {
			const char* argv[] = {"csound", "-+rtmidi=null", "-M0", path.c_str()};
			return csoundCompile(csound, 4, argv);
		}
		const char* argv[] = {"csound", path.c_str()};
		return csoundCompile(csound, 2, argv);
	}
};
