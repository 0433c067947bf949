#include <app.hpp>
#include <app/ParamWidget.hpp>
#include <app/Scene.hpp>
#include <helpers.hpp>
#include <ui/MenuLabel.hpp>
#include <ui/MenuOverlay.hpp>
#include <ui/TextField.hpp>

namespace rack {
namespace app {

// The menu's first row: the quantity's label and value, kept up to date.
struct ParamLabel : ui::MenuLabel {
	ParamWidget* paramWidget = NULL;
	void step() override {
		if (paramWidget->paramQuantity)
			text = paramWidget->paramQuantity->getString();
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

	void setParamWidget(ParamWidget* w) {
		paramWidget = w;
		if (paramWidget->paramQuantity)
			text = paramWidget->paramQuantity->getDisplayValueString();
		selectAll();
	}

	void onSelectKey(const event::SelectKey& e) override {
		if (e.action == event::ACTION_PRESS && (e.key == event::KEY_ENTER || e.key == event::KEY_KP_ENTER)) {
			if (paramWidget->paramQuantity)
				paramWidget->paramQuantity->setDisplayValueString(text);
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
	if (e.action == event::ACTION_PRESS && e.button == event::MOUSE_BUTTON_LEFT && (e.mods & event::MOD_MASK) == 0)
		e.consume(this);
	if (e.action == event::ACTION_PRESS && e.button == event::MOUSE_BUTTON_RIGHT && (e.mods & event::MOD_MASK) == 0) {
		if (paramQuantity && APP && APP->scene)
			createContextMenu();
		e.consume(this);
	}
}

void ParamWidget::onDoubleClick(const event::DoubleClick& e) {
	resetAction();
}

void ParamWidget::onEnter(const event::Enter& e) {}

void ParamWidget::onLeave(const event::Leave& e) {}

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

} // namespace app
} // namespace rack
