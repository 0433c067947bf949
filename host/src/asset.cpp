/*
 * Builds file paths from a base folder: the plugin's own path, or a folder named by an environment
 * variable, read on each call, with the current directory as fallback.
 */
#include <asset.hpp>
#include <plugin/Plugin.hpp>

#include <cstdlib>

namespace rack {
namespace asset {

std::string plugin(plugin::Plugin* plugin, std::string filename) {
	assert(plugin);
	return plugin->path + "/" + filename;
}

std::string system(std::string filename) {
	const char* dir = std::getenv("QUORBEL_SYSTEM_DIR");
	return std::string(dir ? dir : ".") + "/" + filename;
}

std::string user(std::string filename) {
	const char* dir = std::getenv("QUORBEL_USER_DIR");
	return std::string(dir ? dir : ".") + "/" + filename;
}

} // namespace asset
} // namespace rack
