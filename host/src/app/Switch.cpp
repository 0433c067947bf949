/*
 * Moves a parameter one whole step per left press, wrapping from maximum to minimum, or holds it
 * at maximum while a momentary button is down. onDragEnd() only notes the release; the next step()
 * lowers the value, ahead of ParamWidget::step(), which then reports the change in the same pass.
 */
#include <app/Switch.hpp>
#include <random.hpp>

namespace rack {
namespace app {

namespace {

engine::ParamQuantity* quantityOf(ParamWidget* w) {
#if QUORBEL_HOST_RACK >= 2
	return w->getParamQuantity();
#else
	return w->paramQuantity;
#endif
}

} // namespace

#if QUORBEL_HOST_RACK >= 2
void Switch::initParamQuantity() {
	engine::ParamQuantity* pq = getParamQuantity();
	if (!pq)
		return;
	pq->snapEnabled = true;
	pq->smoothEnabled = false;
	if (momentary) {
		pq->resetEnabled = false;
		pq->randomizeEnabled = false;
	}
}
#endif

void Switch::step() {
	if (momentaryPressed)
		momentaryPressed = false;
	if (momentaryReleased) {
		momentaryReleased = false;
		if (engine::ParamQuantity* pq = quantityOf(this))
			pq->setMin();
	}
	ParamWidget::step();
}

void Switch::onDoubleClick(const event::DoubleClick& e) {
	// Two quick presses are two steps of the switch, not a reset.
}

void Switch::onDragStart(const event::DragStart& e) {
	if (e.button != event::MOUSE_BUTTON_LEFT)
		return;
	engine::ParamQuantity* pq = quantityOf(this);
	if (momentary) {
		if (pq)
			pq->setMax();
		momentaryPressed = true;
		return;
	}
	// Rounding first brings a value between steps back to a whole one: 1.2 becomes 2, not 2.2.
	if (pq) {
		if (pq->isMax())
			pq->setMin();
		else
			pq->setValue(std::round(pq->getValue()) + 1.f);
	}
}

void Switch::onDragEnd(const event::DragEnd& e) {
	if (e.button != event::MOUSE_BUTTON_LEFT)
		return;
	if (momentary)
		momentaryReleased = true;
}

#if QUORBEL_HOST_RACK < 2

void Switch::reset() {
	if (paramQuantity && !momentary)
		paramQuantity->reset();
}

void Switch::randomize() {
	if (paramQuantity && !momentary) {
		// The added 1 gives the top step an equal share: with values 0 to 2, a draw of 0.7 gives
		// floor(2.1), which is 2.
		float value = paramQuantity->getMinValue() + std::floor(random::uniform() * (paramQuantity->getRange() + 1.f));
		paramQuantity->setValue(value);
	}
}

#endif

} // namespace app
} // namespace rack
