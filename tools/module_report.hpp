#pragma once
#include "json_writer.hpp"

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
// channels a module creates while binding its controls do not show up.
std::vector<ChannelInfo> declaredChannels(const std::string& instrumentPath);

// The colour as the four bytes a description writes.
std::vector<std::string> colourBytes(const NVGcolor& c);

void writeControl(JsonWriter& w, const QuorbelControl& c, const QuorbelHostIds* ids);
std::string controlTable(const QuorbelRackModule& module);

} // namespace quorbel
