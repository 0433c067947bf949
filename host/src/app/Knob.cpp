#include <app.hpp>
#include <app/Knob.hpp>
#include <random.hpp>
#include <window.hpp>

namespace rack {
namespace app {

namespace {

const float KNOB_SENSITIVITY = 0.0015f;

// A knob answers the mouse only inside its circle, not in its box's corners.
bool insideCircle(const math::Rect& box, math::Vec pos) {
	math::Vec c = box.size.div(2);
	return pos.minus(c).norm() <= c.x;
}

} // namespace

void Knob::onHover(const event::Hover& e) {
	if (insideCircle(box, e.pos))
		ParamWidget::onHover(e);
}

void Knob::onButton(const event::Button& e) {
	if (insideCircle(box, e.pos))
		ParamWidget::onButton(e);
}

void Knob::onDragStart(const event::DragStart& e) {
	if (e.button != event::MOUSE_BUTTON_LEFT)
		return;
	if (paramQuantity) {
		oldValue = paramQuantity->getSmoothValue();
		if (snap)
			snapValue = paramQuantity->getValue();
	}
	if (APP && APP->window)
		APP->window->cursorLock();
}

void Knob::onDragEnd(const event::DragEnd& e) {
	if (e.button != event::MOUSE_BUTTON_LEFT)
		return;
	if (APP && APP->window)
		APP->window->cursorUnlock();
}

void Knob::onDragMove(const event::DragMove& e) {
	if (e.button != event::MOUSE_BUTTON_LEFT)
		return;
	if (!paramQuantity)
		return;
	// Endless encoders move as if their limits were -1 and 1.
	float range = paramQuantity->isBounded() ? paramQuantity->getRange() : 2.f;
	float delta = horizontal ? e.mouseDelta.x : -e.mouseDelta.y;
	delta *= KNOB_SENSITIVITY;
	delta *= speed;
	delta *= range;

	int mods = (APP && APP->window) ? APP->window->getMods() : 0;
	const int mask = event::MOD_SHIFT | event::MOD_CONTROL | event::MOD_ALT | event::MOD_SUPER;
	if ((mods & mask) == event::MOD_CONTROL)
		delta /= 16.f;
	if ((mods & mask) == (event::MOD_CONTROL | event::MOD_SHIFT))
		delta /= 256.f;

	if (snap) {
		snapValue += delta;
		// Rack does not put the limits in order here: a reversed range gives
		// its minimum.
		snapValue = math::clamp(snapValue, paramQuantity->getMinValue(), paramQuantity->getMaxValue());
		paramQuantity->setValue(std::round(snapValue));
	}
	else if (smooth) {
		paramQuantity->setSmoothValue(paramQuantity->getSmoothValue() + delta);
	}
	else {
		paramQuantity->setValue(paramQuantity->getValue() + delta);
	}
}

void Knob::reset() {
	if (paramQuantity && paramQuantity->isBounded()) {
		paramQuantity->reset();
		oldValue = snapValue = paramQuantity->getValue();
	}
}

void Knob::randomize() {
	if (paramQuantity && paramQuantity->isBounded()) {
		float value = math::rescale(random::uniform(), 0.f, 1.f, paramQuantity->getMinValue(), paramQuantity->getMaxValue());
		if (snap)
			value = std::round(value);
		paramQuantity->setValue(value);
	}
}

} // namespace app
} // namespace rack
