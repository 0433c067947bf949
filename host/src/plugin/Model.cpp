/*
 * For Rack 2, names the plug-in asset folder that holds a model's factory presets.
 */
#include <asset.hpp>
#include <plugin/Model.hpp>

namespace rack {
namespace plugin {

#if QUORBEL_HOST_RACK >= 2
std::string Model::getFactoryPresetDirectory() {
	return asset::plugin(plugin, "presets/" + slug);
}
#endif

} // namespace plugin
} // namespace rack
