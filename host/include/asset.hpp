#pragma once
#include "common.hpp"

namespace rack {
namespace plugin {
struct Plugin;
}

namespace asset {

// `plugin->path + "/" + filename`.
std::string plugin(plugin::Plugin* plugin, std::string filename);
std::string system(std::string filename);
std::string user(std::string filename);

} // namespace asset
} // namespace rack
