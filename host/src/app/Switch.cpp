#include <app/Switch.hpp>
#include <random.hpp>

namespace rack {
namespace app {

void Switch::step() {
	if (momentaryPressed)
		momentaryPressed = false;
	if (momentaryReleased) {
		momentaryReleased = false;
		if (paramQuantity)
			paramQuantity->setMin();
	}
	ParamWidget::step();
}

void Switch::onDoubleClick(const event::DoubleClick& e) {
	// Two quick presses are two steps of the switch, not a reset.
}

void Switch::onDragStart(const event::DragStart& e) {
	if (e.button != event::MOUSE_BUTTON_LEFT)
		return;
	if (momentary) {
		if (paramQuantity)
			paramQuantity->setMax();
		momentaryPressed = true;
		return;
	}
	if (paramQuantity) {
		if (paramQuantity->isMax())
			paramQuantity->setMin();
		else
			paramQuantity->setValue(std::round(paramQuantity->getValue()) + 1.f);
	}
}

void Switch::onDragEnd(const event::DragEnd& e) {
	if (e.button != event::MOUSE_BUTTON_LEFT)
		return;
	if (momentary)
		momentaryReleased = true;
}

void Switch::reset() {
	if (paramQuantity && !momentary)
		paramQuantity->reset();
}

void Switch::randomize() {
	if (paramQuantity && !momentary) {
		float value = paramQuantity->getMinValue() + std::floor(random::uniform() * (paramQuantity->getRange() + 1.f));
		paramQuantity->setValue(value);
	}
}

} // namespace app
} // namespace rack
