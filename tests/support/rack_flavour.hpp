#pragma once
// The tests run against both flavours of the host. Where Rack v1 and Rack 2
// name a thing differently, or behave differently by design, the tests ask
// here, so each test states one expectation for both.
#include <rack.hpp>
#include <plugin/loader.hpp>

#include <vector>

namespace qtest {

constexpr bool kRack2 = QUORBEL_HOST_RACK >= 2;

// The panel's parameter widgets, jacks and artwork.
std::vector<rack::app::ParamWidget*> paramWidgets(rack::app::ModuleWidget* panel);
std::vector<rack::app::PortWidget*> inputWidgets(rack::app::ModuleWidget* panel);
std::vector<rack::app::PortWidget*> outputWidgets(rack::app::ModuleWidget* panel);
rack::widget::Widget* artworkOf(rack::app::ModuleWidget* panel);
rack::engine::ParamQuantity* quantityOf(rack::app::ParamWidget* widget);
bool isInput(rack::app::PortWidget* port);
bool isOutput(rack::app::PortWidget* port);

// Whether the module is bypassed (Rack v1: disabled), and what the module
// menu calls it.
bool isBypassed(rack::engine::Module* module);
constexpr const char* kBypassItem = kRack2 ? "Bypass" : "Disable";

// Draws a widget or panel as the rack does: Rack 2 adds its layer of lights
// after everything else.
void drawAsInRack(rack::widget::Widget* widget, const rack::widget::Widget::DrawArgs& args);

// A plain vertical drag of a knob moves it by this share of its range per
// pixel; Ctrl and Ctrl+Shift divide that by these.
constexpr float kKnobPerPixel = kRack2 ? 0.001f : 0.0015f;
constexpr float kKnobControlDivisor = kRack2 ? 10.f : 16.f;
constexpr float kKnobControlShiftDivisor = kRack2 ? 100.f : 256.f;
// Where a snapping knob lands after a drag of `unsnapped` whole steps'
// worth: Rack v1 rounds, Rack 2 counts only whole steps gathered.
float snappedDrag(float start, float unsnapped);

} // namespace qtest
