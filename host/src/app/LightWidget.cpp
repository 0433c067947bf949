/*
 * Draws lights as coloured discs with a halo, and sets their colour from a module's light values.
 * On each step ModuleLightWidget turns brightnesses into a list, MultiLightWidget mixes the base
 * colours by it into one colour, and the drawing code then uses that colour. Rack 2 paints the
 * background in the normal pass and the glowing parts in layer 1, and adds a tooltip that lives
 * between enter and leave; Rack 1 draws everything in one pass.
 */
#include <app/LightWidget.hpp>
#include <app/ModuleLightWidget.hpp>
#include <app/MultiLightWidget.hpp>
#include <settings.hpp>
#include <ui/Tooltip.hpp>

namespace rack {
namespace app {

#if QUORBEL_HOST_RACK >= 2

void LightWidget::draw(const DrawArgs& args) {
	drawBackground(args);
	Widget::draw(args);
}

void LightWidget::drawLayer(const DrawArgs& args, int layer) {
	if (layer == 1) {
		// This blend adds the light times one minus what is already there: 0.5 over 0.5 gives
		// 0.75, so overlapping lights brighten without passing full. It stays set for the children
		// drawn below.
		nvgGlobalCompositeBlendFunc(args.vg, NVG_ONE_MINUS_DST_COLOR, NVG_ONE);
		drawLight(args);
		drawHalo(args);
	}
	Widget::drawLayer(args, layer);
}

void LightWidget::drawBackground(const DrawArgs& args) {
	// The smaller side sets the radius, so the disc fits a box that is not square. It sits against
	// the top left corner, not in the middle.
	float radius = std::min(box.size.x, box.size.y) / 2.f;
	nvgBeginPath(args.vg);
	nvgCircle(args.vg, radius, radius, radius);
	if (bgColor.a > 0.f) {
		nvgFillColor(args.vg, bgColor);
		nvgFill(args.vg);
	}
	if (borderColor.a > 0.f) {
		nvgStrokeWidth(args.vg, 0.5f);
		nvgStrokeColor(args.vg, borderColor);
		nvgStroke(args.vg);
	}
}

void LightWidget::drawLight(const DrawArgs& args) {
	if (color.a > 0.f) {
		float radius = std::min(box.size.x, box.size.y) / 2.f;
		nvgBeginPath(args.vg);
		nvgCircle(args.vg, radius, radius, radius);
		nvgFillColor(args.vg, color);
		nvgFill(args.vg);
	}
}

void LightWidget::drawHalo(const DrawArgs& args) {
	// Framebuffers (the module browser, screenshots) show no halo, nor does
	// a light that is off.
	if (args.fb)
		return;
	const float halo = settings::haloBrightness;
	if (halo == 0.f)
		return;
	if (color.r == 0.f && color.g == 0.f && color.b == 0.f)
		return;
	math::Vec c = box.size.div(2);
	float radius = std::min(c.x, c.y);
	// The halo reaches four radii past the edge, but at most 15 units: radius 2 glows out to 10,
	// and radius 5 stops at 20 instead of 25.
	float oradius = radius + std::min(radius * 4.f, 15.f);
	nvgBeginPath(args.vg);
	nvgRect(args.vg, c.x - oradius, c.y - oradius, 2 * oradius, 2 * oradius);
	NVGcolor icol = color::mult(color, halo);
	NVGcolor ocol = nvgRGBA(0, 0, 0, 0);
	NVGpaint paint = nvgRadialGradient(args.vg, c.x, c.y, radius, oradius, icol, ocol);
	nvgFillPaint(args.vg, paint);
	nvgFill(args.vg);
}

#else

void LightWidget::draw(const DrawArgs& args) {
	drawLight(args);
	drawHalo(args);
}

void LightWidget::drawLight(const DrawArgs& args) {
	float radius = box.size.x / 2.f;
	nvgBeginPath(args.vg);
	// One path serves both fills and the stroke, so the order matters: background, then the light
	// over it, then the border on top.
	nvgCircle(args.vg, radius, radius, radius);
	if (bgColor.a > 0.f) {
		nvgFillColor(args.vg, bgColor);
		nvgFill(args.vg);
	}
	if (color.a > 0.f) {
		nvgFillColor(args.vg, color);
		nvgFill(args.vg);
	}
	if (borderColor.a > 0.f) {
		nvgStrokeWidth(args.vg, 0.5f);
		nvgStrokeColor(args.vg, borderColor);
		nvgStroke(args.vg);
	}
}

void LightWidget::drawHalo(const DrawArgs& args) {
	float radius = box.size.x / 2.f;
	float oradius = 4.f * radius;
	nvgBeginPath(args.vg);
	nvgRect(args.vg, radius - oradius, radius - oradius, 2 * oradius, 2 * oradius);
	NVGcolor icol = color::mult(color, 0.07f);
	// Opaque black works as the outer colour because the halo is added to what lies below, and
	// black adds nothing.
	NVGcolor ocol = nvgRGB(0, 0, 0);
	NVGpaint paint = nvgRadialGradient(args.vg, radius, radius, radius, oradius, icol, ocol);
	nvgFillPaint(args.vg, paint);
	// Set only after drawLight has filled the disc, so the light covers its background normally
	// and just the halo is additive.
	nvgGlobalCompositeOperation(args.vg, NVG_LIGHTER);
	nvgFill(args.vg);
}

#endif

void MultiLightWidget::addBaseColor(NVGcolor baseColor) {
	baseColors.push_back(baseColor);
}

void MultiLightWidget::setBrightnesses(const std::vector<float>& brightnesses) {
	// Starts from transparent black, so with every brightness at 0 nothing shows. If the two lists
	// differ in length, the extra entries are ignored.
	color = nvgRGBA(0, 0, 0, 0);
	for (size_t i = 0; i < baseColors.size() && i < brightnesses.size(); i++) {
		NVGcolor c = baseColors[i];
		c.a *= math::clamp(brightnesses[i], 0.f, 1.f);
		color = color::screen(color, c);
	}
	color = color::clamp(color);
}

#if QUORBEL_HOST_RACK >= 2

namespace {

struct LightTooltip : ui::Tooltip {
	ModuleLightWidget* lightWidget = NULL;

	// Reads the name and description again on each step, so changes show while the tooltip is
	// open. lightWidget must be set before the first step, as it is used unchecked.
	void step() override {
		engine::LightInfo* info = lightWidget->getLightInfo();
		if (info) {
			text = info->getName();
			const std::string description = info->getDescription();
			if (!description.empty())
				text += "\n" + description;
		}
		Tooltip::step();
	}
};

} // namespace

ModuleLightWidget::~ModuleLightWidget() {
	// The tooltip points back to this light, so it must not outlive it.
	destroyTooltip();
}

engine::LightInfo* ModuleLightWidget::getLightInfo() {
	if (!module || firstLightId < 0)
		return NULL;
	// Rack reads the entry without looking at the vector's size; so that a
	// missing record shows up here rather than as a crash, the host does.
	if ((size_t)firstLightId >= module->lightInfos.size()) {
		std::fprintf(stderr, "[warning] light %d has no LightInfo: the module made %zu; Rack 2 reads past them\n",
			firstLightId, module->lightInfos.size());
		return NULL;
	}
	return module->lightInfos[firstLightId];
}

void ModuleLightWidget::createTooltip() {
	if (!getLightInfo())
		return;
	if (LightTooltip* t = ui::showTooltip<LightTooltip>(tooltip))
		t->lightWidget = this;
}

void ModuleLightWidget::destroyTooltip() {
	ui::hideTooltip(tooltip);
}

void ModuleLightWidget::onHover(const event::Hover& e) {
	// Children get the event first, and the light claims it only if none of them did.
	widget::Widget::onHover(e);
	e.stopPropagating();
	if (!e.isConsumed())
		e.consume(this);
}

void ModuleLightWidget::onEnter(const event::Enter& e) {
	createTooltip();
}

void ModuleLightWidget::onLeave(const event::Leave& e) {
	destroyTooltip();
}

#endif

void ModuleLightWidget::step() {
	std::vector<float> brightnesses(baseColors.size());
	for (size_t i = 0; i < baseColors.size(); i++) {
		// Without a module the light shows at full brightness.
		float b = 1.f;
		if (module) {
			size_t lightId = (size_t)firstLightId + i;
			// The sign needs its own test: with firstLightId at -1, the unsigned sum wraps to 0
			// for the second colour and would read a real light.
			b = (firstLightId >= 0 && lightId < module->lights.size()) ? module->lights[lightId].getBrightness() : 0.f;
			// Clamping cannot be relied on to remove NaN, so non-finite values go dark first.
			if (!std::isfinite(b))
				b = 0.f;
			b = math::clamp(b, 0.f, 1.f);
			// The square root lifts dim lights: 0.25 shows as 0.5.
			b = std::sqrt(b);
#if QUORBEL_HOST_RACK >= 2
			// A bypassed module's lights are all off.
			if (module->isBypassed())
				b = 0.f;
#endif
		}
		brightnesses[i] = b;
	}
	setBrightnesses(brightnesses);
	MultiLightWidget::step();
}

} // namespace app
} // namespace rack
