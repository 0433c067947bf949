#pragma once
#include "../engine/ParamQuantity.hpp"
#include "../ui/Menu.hpp"
#include "../widget/OpaqueWidget.hpp"
#include "common.hpp"

namespace rack {
namespace app {

struct ParamWidget : widget::OpaqueWidget {
	engine::ParamQuantity* paramQuantity = NULL;
	// The value the last step read from the quantity; NaN until the first step.
	float dirtyValue = NAN;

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
	// The menu's Initialize and a double click.
	void resetAction();

	virtual void reset();
	virtual void randomize();
};

} // namespace app
} // namespace rack
