#include <app.hpp>
#include <app/ParamWidget.hpp>
#include <ui/Tooltip.hpp>

namespace rack {
namespace app {

namespace {

// NaN never equals itself, so a NaN value would fire every frame; compare
// through isnan instead.
bool sameValue(float a, float b) {
	return a == b || (std::isnan(a) && std::isnan(b));
}

} // namespace

#if QUORBEL_HOST_RACK >= 2

namespace {

struct ParamTooltip : ui::Tooltip {
	ParamWidget* paramWidget = NULL;

	void step() override {
		engine::ParamQuantity* pq = paramWidget->getParamQuantity();
		if (pq) {
			text = pq->getString();
			const std::string description = pq->getDescription();
			if (!description.empty())
				text += "\n" + description;
		}
		Tooltip::step();
	}
};

} // namespace

ParamWidget::~ParamWidget() {
	destroyTooltip();
}

engine::ParamQuantity* ParamWidget::getParamQuantity() {
	if (!module)
		return NULL;
	return module->paramQuantities[paramId];
}

void ParamWidget::createTooltip() {
	if (!getParamQuantity())
		return;
	if (ParamTooltip* t = ui::showTooltip<ParamTooltip>(tooltip))
		t->paramWidget = this;
}

void ParamWidget::destroyTooltip() {
	ui::hideTooltip(tooltip);
}

void ParamWidget::resetAction() {
	engine::ParamQuantity* pq = getParamQuantity();
	if (pq && pq->resetEnabled && pq->isBounded())
		pq->reset();
}

void ParamWidget::step() {
	engine::ParamQuantity* pq = getParamQuantity();
	if (pq) {
		float value = pq->getValue();
		if (!sameValue(value, lastValue)) {
			lastValue = value;
			event::Change eChange;
			onChange(eChange);
		}
	}
	widget::OpaqueWidget::step();
}

void ParamWidget::onDoubleClick(const event::DoubleClick& e) {
	resetAction();
}

void ParamWidget::onEnter(const event::Enter& e) {
	createTooltip();
}

void ParamWidget::onLeave(const event::Leave& e) {
	destroyTooltip();
}

#else

void ParamWidget::step() {
	if (paramQuantity) {
		float value = paramQuantity->getValue();
		if (!sameValue(value, dirtyValue)) {
			dirtyValue = value;
			event::Change eChange;
			onChange(eChange);
		}
	}
	widget::OpaqueWidget::step();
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

#endif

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

} // namespace app
} // namespace rack
