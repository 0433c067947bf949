#pragma once
#include <string>
#include <vector>

// What init needs of the plug-in's manifest, plugin.json, before Rack reads
// it: the slugs of the modules it lists. Rack refuses the whole plug-in when
// init adds a model the manifest does not list (Rack 2) or leaves out one it
// lists (both), so init adds exactly these.
struct QuorbelManifest {
	// In the manifest's order, each once; entries Rack makes no model for
	// are left out.
	// None when the file cannot be read: Rack refuses the plug-in for that,
	// with its own reason.
	std::vector<std::string> moduleSlugs;

	explicit QuorbelManifest(const std::string& path);
};
