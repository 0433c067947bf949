#pragma once
#include <map>
#include <string>

// Defined here, so that the tools read voices by the module's rule without
// linking the plug-in.
//
// What the orchestra declares of one CV jack's voices: for a jack bound to
// NAME, the audio channels NAME.1 to NAME.16 and the control channel
// NAME.channels. A jack with none of them (or with NAME.1 alone) is mono.
struct QuorbelJackVoices {
	// Rack's most channels on a cable.
	enum { MAX_VOICES = 16 };

	// Bit c - 1 set when NAME.c is declared.
	unsigned declared;
	// The highest c declared, 1 when none is.
	int highest;
	bool countChannel;
	bool polyphonic;

	// From the orchestra's channels, by name, as csoundListChannels gives them.
	static QuorbelJackVoices find(const std::map<std::string, int>& channels, const std::string& name);
	// "NAME.c" and "NAME.channels".
	static std::string voiceChannel(const std::string& name, int voice) {
		return name + "." + std::to_string(voice);
	}
	static std::string countChannelOf(const std::string& name) {
		return name + ".channels";
	}
	// Reads a voice channel's name, "NAME.c" with c from 1 up to
	// 999 written without leading zeros, into `name` and `voice`; false for
	// any other name.
	static bool parseVoiceChannel(const std::string& channel, std::string& name, int& voice);

	bool declares(int voice) const {
		return voice >= 1 && voice <= MAX_VOICES && (declared >> (voice - 1) & 1u);
	}
};

inline bool QuorbelJackVoices::parseVoiceChannel(const std::string& channel, std::string& name, int& voice) {
	const size_t dot = channel.rfind('.');
	if (dot == std::string::npos || dot == 0 || dot + 1 >= channel.size() || channel.size() - dot - 1 > 3 ||
		channel[dot + 1] == '0')
		return false;
	int number = 0;
	for (size_t i = dot + 1; i < channel.size(); i++) {
		if (channel[i] < '0' || channel[i] > '9')
			return false;
		number = number * 10 + (channel[i] - '0');
	}
	name = channel.substr(0, dot);
	voice = number;
	return true;
}

inline QuorbelJackVoices QuorbelJackVoices::find(const std::map<std::string, int>& channels, const std::string& name) {
	QuorbelJackVoices v;
	v.declared = 0;
	v.highest = 1;
	v.countChannel = channels.count(countChannelOf(name)) > 0;
	for (int c = 1; c <= MAX_VOICES; c++) {
		if (channels.count(voiceChannel(name, c))) {
			v.declared |= 1u << (c - 1);
			v.highest = c;
		}
	}
	v.polyphonic = v.countChannel || v.highest >= 2;
	return v;
}
