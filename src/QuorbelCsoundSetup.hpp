#pragma once
#include <csound/csound.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

// How the plug-in sets Csound up for an instrument file. Every module
// compiles through here, and so does anything else that must compile an
// instrument exactly as a module would. Defined in the header so that a
// program can use it without linking the plug-in's module; it takes Csound's
// C handle, which such programs hold, and the module hands over its own.
struct QuorbelCsoundSetup {
	// Gives Csound the module's options, then compiles the file; returns
	// Csound's result (0 when it compiled). The host supplies and takes every
	// sample, so Csound opens no sound or MIDI device and draws no graphs. It
	// runs at the host's sample rate whatever sr the orchestra declares or
	// its <CsOptions> ask for: the host takes one sample per engine sample, so
	// any other rate would play every pitch and time wrong. Csound keeps the
	// orchestra's ksmps and derives kr from the two. A rate of 0 leaves the
	// orchestra's own sr.
	//
	// Relative names the orchestra reads (samples, tables, analyses,
	// #include files) resolve in the instrument's folder whatever the
	// current folder is, before any folder the environment names. Sound
	// files it writes go to `writeFolder`; empty leaves that to Csound
	// (SFDIR of the environment, else the current folder).
	//
	// With `midiInput` Csound opens a MIDI input whatever the <CsOptions>
	// say, through the MIDI module that is no device: the caller has made
	// MIDI input the host's (csoundSetHostImplementedMIDIIO) before.
	static int compile(CSOUND* csound, const std::string& path, float sampleRate,
		const std::string& writeFolder = std::string(), bool midiInput = false) {
		const std::string folder = folderOf(path);
		const char* searched[] = {"SSDIR", "SADIR", "INCDIR", "MFDIR"};
		for (size_t i = 0; i < sizeof(searched) / sizeof(searched[0]); i++)
			searchFirst(csound, searched[i], folder);
		if (!writeFolder.empty())
			csoundSetOption(csound, ("--env:SFDIR=" + writeFolder).c_str());
		csoundSetHostImplementedAudioIO(csound, 1, 0);
		// Csound reads the file's <CsOptions> after the options set so far
		// and before the command line's, so what must hold whatever the file
		// says goes on the command line.
		std::vector<std::string> args;
		args.push_back("csound");
		args.push_back("-n");
		args.push_back("-d");
		args.push_back("-+rtaudio=null");
		args.push_back("-+rtmidi=null");
		if (midiInput)
			args.push_back("-M0");
		if (sampleRate > 0.f) {
			char option[64];
			std::snprintf(option, sizeof(option), "--sample-rate=%.9g", (double)sampleRate);
			args.push_back(option);
			// A control rate from the options would set ksmps from a rate
			// the module does not run at; 0 withdraws it.
			args.push_back("--control-rate=0");
		}
		args.push_back(path);
		std::vector<const char*> argv;
		for (size_t i = 0; i < args.size(); i++)
			argv.push_back(args[i].c_str());
		return csoundCompile(csound, (int)argv.size(), &argv[0]);
	}

	static std::string folderOf(const std::string& path) {
		const std::string::size_type slash = path.rfind('/');
		if (slash == std::string::npos)
			return ".";
		return slash == 0 ? "/" : path.substr(0, slash);
	}

private:
	// The folder first in the search list `name`, the environment's own
	// folders after it.
	static void searchFirst(CSOUND* csound, const char* name, const std::string& folder) {
		const char* own = std::getenv(name);
		std::string option = std::string("--env:") + name + "=" + folder;
		if (own && *own)
			option += std::string(";") + own;
		csoundSetOption(csound, option.c_str());
	}
};
