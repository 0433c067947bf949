/*
 * Ties a control to its parameter's quantity: step() compares the value with the one last seen and
 * sends a Change event when they differ, so the widget follows changes it did not make itself. A
 * right click opens a menu to read, type or reset the value, a double click resets it, and in Rack
 * 2 builds hovering shows a tooltip. Below 2 the quantity is a field of the widget, from 2 on it
 * is looked up in the module, and either way it may be absent.
 */
#include <app.hpp>
#include <app/ParamWidget.hpp>
#include <app/Scene.hpp>
#include <helpers.hpp>
#include <ui/MenuLabel.hpp>
#include <ui/MenuOverlay.hpp>
#include <ui/TextField.hpp>
#include <ui/Tooltip.hpp>

namespace rack {
namespace app {

namespace {

// NaN never equals itself, so a NaN value would fire every frame; compare
// through isnan instead.
bool sameValue(float a, float b) {
	return a == b || (std::isnan(a) && std::isnan(b));
}

engine::ParamQuantity* quantityOf(ParamWidget* w) {
#if QUORBEL_HOST_RACK >= 2
	return w->getParamQuantity();
#else
	return w->paramQuantity;
#endif
}

// The menu's first row: the quantity's label and value, kept up to date.
struct ParamLabel : ui::MenuLabel {
	ParamWidget* paramWidget = NULL;
	void step() override {
		if (engine::ParamQuantity* pq = quantityOf(paramWidget))
			text = pq->getString();
		ui::MenuLabel::step();
	}
};

// The value as the user sees it, ready to be typed over; Enter sets what was
// typed and closes the menu.
struct ParamField : ui::TextField {
	ParamWidget* paramWidget = NULL;

	void step() override {
		// The field has the keyboard for as long as the menu is open.
		if (APP && APP->event)
			APP->event->setSelected(this);
		ui::TextField::step();
	}

	// The value is read once, here, so it does not change under the user's typing as the label's
	// text does. Selecting it all lets the first key replace it.
	void setParamWidget(ParamWidget* w) {
		paramWidget = w;
		if (engine::ParamQuantity* pq = quantityOf(paramWidget))
			text = pq->getDisplayValueString();
		selectAll();
	}

	// Enter is handled before the text field sees it. Consuming the event gives it a target, so
	// the check at the end keeps it from the base class, while other keys go on to edit the text.
	void onSelectKey(const event::SelectKey& e) override {
		if (e.action == event::ACTION_PRESS && (e.key == event::KEY_ENTER || e.key == event::KEY_KP_ENTER)) {
			if (engine::ParamQuantity* pq = quantityOf(paramWidget))
				pq->setDisplayValueString(text);
			ui::MenuOverlay* overlay = getAncestorOfType<ui::MenuOverlay>();
			if (overlay)
				overlay->requestDelete();
			e.consume(this);
		}
		if (!e.getTarget())
			ui::TextField::onSelectKey(e);
	}
};

struct ParamResetItem : ui::MenuItem {
	ParamWidget* paramWidget = NULL;
	void onAction(const event::Action& e) override {
		paramWidget->resetAction();
	}
};

#if QUORBEL_HOST_RACK >= 2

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

#endif

} // namespace

#if QUORBEL_HOST_RACK >= 2

// The tooltip holds a plain pointer to this widget and reads it on each step, so it must go first.
ParamWidget::~ParamWidget() {
	destroyTooltip();
}

// NULL without a module; otherwise paramId must be a valid index into the quantities.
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

// Serves the double click and the menu item alike. A quantity that is unbounded or has reset
// disabled, as Switch arranges for momentary buttons, keeps its value.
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

void ParamWidget::onEnter(const event::Enter& e) {}

void ParamWidget::onLeave(const event::Leave& e) {}

void ParamWidget::resetAction() {
	reset();
}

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
	if (e.action == event::ACTION_PRESS && e.button == event::MOUSE_BUTTON_LEFT && (e.mods & event::MOD_MASK) == 0)
		e.consume(this);
	// Consumed whether or not a menu opens, so that ModuleWidget::onButton() sees the press as
	// taken and does not open the module's menu as well.
	if (e.action == event::ACTION_PRESS && e.button == event::MOUSE_BUTTON_RIGHT && (e.mods & event::MOD_MASK) == 0) {
		if (quantityOf(this) && APP && APP->scene)
			createContextMenu();
		e.consume(this);
	}
}

void ParamWidget::onDoubleClick(const event::DoubleClick& e) {
	resetAction();
}

void ParamWidget::createContextMenu() {
	ui::Menu* menu = createMenu();

	ParamLabel* paramLabel = new ParamLabel;
	paramLabel->paramWidget = this;
	menu->addChild(paramLabel);

	ParamField* paramField = new ParamField;
	paramField->box.size.x = 100;
	paramField->setParamWidget(this);
	menu->addChild(paramField);

	ParamResetItem* resetItem = new ParamResetItem;
	resetItem->text = "Initialize";
	resetItem->rightText = "Double-click";
	resetItem->paramWidget = this;
	menu->addChild(resetItem);

	appendContextMenu(menu);
}

} // namespace app
} // namespace rack
