#include "QuorbelRackWidget.hpp"

#include "QuorbelCombobox.hpp"
#include "QuorbelImage.hpp"
#include "QuorbelLight.hpp"
#include "QuorbelPorts.hpp"
#include "QuorbelRotarySlider.hpp"
#include "QuorbelStaticWidgets.hpp"
#include "QuorbelSwitches.hpp"

#include <iostream>

QuorbelRackWidget::QuorbelRackWidget(QuorbelRackModule* module) {
	setModule(module);
	setPanel(quorbelLoadSvg("res/QuorbelRack.svg"));
	box.size.x = 120.f;

	if (!module)
		return;

	const float pixelsPerMillimetre = 2.952756f;
	const float formHeight = 379.42914f;

	int paramId = 0;
	int inputId = 0;
	int outputId = 0;
	int lightId = 0;

	for (size_t i = 0; i < module->controls.size(); i++) {
		const QuorbelControl& c = module->controls[i];
		const std::string& type = c.type;
		const Vec pos((float)c.bounds[0], (float)c.bounds[1]);

		if (type == "form") {
			QuorbelForm* form = new QuorbelForm;
			form->box.pos = Vec(0, 0);
			form->box.size = Vec(c.width * pixelsPerMillimetre, formHeight);
			form->colour = c.colour;
			std::cout << std::endl << c.bounds[2] << std::endl;
			box.size.x = (float)c.width;
			addChild(form);
		}
		else if (type == "label") {
			addChild(new QuorbelLabel(c));
		}
		else if (type == "groupbox") {
			addChild(new QuorbelGroupbox(c));
		}
		else if (type == "image") {
			addChild(new QuorbelImage(c));
		}
		else if (type == "cvinput") {
			QuorbelPort* port = new QuorbelPort;
			port->box.pos = pos;
			quorbelBindPort(port, module, inputId++, true);
			addInput(port);
		}
		else if (type == "cvoutput") {
			QuorbelPort* port = new QuorbelPort;
			port->box.pos = pos;
			quorbelBindPort(port, module, outputId++, false);
			addOutput(port);
		}
		else if (type == "light") {
			addChild(new QuorbelLight(c, module, lightId++));
		}
		else if (type == "screw") {
			QuorbelScrew* screw = new QuorbelScrew;
			screw->box.pos = pos;
			addChild(screw);
		}
		else if (c.isParameter) {
			// The module configured no parameter for controls beyond its slots.
			if (paramId >= QuorbelRackModule::MAX_PARAMETERS)
				continue;
			if (type == "rslider")
				addParam(new QuorbelRotarySlider(c, module, paramId++));
			else if (type == "button")
				addParam(new QuorbelButton(c, module, paramId++));
			else if (type == "checkbox")
				addParam(new QuorbelCheckbox(c, module, paramId++));
			else if (type == "combobox")
				addParam(new QuorbelCombobox(c, module, paramId++));
		}
	}
}

QuorbelRackWidget::~QuorbelRackWidget() {}
