/*
 * Maps between a jack's name and its numbered voice channels, and sums up which voices a set of
 * declared channels gives that jack.
 */
#include "QuorbelJackVoices.hpp"

std::string QuorbelJackVoices::voiceChannel(const std::string& name, int voice) {
	return name + "." + std::to_string(voice);
}

std::string QuorbelJackVoices::countChannelOf(const std::string& name) {
	return name + ".channels";
}

bool QuorbelJackVoices::parseVoiceChannel(const std::string& channel, std::string& name, int& voice) {
	// The last dot splits the name, so "a.b.12" gives "a.b" and 12.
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

QuorbelJackVoices QuorbelJackVoices::find(const std::map<std::string, int>& channels, const std::string& name) {
	QuorbelJackVoices v;
	v.declared = 0;
	v.highest = 1;
	v.countChannel = channels.count(countChannelOf(name)) > 0;
	for (int c = 1; c <= MAX_VOICES; c++) {
		if (channels.count(voiceChannel(name, c))) {
			// With NAME.1 and NAME.3 alone, declared is 1 + 4 = 5 and highest is 3, though voice 2
			// is absent.
			v.declared |= 1u << (c - 1);
			v.highest = c;
		}
	}
	v.polyphonic = v.countChannel || v.highest >= 2;
	return v;
}
