#pragma once
#include "plugin.hpp"

#include <memory>
#include <string>

// The parsed documents of the image controls, one per file as it is on disk,
// shared by every image of every panel that shows it: a rack of sixteen
// modules holds one parse of an artwork, as Rack holds one of its panels'.
// A document goes with its last image; a file changed on disk since (another
// size, time or inode) is parsed again, so a panel made after an edit shows
// the edit.
struct QuorbelImageDocuments {
	// The document at `path`, parsed with units "px" at 96 dots per inch;
	// null when there is no regular file there or it is no SVG.
	static std::shared_ptr<NSVGimage> share(const std::string& path);
};
