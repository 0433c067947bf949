#include <app/ParamWidget.hpp>

namespace rack {
namespace app {

void ParamWidget::step() {
	if (paramQuantity) {
		float value = paramQuantity->getValue();
		// NaN never equals itself, so a NaN value would fire every frame;
		// compare bit patterns through isnan instead.
		bool same = value == dirtyValue || (std::isnan(value) && std::isnan(dirtyValue));
		if (!same) {
			dirtyValue = value;
			event::Change eChange;
			onChange(eChange);
		}
	}
	widget::OpaqueWidget::step();
}

void ParamWidget::draw(const DrawArgs& args) {
	widget::OpaqueWidget::draw(args);
}

void ParamWidget::onButton(const event::Button& e) {
	widget::OpaqueWidget::onButton(e);
	// A left press without modifiers belongs to this parameter even when a
	// child saw it first.
	if (e.action == event::ACTION_PRESS && e.button == event::MOUSE_BUTTON_LEFT &&
		(e.mods & (event::MOD_SHIFT | event::MOD_CONTROL | event::MOD_ALT | event::MOD_SUPER)) == 0)
		e.consume(this);
}

void ParamWidget::onDoubleClick(const event::DoubleClick& e) {
	reset();
}

void ParamWidget::onEnter(const event::Enter& e) {}

void ParamWidget::onLeave(const event::Leave& e) {}

void ParamWidget::reset() {
	if (paramQuantity)
		paramQuantity->reset();
}

void ParamWidget::randomize() {
	if (paramQuantity && paramQuantity->randomizable)
		paramQuantity->randomize();
}

} // namespace app
} // namespace rack
