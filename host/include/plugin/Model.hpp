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

	virtual ~Model() {}
	virtual engine::Module* createModule() {
		return NULL;
	}
	virtual app::ModuleWidget* createModuleWidget() {
		return NULL;
	}
	// The module browser's preview: a panel without a module.
	virtual app::ModuleWidget* createModuleWidgetNull() {
		return NULL;
	}
};

} // namespace plugin
} // namespace rack
