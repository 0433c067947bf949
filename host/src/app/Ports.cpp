/*
 * Gives ports their tooltips, and ports and screws their artwork. In Rack 2 builds, hovering a
 * port shows its name, its description and the live voltage of each channel, looked up in the
 * module by type and id. SvgPort and SvgScrew draw through a framebuffer and have no size until
 * setSvg() copies the artwork's.
 */
#include <app/PortWidget.hpp>
#include <app/SvgPort.hpp>
#include <app/SvgScrew.hpp>
#include <string.hpp>
#include <ui/Tooltip.hpp>

namespace rack {
namespace app {

#if QUORBEL_HOST_RACK >= 2

namespace {

struct PortTooltip : ui::Tooltip {
	PortWidget* portWidget = NULL;

	void step() override {
		engine::PortInfo* info = portWidget->getPortInfo();
		engine::Port* port = portWidget->getPort();
		if (info && port) {
			text = info->getFullName();
			const std::string description = info->getDescription();
			if (!description.empty())
				text += "\n" + description;
			// One line per channel, built anew on each step. The space in the format keeps signs
			// aligned: 1.5 gives " 1.500V" and -0.25 gives "-0.250V".
			for (int c = 0; c < port->getChannels(); c++)
				text += "\n" + string::f("% .3fV", port->getVoltage(c));
		}
		Tooltip::step();
	}
};

} // namespace

PortWidget::~PortWidget() {
	destroyTooltip();
}

// Inputs and outputs are numbered separately, so type picks the vector that portId is checked
// against; an id outside it gives NULL.
engine::Port* PortWidget::getPort() {
	if (!module)
		return NULL;
	std::vector<engine::Input>& inputs = module->inputs;
	std::vector<engine::Output>& outputs = module->outputs;
	if (type == engine::Port::INPUT)
		return portId >= 0 && portId < (int)inputs.size() ? &inputs[portId] : NULL;
	return portId >= 0 && portId < (int)outputs.size() ? &outputs[portId] : NULL;
}

engine::PortInfo* PortWidget::getPortInfo() {
	if (!module)
		return NULL;
	std::vector<engine::PortInfo*>& infos = type == engine::Port::INPUT ? module->inputInfos : module->outputInfos;
	engine::PortInfo* info = portId >= 0 && portId < (int)infos.size() ? infos[portId] : NULL;
	if (!info)
		std::fprintf(stderr, "[warning] %s %d has no PortInfo (the module made %zu): hovering it crashes Rack 2\n",
			type == engine::Port::INPUT ? "input" : "output", portId, infos.size());
	return info;
}

void PortWidget::createTooltip() {
	// A port without info gets no tooltip, whose steps would otherwise repeat the warning over and
	// over.
	if (!getPortInfo())
		return;
	if (PortTooltip* t = ui::showTooltip<PortTooltip>(tooltip))
		t->portWidget = this;
}

void PortWidget::destroyTooltip() {
	ui::hideTooltip(tooltip);
}

void PortWidget::onEnter(const event::Enter& e) {
	createTooltip();
}

void PortWidget::onLeave(const event::Leave& e) {
	destroyTooltip();
}

#endif

void PortWidget::draw(const DrawArgs& args) {
	widget::OpaqueWidget::draw(args);
}

SvgPort::SvgPort() {
	fb = new widget::FramebufferWidget;
	addChild(fb);
	// Under the artwork, and without a size until there is artwork.
	shadow = new CircularShadow;
	fb->addChild(shadow);
	shadow->box.size = math::Vec();
	sw = new widget::SvgWidget;
	fb->addChild(sw);
	box.size = math::Vec();
}

// The artwork is set first because the other sizes are copied from it. Without the dirty mark the
// framebuffer would keep showing its earlier picture. At a height of 24 the shadow sits 2.4 lower.
void SvgPort::setSvg(std::shared_ptr<Svg> svg) {
	sw->setSvg(svg);
	fb->box.size = sw->box.size;
	box.size = sw->box.size;
	// As if lit from above: the shadow falls a little below the port.
	shadow->box.size = sw->box.size;
	shadow->box.pos = math::Vec(0, sw->box.size.y * 0.1f);
	fb->dirty = true;
}

SvgScrew::SvgScrew() {
	fb = new widget::FramebufferWidget;
	addChild(fb);
	sw = new widget::SvgWidget;
	fb->addChild(sw);
	box.size = math::Vec();
}

void SvgScrew::setSvg(std::shared_ptr<Svg> svg) {
	sw->setSvg(svg);
	fb->box.size = sw->box.size;
	box.size = sw->box.size;
	fb->dirty = true;
}

} // namespace app
} // namespace rack
