#pragma once
#include "../engine/Module.hpp"
#include "MultiLightWidget.hpp"

namespace rack {
namespace app {

struct ModuleLightWidget : MultiLightWidget {
	engine::Module* module = NULL;
	int firstLightId = 0;

	void step() override;
};

} // namespace app
} // namespace rack
