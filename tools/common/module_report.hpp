#pragma once
#include "json_writer.hpp"

#include <QuorbelJackVoices.hpp>
#include <QuorbelRackModule.hpp>

#include <string>
#include <vector>

namespace quorbel {

struct ChannelInfo {
	std::string name;
	std::string kind;
	bool input;
	bool output;
};

// The channels an instrument declares, from a compile of its own so that the
// channels a module creates while binding its controls do not show up; with
// `firstPass`, also those its instruments at time 0 create as they start.
// False when it does not compile.
bool declaredChannels(const std::string& instrumentPath, std::vector<ChannelInfo>& channels, bool firstPass = false);
// Every channel an engine holds now, as it lists them.
std::vector<ChannelInfo> channelsOf(CSOUND* csound);
// "control", "audio", "string", "pvs" or "other", for a Csound channel type.
std::string channelKind(int type);

// The colour as the four bytes a description writes.
std::vector<std::string> colourBytes(const NVGcolor& c);

// A control as JSON; a jack's with what the orchestra declares of its
// voices, when `voices` is given.
void writeControl(JsonWriter& w, const QuorbelControl& c, const QuorbelHostIds* ids,
	const QuorbelJackVoices* voices = nullptr);
std::string controlTable(const QuorbelRackModule& module);
// Each jack's voices, by the module's rule, from the channels an orchestra
// makes: one entry per control, meaningful for jacks.
std::vector<QuorbelJackVoices> jackVoices(const std::vector<QuorbelControl>& controls,
	const std::vector<ChannelInfo>& channels);
// "input 0 \"voct\": voices 1-16, count in voct.channels" for each polyphonic
// jack, one a line.
std::string voicesTable(const std::vector<QuorbelControl>& controls, const std::vector<QuorbelHostIds>& ids,
	const std::vector<QuorbelJackVoices>& voices);

} // namespace quorbel
