/*
 * Answers the questions that rack_flavour.hpp declares through two parallel sets of definitions,
 * of which QUORBEL_HOST_RACK lets the preprocessor keep one. The first set goes through Rack 2's
 * accessor methods, the second reads Rack v1's public fields. Both must define the same functions
 * with the same signatures, or the tests link against one host only.
 */
#include "rack_flavour.hpp"

#include <cmath>

namespace qtest {

#if QUORBEL_HOST_RACK >= 2

std::vector<rack::app::ParamWidget*> paramWidgets(rack::app::ModuleWidget* panel) {
	return panel->getParams();
}

std::vector<rack::app::PortWidget*> inputWidgets(rack::app::ModuleWidget* panel) {
	return panel->getInputs();
}

std::vector<rack::app::PortWidget*> outputWidgets(rack::app::ModuleWidget* panel) {
	return panel->getOutputs();
}

rack::widget::Widget* artworkOf(rack::app::ModuleWidget* panel) {
	return panel->getPanel();
}

rack::engine::ParamQuantity* quantityOf(rack::app::ParamWidget* widget) {
	return widget->getParamQuantity();
}

bool isInput(rack::app::PortWidget* port) {
	return port->type == rack::engine::Port::INPUT;
}

bool isOutput(rack::app::PortWidget* port) {
	return port->type == rack::engine::Port::OUTPUT;
}

bool isBypassed(rack::engine::Module* module) {
	return module->isBypassed();
}

void drawAsInRack(rack::widget::Widget* widget, const rack::widget::Widget::DrawArgs& args) {
	widget->draw(args);
	widget->drawLayer(args, 1);
}

// Truncation drops the unfinished step in either direction: from 2, a drag worth 1.7 steps lands
// on 3, and one worth -1.7 lands on 1.
float snappedDrag(float start, float unsnapped) {
	return start + std::trunc(unsnapped);
}

#else

std::vector<rack::app::ParamWidget*> paramWidgets(rack::app::ModuleWidget* panel) {
	return panel->params;
}

std::vector<rack::app::PortWidget*> inputWidgets(rack::app::ModuleWidget* panel) {
	return panel->inputs;
}

std::vector<rack::app::PortWidget*> outputWidgets(rack::app::ModuleWidget* panel) {
	return panel->outputs;
}

rack::widget::Widget* artworkOf(rack::app::ModuleWidget* panel) {
	return panel->panel;
}

rack::engine::ParamQuantity* quantityOf(rack::app::ParamWidget* widget) {
	return widget->paramQuantity;
}

// The direction enum belongs to the port widget here, not to the engine's Port.
bool isInput(rack::app::PortWidget* port) {
	return port->type == rack::app::PortWidget::INPUT;
}

bool isOutput(rack::app::PortWidget* port) {
	return port->type == rack::app::PortWidget::OUTPUT;
}

bool isBypassed(rack::engine::Module* module) {
	return module->bypass;
}

void drawAsInRack(rack::widget::Widget* widget, const rack::widget::Widget::DrawArgs& args) {
	widget->draw(args);
}

// Rounds the sum, not the drag: from 2, 1.7 steps land on 4.
float snappedDrag(float start, float unsnapped) {
	return std::round(start + unsnapped);
}

#endif

} // namespace qtest
