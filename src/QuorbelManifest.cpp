/*
 * Collects the slugs of the usable module entries from the manifest's JSON; a file that does not
 * parse or has no modules leaves the list empty.
 */
#include "QuorbelManifest.hpp"

#include "QuorbelCompat.hpp"
#include "QuorbelParser.hpp"

#include <algorithm>

QuorbelManifest::QuorbelManifest(const std::string& path) {
	// A FIFO would hold Rack's start-up forever.
	if (!QuorbelParser::isRegularFile(path))
		return;
	json_error_t error;
	json_t* rootJ = json_load_file(path.c_str(), 0, &error);
	if (!rootJ)
		return;
	json_t* modulesJ = json_object_get(rootJ, "modules");
	size_t i;
	json_t* moduleJ;
	json_array_foreach(modulesJ, i, moduleJ) {
		json_t* slugJ = json_object_get(moduleJ, "slug");
		if (!json_is_string(slugJ) || !*json_string_value(slugJ) || !quorbelModuleEntryLoads(moduleJ))
			continue;
		const std::string slug = json_string_value(slugJ);
		if (std::find(moduleSlugs.begin(), moduleSlugs.end(), slug) == moduleSlugs.end())
			moduleSlugs.push_back(slug);
	}
	// Frees the whole tree, including the borrowed modulesJ and slugJ; the slugs kept are copies.
	json_decref(rootJ);
}
