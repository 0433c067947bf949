#include <app.hpp>
#include <app/ModuleWidget.hpp>
#include <app/SvgPanel.hpp>
#include <engine/Engine.hpp>

#include <algorithm>

namespace rack {
namespace app {

void PanelBorder::draw(const DrawArgs& args) {
	NVGcolor borderColor = nvgRGBAf(0.5f, 0.5f, 0.5f, 0.5f);
	nvgBeginPath(args.vg);
	nvgRect(args.vg, 0.5f, 0.5f, box.size.x - 1.f, box.size.y - 1.f);
	nvgStrokeColor(args.vg, borderColor);
	nvgStrokeWidth(args.vg, 1.f);
	nvgStroke(args.vg);
}

void SvgPanel::step() {
	// Rack draws panels oversampled on low-density screens.
	if (APP && APP->window && APP->window->pixelRatio < 2.f)
		oversample = 2.f;
	widget::FramebufferWidget::step();
}

void SvgPanel::setBackground(std::shared_ptr<Svg> svg) {
	widget::SvgWidget* sw = new widget::SvgWidget;
	sw->setSvg(svg);
	addChild(sw);

	box.size = sw->box.size.div(RACK_GRID_SIZE).round().mult(RACK_GRID_SIZE);

	PanelBorder* pb = new PanelBorder;
	pb->box.size = box.size;
	addChild(pb);
}

ModuleWidget::ModuleWidget() {
	box.size = math::Vec(0, RACK_GRID_HEIGHT);
}

ModuleWidget::~ModuleWidget() {
	clearChildren();
	setModule(NULL);
}

#if QUORBEL_HOST_RACK >= 2

void ModuleWidget::setModule(engine::Module* module) {
	if (this->module) {
		if (APP && APP->engine)
			APP->engine->removeModule(this->module);
		delete this->module;
	}
	this->module = module;
}

void ModuleWidget::setModel(plugin::Model* model) {
	assert(!this->model);
	this->model = model;
}

void ModuleWidget::setPanel(widget::Widget* newPanel) {
	if (panel) {
		removeChild(panel);
		delete panel;
		panel = NULL;
	}
	if (!newPanel)
		return;
	addChildBottom(newPanel);
	panel = newPanel;
	box.size.x = std::round(panel->box.size.x / RACK_GRID_WIDTH) * RACK_GRID_WIDTH;
	if (box.size.x == 0.f)
		box.size.x = 12 * RACK_GRID_WIDTH;
}

void ModuleWidget::setPanel(std::shared_ptr<Svg> svg) {
	SvgPanel* svgPanel = new SvgPanel;
	svgPanel->setBackground(svg);
	setPanel(svgPanel);
}

void ModuleWidget::addParam(ParamWidget* param) {
	addChild(param);
}

void ModuleWidget::addInput(PortWidget* input) {
	assert(input->type == engine::Port::INPUT);
	assert(!getInput(input->portId));
	addChild(input);
}

void ModuleWidget::addOutput(PortWidget* output) {
	assert(output->type == engine::Port::OUTPUT);
	assert(!getOutput(output->portId));
	addChild(output);
}

namespace {

template <class T>
std::vector<T*> childrenOfType(const std::list<widget::Widget*>& children) {
	std::vector<T*> found;
	for (widget::Widget* w : children) {
		if (T* t = dynamic_cast<T*>(w))
			found.push_back(t);
	}
	return found;
}

} // namespace

std::vector<ParamWidget*> ModuleWidget::getParams() {
	return childrenOfType<ParamWidget>(children);
}

std::vector<PortWidget*> ModuleWidget::getPorts() {
	return childrenOfType<PortWidget>(children);
}

std::vector<PortWidget*> ModuleWidget::getInputs() {
	std::vector<PortWidget*> found;
	for (PortWidget* p : getPorts()) {
		if (p->type == engine::Port::INPUT)
			found.push_back(p);
	}
	return found;
}

std::vector<PortWidget*> ModuleWidget::getOutputs() {
	std::vector<PortWidget*> found;
	for (PortWidget* p : getPorts()) {
		if (p->type == engine::Port::OUTPUT)
			found.push_back(p);
	}
	return found;
}

ParamWidget* ModuleWidget::getParam(int paramId) {
	for (ParamWidget* p : getParams()) {
		if (p->paramId == paramId)
			return p;
	}
	return NULL;
}

PortWidget* ModuleWidget::getInput(int inputId) {
	for (PortWidget* p : getInputs()) {
		if (p->portId == inputId)
			return p;
	}
	return NULL;
}

PortWidget* ModuleWidget::getOutput(int outputId) {
	for (PortWidget* p : getOutputs()) {
		if (p->portId == outputId)
			return p;
	}
	return NULL;
}

void ModuleWidget::drawLayer(const DrawArgs& args, int layer) {
	if (layer == -1)
		return;
	widget::Widget::drawLayer(args, layer);
}

void ModuleWidget::resetAction() {
	if (!module)
		return;
	if (APP && APP->engine) {
		APP->engine->resetModule(module);
	}
	else {
		engine::Module::ResetEvent e;
		module->onReset(e);
	}
}

void ModuleWidget::randomizeAction() {
	if (!module)
		return;
	if (APP && APP->engine) {
		APP->engine->randomizeModule(module);
	}
	else {
		engine::Module::RandomizeEvent e;
		module->onRandomize(e);
	}
}

#else

void ModuleWidget::setModule(engine::Module* module) {
	if (this->module)
		delete this->module;
	this->module = module;
}

void ModuleWidget::setPanel(std::shared_ptr<Svg> svg) {
	if (panel) {
		removeChild(panel);
		delete panel;
		panel = NULL;
	}
	SvgPanel* svgPanel = new SvgPanel;
	svgPanel->setBackground(svg);
	addChildBottom(svgPanel);
	box.size.x = std::round(svgPanel->box.size.x / RACK_GRID_WIDTH) * RACK_GRID_WIDTH;
	panel = svgPanel;
}

void ModuleWidget::addParam(ParamWidget* param) {
	params.push_back(param);
	addChild(param);
}

void ModuleWidget::addInput(PortWidget* input) {
	assert(input->type == PortWidget::INPUT);
	assert(!getInput(input->portId));
	inputs.push_back(input);
	addChild(input);
}

void ModuleWidget::addOutput(PortWidget* output) {
	assert(output->type == PortWidget::OUTPUT);
	assert(!getOutput(output->portId));
	outputs.push_back(output);
	addChild(output);
}

ParamWidget* ModuleWidget::getParam(int paramId) {
	for (ParamWidget* p : params) {
		if (p->paramQuantity && p->paramQuantity->paramId == paramId)
			return p;
	}
	return NULL;
}

PortWidget* ModuleWidget::getInput(int inputId) {
	for (PortWidget* p : inputs) {
		if (p->portId == inputId)
			return p;
	}
	return NULL;
}

PortWidget* ModuleWidget::getOutput(int outputId) {
	for (PortWidget* p : outputs) {
		if (p->portId == outputId)
			return p;
	}
	return NULL;
}

void ModuleWidget::resetAction() {
	for (ParamWidget* param : params)
		param->reset();
	if (module)
		module->onReset();
}

void ModuleWidget::randomizeAction() {
	for (ParamWidget* param : params)
		param->randomize();
	if (module)
		module->onRandomize();
}

#endif

void ModuleWidget::draw(const DrawArgs& args) {
	// Nothing of a module shows outside its own box.
	math::Rect clip = args.clipBox.intersect(box.zeroPos());
	nvgScissor(args.vg, clip.pos.x, clip.pos.y, clip.size.x, clip.size.y);
	if (module && module->bypass)
		nvgGlobalAlpha(args.vg, 0.33f);
	widget::Widget::draw(args);
	nvgResetScissor(args.vg);
}

void ModuleWidget::onButton(const event::Button& e) {
	widget::OpaqueWidget::onButton(e);
}

json_t* ModuleWidget::toJson() {
	if (!module)
		return NULL;
	return module->toJson();
}

bool ModuleWidget::fromJson(json_t* moduleJ, std::string* error) {
	if (!module) {
		if (error)
			*error = "the panel has no module";
		return false;
	}
	return module->fromJson(moduleJ, error);
}

} // namespace app
} // namespace rack
