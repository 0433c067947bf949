#pragma once
#include "../engine/Module.hpp"
#include "../widget/OpaqueWidget.hpp"
#include "common.hpp"

namespace rack {
namespace ui {
struct Tooltip;
}
namespace app {

struct PortWidget : widget::OpaqueWidget {
	engine::Module* module = NULL;
#if QUORBEL_HOST_RACK >= 2
	engine::Port::Type type = engine::Port::INPUT;
#else
	enum Type { OUTPUT, INPUT };
	Type type = OUTPUT;
#endif
	int portId = 0;

#if QUORBEL_HOST_RACK >= 2
	~PortWidget() override;
	engine::Port* getPort();
	// The module's record for this jack. Rack reads it unchecked, and its
	// tooltip dereferences it: a jack without one crashes Rack 2.
	engine::PortInfo* getPortInfo();
	void createTooltip();
	void destroyTooltip();
	void onEnter(const event::Enter& e) override;
	void onLeave(const event::Leave& e) override;
#endif
	void draw(const DrawArgs& args) override;

#if QUORBEL_HOST_RACK >= 2
private:
	ui::Tooltip* tooltip = NULL;
#endif
};

} // namespace app
} // namespace rack
