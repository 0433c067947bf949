#pragma once
#include "../engine/Module.hpp"
#include "MultiLightWidget.hpp"

namespace rack {
namespace ui {
struct Tooltip;
}
namespace app {

struct ModuleLightWidget : MultiLightWidget {
	engine::Module* module = NULL;
	int firstLightId = 0;

#if QUORBEL_HOST_RACK >= 2
	~ModuleLightWidget() override;
	// The module's record for firstLightId, unchecked as in Rack; null means
	// no tooltip.
	engine::LightInfo* getLightInfo();
	void createTooltip();
	void destroyTooltip();
	// Takes the hover, for the tooltip, but lets presses through.
	void onHover(const event::Hover& e) override;
	void onEnter(const event::Enter& e) override;
	void onLeave(const event::Leave& e) override;
#endif
	void step() override;

#if QUORBEL_HOST_RACK >= 2
private:
	ui::Tooltip* tooltip = NULL;
#endif
};

} // namespace app
} // namespace rack
