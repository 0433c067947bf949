#pragma once
#include "../engine/Module.hpp"
#include "../plugin/Model.hpp"
#include "../widget/OpaqueWidget.hpp"
#include "../window.hpp"
#include "ParamWidget.hpp"
#include "PortWidget.hpp"
#include "common.hpp"

namespace rack {
namespace app {

struct ModuleWidget : widget::OpaqueWidget {
	plugin::Model* model = NULL;
	// Owned: deleted after the children when the panel goes.
	engine::Module* module = NULL;
	widget::Widget* panel = NULL;
	std::vector<ParamWidget*> params;
	std::vector<PortWidget*> outputs;
	std::vector<PortWidget*> inputs;

	ModuleWidget();
	~ModuleWidget() override;

	void setModule(engine::Module* module);
	void setPanel(std::shared_ptr<Svg> svg);

	void addParam(ParamWidget* param);
	void addOutput(PortWidget* output);
	void addInput(PortWidget* input);
	ParamWidget* getParam(int paramId);
	PortWidget* getOutput(int outputId);
	PortWidget* getInput(int inputId);

	void draw(const DrawArgs& args) override;
	void onButton(const event::Button& e) override;

	// The module object of a patch, as Rack saves it.
	json_t* toJson();
	// False, with the reason, when the object is of another plug-in or model.
	bool fromJson(json_t* moduleJ, std::string* error = NULL);

	// The context menu's Initialise and Randomise.
	void resetAction();
	void randomizeAction();
};

} // namespace app
} // namespace rack
