#include "QuorbelRackWidget.hpp"

#include "QuorbelCombobox.hpp"
#include "QuorbelImage.hpp"
#include "QuorbelLight.hpp"
#include "QuorbelPorts.hpp"
#include "QuorbelRotarySlider.hpp"
#include "QuorbelStaticWidgets.hpp"
#include "QuorbelSwitches.hpp"

#include <iostream>

namespace {

const float pixelsPerMillimetre = 2.952756f;
const float formHeight = 379.42914f;

Vec positionOf(const QuorbelControl& control) {
	return Vec((float)control.bounds[0], (float)control.bounds[1]);
}

QuorbelPort* createPort(const QuorbelControl& control, engine::Module* module, int portId, bool input) {
	QuorbelPort* port = new QuorbelPort;
	port->box.pos = positionOf(control);
	quorbelBindPort(port, module, portId, input);
	return port;
}

// Null for a type that has no parameter widget.
app::ParamWidget* createParamWidget(const QuorbelControl& control, engine::Module* module, int paramId) {
	if (control.type == "rslider")
		return new QuorbelRotarySlider(control, module, paramId);
	if (control.type == "button")
		return new QuorbelButton(control, module, paramId);
	if (control.type == "checkbox")
		return new QuorbelCheckbox(control, module, paramId);
	if (control.type == "combobox")
		return new QuorbelCombobox(control, module, paramId);
	return NULL;
}

} // namespace

QuorbelRackWidget::QuorbelRackWidget(QuorbelRackModule* module) {
	setModule(module);
	setPanel(quorbelLoadSvg("res/QuorbelRack.svg"));
	box.size.x = 120.f;

	if (!module)
		return;
	for (size_t i = 0; i < module->controls.size() && i < module->hostIds.size(); i++)
		addControl(module, module->controls[i], module->hostIds[i]);
}

QuorbelRackWidget::~QuorbelRackWidget() {}

void QuorbelRackWidget::appendContextMenu(ui::Menu* menu) {
	QuorbelRackModule* quorbelModule = dynamic_cast<QuorbelRackModule*>(module);
	if (!quorbelModule || !quorbelModule->usesMidi)
		return;
	menu->addChild(new MenuSeparator);
	quorbelAppendMidiMenu(menu, &quorbelModule->midiInput);
}

void QuorbelRackWidget::addControl(QuorbelRackModule* module, const QuorbelControl& control,
	const QuorbelHostIds& ids) {
	if (ids.inputId >= 0) {
		addInput(createPort(control, module, ids.inputId, true));
	}
	else if (ids.outputId >= 0) {
		addOutput(createPort(control, module, ids.outputId, false));
	}
	else if (ids.lightId >= 0) {
		addChild(new QuorbelLight(control, module, ids.lightId));
	}
	else if (ids.paramId >= 0) {
		app::ParamWidget* widget = createParamWidget(control, module, ids.paramId);
		if (widget)
			addParam(widget);
	}
	// A parameter control past the module's slots has no parameter to turn,
	// so it gets no widget.
	else if (!control.isParameter) {
		addDecoration(control);
	}
}

void QuorbelRackWidget::addDecoration(const QuorbelControl& control) {
	const std::string& type = control.type;
	if (type == "form") {
		QuorbelForm* form = new QuorbelForm;
		form->box.pos = Vec(0, 0);
		form->box.size = Vec(control.width * pixelsPerMillimetre, formHeight);
		form->colour = control.colour;
		std::cout << std::endl << control.bounds[2] << std::endl;
		box.size.x = (float)control.width;
		addChild(form);
	}
	else if (type == "label") {
		addChild(new QuorbelLabel(control));
	}
	else if (type == "groupbox") {
		addChild(new QuorbelGroupbox(control));
	}
	else if (type == "image") {
		addChild(new QuorbelImage(control));
	}
	else if (type == "screw") {
		QuorbelScrew* screw = new QuorbelScrew;
		screw->box.pos = positionOf(control);
		addChild(screw);
	}
}
