/*
 * Builds the pieces a plug-in hands to the host: models that make modules and their panels,
 * widgets placed on a panel and tied to a module by index, and menus. The templates allocate an
 * object with new, fill in its public fields after construction and return the raw pointer. A
 * constructor therefore cannot count on those fields yet. The model and menu item helpers differ
 * between the two host flavours, while the widget helpers keep one signature for both.
 */
#pragma once
#include "app/ModuleWidget.hpp"
#include "app/ParamWidget.hpp"
#include "app/PortWidget.hpp"
#include "app/ModuleLightWidget.hpp"
#include "app/Scene.hpp"
#include "app.hpp"
#include "ui/Menu.hpp"
#include "ui/MenuItem.hpp"
#include "ui/MenuLabel.hpp"
#include "ui/MenuOverlay.hpp"
#include "engine/Module.hpp"
#include "plugin/Model.hpp"

#include <functional>

namespace rack {

#if QUORBEL_HOST_RACK >= 2

// The local class carries both types, so a caller holding only a plugin::Model can still create
// the right module and panel.
template <class TModule, class TModuleWidget>
plugin::Model* createModel(std::string slug) {
	struct TModel : plugin::Model {
		engine::Module* createModule() override {
			engine::Module* m = new TModule;
			// Set after construction, so TModule's constructor cannot rely on it.
			m->model = this;
			return m;
		}
		app::ModuleWidget* createModuleWidget(engine::Module* m) override {
			TModule* tm = NULL;
			// Without a module the panel's constructor receives a null TModule, so it must not
			// dereference it unchecked.
			if (m) {
				assert(m->model == this);
				tm = dynamic_cast<TModule*>(m);
			}
			app::ModuleWidget* mw = new TModuleWidget(tm);
			// The panel's constructor must have called setModule.
			assert(mw->module == m);
			mw->setModel(this);
			return mw;
		}
	};

	plugin::Model* o = new TModel;
	o->slug = slug;
	return o;
}

#else

template <class TModule, class TModuleWidget, typename... Tags>
plugin::Model* createModel(std::string slug) {
	struct TModel : plugin::Model {
		engine::Module* createModule() override {
			engine::Module* m = new TModule;
			m->model = this;
			return m;
		}
		app::ModuleWidget* createModuleWidget() override {
			// Here the panel gets a new module of its own, where the Rack 2 version is given an
			// existing one.
			TModule* m = new TModule;
			// The qualified name reaches the base field even if TModule declares a member called
			// model.
			m->engine::Module::model = this;
			app::ModuleWidget* mw = new TModuleWidget(m);
			mw->model = this;
			return mw;
		}
		app::ModuleWidget* createModuleWidgetNull() override {
			app::ModuleWidget* mw = new TModuleWidget(NULL);
			mw->model = this;
			return mw;
		}
	};

	plugin::Model* o = new TModel;
	o->slug = slug;
	return o;
}

#endif

template <class TWidget>
TWidget* createWidget(math::Vec pos) {
	TWidget* o = new TWidget;
	o->box.pos = pos;
	return o;
}

template <class TWidget>
TWidget* createWidgetCentered(math::Vec pos) {
	TWidget* o = createWidget<TWidget>(pos);
	// The size must already be set by TWidget's constructor. A 20 by 10 widget centred on (50, 50)
	// gets its corner at (40, 45).
	o->box.pos = o->box.pos.minus(o->box.size.div(2));
	return o;
}

template <class TParamWidget>
TParamWidget* createParam(math::Vec pos, engine::Module* module, int paramId) {
	TParamWidget* o = new TParamWidget;
	o->box.pos = pos;
#if QUORBEL_HOST_RACK >= 2
	o->module = module;
	o->paramId = paramId;
	// Must follow the two assignments above, so that a widget's override finds its module and
	// parameter number.
	o->initParamQuantity();
#else
	// Without a module there is no list to index, and the widget keeps the paramQuantity it was
	// constructed with. Otherwise paramId must be within the list, as nothing checks it here.
	if (module)
		o->paramQuantity = module->paramQuantities[paramId];
#endif
	return o;
}

template <class TParamWidget>
TParamWidget* createParamCentered(math::Vec pos, engine::Module* module, int paramId) {
	TParamWidget* o = createParam<TParamWidget>(pos, module, paramId);
	o->box.pos = o->box.pos.minus(o->box.size.div(2));
	return o;
}

template <class TPortWidget>
TPortWidget* createInput(math::Vec pos, engine::Module* module, int inputId) {
	TPortWidget* o = new TPortWidget;
	o->box.pos = pos;
	// May be null; it is stored without being dereferenced, and inputId is not checked against the
	// module's jacks.
	o->module = module;
#if QUORBEL_HOST_RACK >= 2
	o->type = engine::Port::INPUT;
#else
	o->type = app::PortWidget::INPUT;
#endif
	o->portId = inputId;
	return o;
}

template <class TPortWidget>
TPortWidget* createOutput(math::Vec pos, engine::Module* module, int outputId) {
	TPortWidget* o = new TPortWidget;
	o->box.pos = pos;
	o->module = module;
#if QUORBEL_HOST_RACK >= 2
	o->type = engine::Port::OUTPUT;
#else
	o->type = app::PortWidget::OUTPUT;
#endif
	o->portId = outputId;
	return o;
}

template <class TModuleLightWidget>
TModuleLightWidget* createLight(math::Vec pos, engine::Module* module, int firstLightId) {
	TModuleLightWidget* o = new TModuleLightWidget;
	o->box.pos = pos;
	o->module = module;
	o->firstLightId = firstLightId;
	return o;
}

template <class TMenuLabel = ui::MenuLabel>
TMenuLabel* createMenuLabel(std::string text) {
	TMenuLabel* o = new TMenuLabel;
	o->text = text;
	return o;
}

template <class TMenuItem = ui::MenuItem>
TMenuItem* createMenuItem(std::string text, std::string rightText = "") {
	TMenuItem* o = new TMenuItem;
	o->text = text;
	o->rightText = rightText;
	return o;
}

// A menu at the mouse, in an overlay of its own on the scene, which owns it.
template <class TMenu = ui::Menu>
TMenu* createMenu() {
	assert(APP && APP->scene);
	TMenu* o = new TMenu;
	o->box.pos = APP->scene->mousePos;
	ui::MenuOverlay* menuOverlay = new ui::MenuOverlay;
	menuOverlay->addChild(o);
	APP->scene->addChild(menuOverlay);
	return o;
}

#if QUORBEL_HOST_RACK >= 2

// Rack 2's menu items made of functions: an action, a check mark, a submenu.
namespace helpers {

// Either function may be left empty: the action then does nothing, and no child menu is made.
struct FunctionMenuItem : ui::MenuItem {
	std::function<void()> action;
	std::function<void(ui::Menu*)> childMenu;
	bool alwaysConsume = false;

	void onAction(const event::Action& e) override {
		if (action)
			action();
	}
	ui::Menu* createChildMenu() override {
		if (!childMenu)
			return NULL;
		ui::Menu* menu = new ui::Menu;
		// Runs anew for each child menu created, so the entries can reflect the state at that
		// moment.
		childMenu(menu);
		return menu;
	}
};

} // namespace helpers

// Builds on the two-argument overload above, then adds the behaviour. The action is stored in the
// item and runs later, so whatever it captures by reference must outlive the item.
template <class TMenuItem = ui::MenuItem>
ui::MenuItem* createMenuItem(std::string text, std::string rightText, std::function<void()> action,
	bool disabled = false, bool alwaysConsume = false) {
	helpers::FunctionMenuItem* item = createMenuItem<helpers::FunctionMenuItem>(text, rightText);
	item->action = action;
	item->disabled = disabled;
	item->alwaysConsume = alwaysConsume;
	return item;
}

// A check mark, after the right text, while `checked` says so.
template <class TMenuItem = ui::MenuItem>
ui::MenuItem* createCheckMenuItem(std::string text, std::string rightText, std::function<bool()> checked,
	std::function<void()> action, bool disabled = false, bool alwaysConsume = false) {
	struct CheckMenuItem : helpers::FunctionMenuItem {
		std::string plainRightText;
		std::function<bool()> checked;
		void step() override {
			// Starts again from the plain text on each step; appending to the previous result
			// would pile up check marks.
			rightText = plainRightText;
			// Called without a test for emptiness, so `checked` must hold a function; an empty
			// std::function throws when called.
			if (checked()) {
				if (!rightText.empty())
					rightText += "  ";
				rightText += CHECKMARK_STRING;
			}
			helpers::FunctionMenuItem::step();
		}
	};
	CheckMenuItem* item = createMenuItem<CheckMenuItem>(text, rightText);
	item->plainRightText = rightText;
	item->checked = checked;
	item->action = action;
	item->disabled = disabled;
	item->alwaysConsume = alwaysConsume;
	// Right at once, before its first step.
	item->step();
	return item;
}

// The arrow follows the right text after two spaces, or stands alone when that text is empty.
// `createMenu` is kept in the item and fills the submenu only when createChildMenu runs.
template <class TMenuItem = ui::MenuItem>
ui::MenuItem* createSubmenuItem(std::string text, std::string rightText, std::function<void(ui::Menu* menu)> createMenu,
	bool disabled = false) {
	helpers::FunctionMenuItem* item =
		createMenuItem<helpers::FunctionMenuItem>(text, rightText + (rightText.empty() ? "" : "  ") + RIGHT_ARROW);
	item->childMenu = createMenu;
	item->disabled = disabled;
	return item;
}

#endif

} // namespace rack
