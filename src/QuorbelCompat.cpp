#include "QuorbelCompat.hpp"

#include "QuorbelParamNames.hpp"

namespace {

std::string boldFontPath() {
	return asset::plugin(pluginInstance, "res/Vera-Bold.ttf");
}

} // namespace

engine::Module* QuorbelModelBase::createModule() {
	engine::Module* module = makeModule();
	module->model = this;
	return module;
}

#if QUORBEL_RACK >= 2

app::ModuleWidget* QuorbelModelBase::createModuleWidget(engine::Module* module) {
	app::ModuleWidget* widget = makeModuleWidget(module);
	widget->setModel(this);
	return widget;
}

bool quorbelModuleEntryLoads(json_t* moduleJ) {
	return true;
}

void quorbelConfigBypass(engine::Module* module, int inputId, int outputId) {
	module->configBypass(inputId, outputId);
}

std::shared_ptr<Svg> quorbelLoadSvg(const std::string& pluginPath) {
	return Svg::load(asset::plugin(pluginInstance, pluginPath));
}

void quorbelBindParam(app::ParamWidget* widget, engine::Module* module, int paramId) {
	widget->module = module;
	widget->paramId = paramId;
	widget->initParamQuantity();
}

void quorbelBindPort(app::PortWidget* port, engine::Module* module, int portId, bool input) {
	port->module = module;
	port->portId = portId;
	port->type = input ? engine::Port::INPUT : engine::Port::OUTPUT;
}

std::shared_ptr<Font> quorbelKeptFont() {
	return NULL;
}

int quorbelFontHandle(const std::shared_ptr<Font>& kept) {
	std::shared_ptr<Font> font = APP->window->loadFont(boldFontPath());
	return font ? font->handle : -1;
}

void quorbelConfigParam(engine::Module* module, int paramId, const QuorbelControl& control) {
	const float* range = control.range.data();
	const std::string name = quorbelParamName(control);
	if (control.type == "rslider")
		module->configParam(paramId, range[0], range[1], range[2], name);
	else
		module->configSwitch(paramId, range[0], range[1], range[2], name, quorbelSwitchLabels(control));
}

void quorbelConfigUnusedParam(engine::Module* module, int paramId) {
	engine::ParamQuantity* pq = module->paramQuantities[paramId];
	pq->resetEnabled = false;
	pq->randomizeEnabled = false;
}

namespace {

// config() made records for the jacks it was asked for; the module has
// since given itself as many as its instrument has.
template <class TInfo>
void resizeInfos(std::vector<TInfo*>& infos, size_t size) {
	for (size_t i = size; i < infos.size(); i++)
		delete infos[i];
	infos.resize(size, NULL);
}

} // namespace

void quorbelConfigPortsAndLights(engine::Module* module, const std::vector<QuorbelControl>& controls,
	const std::vector<QuorbelHostIds>& hostIds) {
	resizeInfos(module->inputInfos, module->inputs.size());
	resizeInfos(module->outputInfos, module->outputs.size());
	resizeInfos(module->lightInfos, module->lights.size());
	for (size_t i = 0; i < controls.size() && i < hostIds.size(); i++) {
		const QuorbelHostIds& ids = hostIds[i];
		const std::string& name = controls[i].channel;
		if (ids.inputId >= 0 && ids.inputId < (int)module->inputs.size())
			module->configInput(ids.inputId, name);
		if (ids.outputId >= 0 && ids.outputId < (int)module->outputs.size())
			module->configOutput(ids.outputId, name);
		if (ids.lightId >= 0 && ids.lightId < (int)module->lights.size())
			module->configLight(ids.lightId, name);
	}
}

#else

app::ModuleWidget* QuorbelModelBase::createModuleWidget() {
	app::ModuleWidget* widget = makeModuleWidget(createModule());
	widget->model = this;
	return widget;
}

app::ModuleWidget* QuorbelModelBase::createModuleWidgetNull() {
	app::ModuleWidget* widget = makeModuleWidget(NULL);
	widget->model = this;
	return widget;
}

bool quorbelModuleEntryLoads(json_t* moduleJ) {
	return !json_is_true(json_object_get(moduleJ, "disabled"));
}

void quorbelConfigBypass(engine::Module* module, int inputId, int outputId) {}

std::shared_ptr<Svg> quorbelLoadSvg(const std::string& pluginPath) {
	return APP->window->loadSvg(asset::plugin(pluginInstance, pluginPath));
}

void quorbelBindParam(app::ParamWidget* widget, engine::Module* module, int paramId) {
	if (module)
		widget->paramQuantity = module->paramQuantities[paramId];
}

void quorbelBindPort(app::PortWidget* port, engine::Module* module, int portId, bool input) {
	port->module = module;
	port->portId = portId;
	port->type = input ? app::PortWidget::INPUT : app::PortWidget::OUTPUT;
}

std::shared_ptr<Font> quorbelKeptFont() {
	return APP->window->loadFont(boldFontPath());
}

int quorbelFontHandle(const std::shared_ptr<Font>& kept) {
	return kept ? kept->handle : -1;
}

void quorbelConfigParam(engine::Module* module, int paramId, const QuorbelControl& control) {
	module->configParam<ParamQuantity>(paramId, control.range[0], control.range[1], control.range[2],
		quorbelParamName(control), "", 0.f, 1.f, 0.f);
}

void quorbelConfigUnusedParam(engine::Module* module, int paramId) {}

void quorbelConfigPortsAndLights(engine::Module* module, const std::vector<QuorbelControl>& controls,
	const std::vector<QuorbelHostIds>& hostIds) {}

#endif
