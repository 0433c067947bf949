#pragma once
#include "../engine/Module.hpp"
#include "../engine/ParamQuantity.hpp"
#include "../ui/Menu.hpp"
#include "../widget/OpaqueWidget.hpp"
#include "common.hpp"

namespace rack {
namespace ui {
struct Tooltip;
}
namespace app {

struct ParamWidget : widget::OpaqueWidget {
#if QUORBEL_HOST_RACK >= 2
	engine::Module* module = NULL;
	int paramId = -1;

	~ParamWidget() override;
	// The module's quantity for paramId; null without a module.
	engine::ParamQuantity* getParamQuantity();
	// Sets up the quantity as this kind of widget needs it (snapping,
	// smoothing). createParam calls it; a widget made another way calls it
	// itself.
	virtual void initParamQuantity() {}
	void createTooltip();
	void destroyTooltip();
	// Double-click: the quantity back to its default, if it allows it.
	void resetAction();
#else
	engine::ParamQuantity* paramQuantity = NULL;
	// The value the last step read from the quantity; NaN until the first step.
	float dirtyValue = NAN;
#endif

	void step() override;
	void draw(const DrawArgs& args) override;
	// A right click opens the parameter's menu.
	void onButton(const event::Button& e) override;
	void onDoubleClick(const event::DoubleClick& e) override;
	void onEnter(const event::Enter& e) override;
	void onLeave(const event::Leave& e) override;

	// The parameter's menu at the mouse: its label and value, a field to type
	// a value into, and Initialize; then what appendContextMenu adds.
	void createContextMenu();
	virtual void appendContextMenu(ui::Menu* menu) {}

#if QUORBEL_HOST_RACK < 2
	// The menu's Initialize and a double click.
	void resetAction();
	virtual void reset();
	virtual void randomize();
#else
private:
	// What the last step read, to tell the widget when the value changes.
	float lastValue = NAN;
	ui::Tooltip* tooltip = NULL;
#endif
};

} // namespace app
} // namespace rack
