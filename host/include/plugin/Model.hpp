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
	std::vector<std::string> tags;
#if QUORBEL_HOST_RACK >= 2
	std::string manualUrl;
	std::string modularGridUrl;
	// Still loadable from patches, but not listed in the browser.
	bool hidden = false;
#endif

	virtual ~Model() {}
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
