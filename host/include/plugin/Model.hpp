#pragma once
#include "../common.hpp"

namespace rack {

namespace app {
struct ModuleWidget;
}
namespace engine {
struct Module;
}

namespace plugin {

struct Plugin;

struct Model {
	Plugin* plugin = NULL;
	std::string slug;
	std::string name;
	std::string description;
#if QUORBEL_HOST_RACK >= 2
	// Rack's tags (rack::tag), by number; the manifest's unknown ones are
	// left out.
	std::list<int> tagIds;
	std::string manualUrl;
	std::string modularGridUrl;
	// Still loadable from patches, but not listed in the browser.
	bool hidden = false;
#else
	std::vector<int> tags;
	// The files of <plug-in>/presets/<slug>/, sorted, as the loader found
	// them: the module menu's factory presets.
	std::list<std::string> presetPaths;
#endif

	virtual ~Model() {}
#if QUORBEL_HOST_RACK >= 2
	// <plug-in>/presets/<slug>, read afresh whenever the Preset menu opens.
	std::string getFactoryPresetDirectory();
#endif
	virtual engine::Module* createModule() {
		return NULL;
	}
#if QUORBEL_HOST_RACK >= 2
	// The panel for a module the engine made; a null module gives the
	// module browser's preview.
	virtual app::ModuleWidget* createModuleWidget(engine::Module* module) {
		return NULL;
	}
#else
	virtual app::ModuleWidget* createModuleWidget() {
		return NULL;
	}
	// The module browser's preview: a panel without a module.
	virtual app::ModuleWidget* createModuleWidgetNull() {
		return NULL;
	}
#endif
};

} // namespace plugin
} // namespace rack
