/*
 * Turns mouse drags on a round knob into parameter changes. A left drag may lock the cursor at its
 * start, scales the mouse movement by sensitivity, speed, modifier keys and the parameter's range,
 * and unlocks the cursor at its end. Snapping keeps fractions between moves so that slow drags
 * still add up. In Rack 2 the quantity's own flag decides whether a drag snaps; in Rack 1 the
 * knob's does.
 */
#include <app.hpp>
#include <app/Knob.hpp>
#include <random.hpp>
#include <settings.hpp>
#include <window.hpp>

namespace rack {
namespace app {

namespace {

// A knob answers the mouse only inside its circle, not in its box's corners.
bool insideCircle(const math::Rect& box, math::Vec pos) {
	math::Vec c = box.size.div(2);
	// The radius is half the width; the height only moves the centre.
	return pos.minus(c).norm() <= c.x;
}

int modifiers() {
	return ((APP && APP->window) ? APP->window->getMods() : 0) & event::MOD_MASK;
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

void Knob::onDragEnd(const event::DragEnd& e) {
	if (e.button != event::MOUSE_BUTTON_LEFT)
		return;
	// This does not look at settings::allowCursorLock, so switching the setting off in mid-drag
	// still frees the cursor.
	if (APP && APP->window)
		APP->window->cursorUnlock();
}

#if QUORBEL_HOST_RACK >= 2

void Knob::initParamQuantity() {
	engine::ParamQuantity* pq = getParamQuantity();
	if (!pq)
		return;
	pq->snapEnabled = snap;
	// Snapping rules out smoothing. Rack 2 drags read snapEnabled from the quantity, so a later
	// change to snap does not reach them until this runs again.
	pq->smoothEnabled = smooth && !snap;
}

void Knob::onDragStart(const event::DragStart& e) {
	if (e.button != event::MOUSE_BUTTON_LEFT)
		return;
	engine::ParamQuantity* pq = getParamQuantity();
	if (pq) {
		oldValue = pq->getValue();
		snapDelta = 0.f;
	}
	if (settings::allowCursorLock && APP && APP->window)
		APP->window->cursorLock();
}

void Knob::onDragMove(const event::DragMove& e) {
	if (e.button != event::MOUSE_BUTTON_LEFT)
		return;
	engine::ParamQuantity* pq = getParamQuantity();
	if (!pq)
		return;
	// The range per turn of the knob's travel; endless encoders move one
	// unit per turn.
	float rangeRatio = 1.f;
	// A range of 10 over three quarters of a turn gives 10 / 0.75, about 13.3 per turn.
	if (pq->isBounded())
		rangeRatio = pq->getRange() / ((maxAngle - minAngle) / float(2 * M_PI));

	// Screen y grows downward, so the sign is turned to make an upward drag raise the value.
	float delta = horizontal ? e.mouseDelta.x : -e.mouseDelta.y;
	delta *= settings::knobLinearSensitivity;
	delta *= speed;
	const int mods = modifiers();
	// The comparisons are exact: Control with Alt held as well matches none of them and drags at
	// normal speed.
	if (mods == event::MOD_CONTROL)
		delta /= 10.f;
	else if (mods == event::MOD_SHIFT)
		delta *= 4.f;
	else if (mods == (event::MOD_CONTROL | event::MOD_SHIFT))
		delta /= 100.f;
	delta *= rangeRatio;

	if (pq->snapEnabled) {
		// Whole steps only, once the drag has gathered one.
		snapDelta += delta;
		// Truncation goes toward zero, so both directions behave alike: a gathered 1.2 moves one
		// step and keeps 0.2, and -1.2 moves one step down and keeps -0.2.
		delta = std::trunc(snapDelta);
		snapDelta -= delta;
	}
	pq->setValue(pq->getValue() + delta);
}

#else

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

namespace {
const float KNOB_SENSITIVITY = 0.0015f;
} // namespace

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

	const int mods = modifiers();
	if (mods == event::MOD_CONTROL)
		delta /= 16.f;
	if (mods == (event::MOD_CONTROL | event::MOD_SHIFT))
		delta /= 256.f;

	if (snap) {
		// snapValue stays unrounded between moves: from 2, two moves of 0.3 reach 2.6 and set 3.
		// Rounding it here would lose each small move.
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
		// snapValue follows the reset, or the next move of a snapping drag would jump back to the
		// old position.
		oldValue = snapValue = paramQuantity->getValue();
	}
}

void Knob::randomize() {
	if (paramQuantity && paramQuantity->isBounded()) {
		float value =
			math::rescale(random::uniform(), 0.f, 1.f, paramQuantity->getMinValue(), paramQuantity->getMaxValue());
		if (snap)
			value = std::round(value);
		paramQuantity->setValue(value);
	}
}

#endif

} // namespace app
} // namespace rack
