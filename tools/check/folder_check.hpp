#pragma once
// The check of a plug-in folder as a whole: which of its instrument files
// Rack loads, and what of its manifest Rack drops without a word.
#include "findings.hpp"

#include <string>

namespace quorbel {

// The folder's own findings, against its plugin.json (findings.file): an
// instrument file the manifest does not list (Rack never loads it), a listed
// module without its file (silent in Rack), a module tag that is none of
// this Rack's (Rack drops it). None for a folder without plugin.json.
Findings checkPluginFolder(const std::string& folder);

// The tag of this Rack's list nearest to a misspelt one, or "".
std::string nearestTag(const std::string& tag);

// The listed modules whose instrument file is missing: the check of each
// module leaves them to the folder's findings.
std::vector<std::string> modulesWithoutInstrument(const std::string& folder);

} // namespace quorbel
