#pragma once
#include "../engine/Module.hpp"
#include "../plugin/Model.hpp"
#include "../ui/Menu.hpp"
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
	// A right click beside every control opens the module's menu.
	void onButton(const event::Button& e) override;
	// Ctrl+I, Ctrl+R and Ctrl+E with the mouse over the module.
	void onHoverKey(const event::HoverKey& e) override;

	// The module object of a patch, as Rack saves it.
	json_t* toJson();
	// False, with the reason, when the object is of another plug-in or model.
	bool fromJson(json_t* moduleJ, std::string* error = NULL);

	// A module preset (.vcvm): the module object on its own. Saving adds
	// ".vcvm" to a name without an extension and replaces the file only once
	// the new one is complete. False, with the reason, when the file cannot
	// be read or written or holds no preset of this model.
	bool load(std::string filename, std::string* error = NULL);
	bool save(std::string filename, std::string* error = NULL);

	// The module's menu at the mouse: the model's label, Preset, Initialize,
	// Randomize and Disable (Rack 2: Bypass), then what appendContextMenu
	// adds. Preset lists the user's presets and the model's factory presets.
	void createContextMenu();
	virtual void appendContextMenu(ui::Menu* menu) {}

	// The context menu's Initialize, Randomize and Disable (Bypass).
	void resetAction();
	void randomizeAction();
	void bypassAction();

#if QUORBEL_HOST_RACK >= 2
private:
	widget::Widget* panel = NULL;
#endif
};

} // namespace app
} // namespace rack
