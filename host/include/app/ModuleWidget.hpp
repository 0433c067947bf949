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
#if QUORBEL_HOST_RACK < 2
	widget::Widget* panel = NULL;
	std::vector<ParamWidget*> params;
	std::vector<PortWidget*> outputs;
	std::vector<PortWidget*> inputs;
#endif

	ModuleWidget();
	~ModuleWidget() override;

	void setModule(engine::Module* module);
	void setPanel(std::shared_ptr<Svg> svg);
#if QUORBEL_HOST_RACK >= 2
	void setModel(plugin::Model* model);
	// Puts the panel under every other child and takes its width, rounded
	// to the rack's grid (12 HP when it has none).
	void setPanel(widget::Widget* panel);
	widget::Widget* getPanel() { return panel; }
#endif

	void addParam(ParamWidget* param);
	void addOutput(PortWidget* output);
	void addInput(PortWidget* input);
	ParamWidget* getParam(int paramId);
	PortWidget* getOutput(int outputId);
	PortWidget* getInput(int inputId);
#if QUORBEL_HOST_RACK >= 2
	// The widgets of each kind among the children, in order.
	std::vector<ParamWidget*> getParams();
	std::vector<PortWidget*> getInputs();
	std::vector<PortWidget*> getOutputs();
	std::vector<PortWidget*> getPorts();
#endif

	void draw(const DrawArgs& args) override;
#if QUORBEL_HOST_RACK >= 2
	// Layer -1 is the module's shadow, which a headless host leaves out: it
	// lies under the panel or outside the module.
	void drawLayer(const DrawArgs& args, int layer) override;
#endif
	void onButton(const event::Button& e) override;

	// The module object of a patch, as Rack saves it.
	json_t* toJson();
	// False, with the reason, when the object is of another plug-in or model.
	bool fromJson(json_t* moduleJ, std::string* error = NULL);

	// The context menu's Initialise and Randomise.
	void resetAction();
	void randomizeAction();

#if QUORBEL_HOST_RACK >= 2
private:
	widget::Widget* panel = NULL;
#endif
};

} // namespace app
} // namespace rack
