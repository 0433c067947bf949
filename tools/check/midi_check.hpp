#pragma once
// The MIDI side of the instrument check: what the orchestra's MIDI opcodes
// and routing promise, read from its text as the module reads it to decide
// whether it has a MIDI input.
#include "findings.hpp"

#include <string>
#include <vector>

namespace quorbel {

// `instrument` is the file the module compiles; findings in the files it
// includes name them through `shownName`.
std::vector<Finding> checkMidi(const std::string& instrument, std::string (*shownName)(const std::string&));

} // namespace quorbel
