#pragma once
// The check of an orchestra's voice channels: NAME.1 to NAME.16 and
// NAME.channels, which carry the voices and the count of a polyphonic
// cable in or out of the jack bound to NAME.
#include "common/module_report.hpp"
#include "description_check.hpp"

#include <string>
#include <vector>

namespace quorbel {

// A name the orchestra's text gives a channel opcode, at its quote (line 0
// for a name in an #include'd file).
struct ChannelMention {
	std::string name;
	bool read = false, written = false, declared = false;
	int line = 0;
	int column = 0;
};

// Whether `channel` is one of the voice or count channels of a jack bound to
// `jack`: "jack.c" for a voice c from 1 to 16, or "jack.channels".
bool isVoiceChannelOf(const std::string& channel, const std::string& jack);
// Whether it has the form of one, for any jack: "NAME.c" or "NAME.channels".
bool looksLikeVoiceChannel(const std::string& channel, std::string& jack);

// Voices past 16, voices of jacks that do not exist, an input's count
// written by the orchestra, voice and count channels of the wrong kind
// (`channels` are those the orchestra makes, with their kinds).
std::vector<Finding> checkVoiceChannels(const DescriptionReport& description,
	const std::vector<ChannelMention>& mentions, const std::vector<ChannelInfo>& channels);

// What a module's first control periods gave: non-finite samples per output
// jack and non-finite values per light, by their numbers.
struct NonFiniteCounts {
	std::vector<long> outputs;
	std::vector<long> lights;
};
std::vector<Finding> checkNonFinite(const DescriptionReport& description, const std::vector<QuorbelHostIds>& ids,
	const NonFiniteCounts& counts);

} // namespace quorbel
