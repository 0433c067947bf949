#pragma once
#include <map>
#include <string>

// What the orchestra declares of one CV jack's voices: for a jack bound to
// NAME, the audio channels NAME.1 to NAME.16 and the control channel
// NAME.channels. A jack with none of them (or with NAME.1 alone) is mono.
struct QuorbelJackVoices {
	// Rack's most channels on a cable.
	static const int MAX_VOICES = 16;

	// Bit c - 1 set when NAME.c is declared.
	unsigned declared;
	// The highest c declared, 1 when none is.
	int highest;
	bool countChannel;
	bool polyphonic;

	// From the orchestra's channels, by name, as csoundListChannels gives them.
	static QuorbelJackVoices find(const std::map<std::string, int>& channels, const std::string& name);
	// "NAME.c" and "NAME.channels".
	static std::string voiceChannel(const std::string& name, int voice);
	static std::string countChannelOf(const std::string& name);
	// Reads the local name of a voice channel, "NAME.c" with c from 1 up to
	// 999 written without leading zeros, into `name` and `voice`; false for
	// any other name.
	static bool parseVoiceChannel(const std::string& channel, std::string& name, int& voice);

	bool declares(int voice) const {
		return voice >= 1 && voice <= MAX_VOICES && (declared >> (voice - 1) & 1u);
	}
};
