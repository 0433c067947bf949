#include <app/LightWidget.hpp>
#include <app/ModuleLightWidget.hpp>
#include <app/MultiLightWidget.hpp>

namespace rack {
namespace app {

void LightWidget::draw(const DrawArgs& args) {
	drawLight(args);
	drawHalo(args);
}

void LightWidget::drawLight(const DrawArgs& args) {
	float radius = box.size.x / 2.f;
	nvgBeginPath(args.vg);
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
	NVGcolor ocol = nvgRGB(0, 0, 0);
	NVGpaint paint = nvgRadialGradient(args.vg, radius, radius, radius, oradius, icol, ocol);
	nvgFillPaint(args.vg, paint);
	nvgGlobalCompositeOperation(args.vg, NVG_LIGHTER);
	nvgFill(args.vg);
}

void MultiLightWidget::addBaseColor(NVGcolor baseColor) {
	baseColors.push_back(baseColor);
}

void MultiLightWidget::setBrightnesses(const std::vector<float>& brightnesses) {
	color = nvgRGBA(0, 0, 0, 0);
	for (size_t i = 0; i < baseColors.size() && i < brightnesses.size(); i++) {
		NVGcolor c = baseColors[i];
		c.a *= math::clamp(brightnesses[i], 0.f, 1.f);
		color = color::screen(color, c);
	}
	color = color::clamp(color);
}

void ModuleLightWidget::step() {
	std::vector<float> brightnesses(baseColors.size());
	for (size_t i = 0; i < baseColors.size(); i++) {
		float b = 1.f;
		if (module) {
			size_t lightId = (size_t)firstLightId + i;
			b = (firstLightId >= 0 && lightId < module->lights.size()) ? module->lights[lightId].getBrightness() : 0.f;
			if (!std::isfinite(b))
				b = 0.f;
			b = math::clamp(b, 0.f, 1.f);
			b = std::sqrt(b);
		}
		brightnesses[i] = b;
	}
	setBrightnesses(brightnesses);
	MultiLightWidget::step();
}

} // namespace app
} // namespace rack
