/*
 * Draws a module's panel into a NanoVG frame and works out beforehand how large its picture will
 * be. pictureSize() uses no drawing context and sets width and height only on success. drawPanel()
 * expects a frame already begun on the context it is given.
 */
#include "panel_draw.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace quorbel {

void drawPanel(NVGcontext* vg, rack::app::ModuleWidget* panel) {
	const rack::math::Vec size = panel->box.size;
	rack::widget::Widget::DrawArgs args;
	args.vg = vg;
	args.clipBox = rack::math::Rect(rack::math::Vec(0, 0), size);
	nvgSave(vg);
	// Set between nvgSave() and nvgRestore(), so the clip ends with this call.
	nvgScissor(vg, 0, 0, size.x, size.y);
	panel->draw(args);
#if QUORBEL_HOST_RACK >= 2
	// Rack 2 draws the lights over the modules, in a pass of their own.
	panel->drawLayer(args, 1);
#endif
	nvgRestore(vg);
}

bool checkZoom(double zoom, std::string& error) {
	// The negated comparison refuses NaN as well as zero and negative zooms.
	if (!(zoom > 0.0) || !std::isfinite(zoom) || zoom > 64.0) {
		error = "--zoom must be greater than 0 and at most 64";
		return false;
	}
	return true;
}

namespace {
std::string number(double v) {
	char text[32];
	std::snprintf(text, sizeof text, "%.4g", v);
	return text;
}

std::string pixels(double v) {
	const double r = std::round(v);
	// The limits keep the cast to long long in range. Negative sizes show as 0, and so do NaN and
	// infinity.
	return std::to_string(std::isfinite(r) ? (long long)std::max(0.0, std::min(r, 1e15)) : 0LL);
}
} // namespace

bool pictureSize(rack::math::Vec panelSize, double zoom, int& width, int& height, std::string& error) {
	const double w = std::round((double)panelSize.x * zoom);
	const double h = std::round((double)panelSize.y * zoom);
	const std::string panel = pixels(panelSize.x) + " x " + pixels(panelSize.y) + " px";
	if (!(std::round((double)panelSize.x) >= 1.0) || !(std::round((double)panelSize.y) >= 1.0)) {
		error = "the panel is " + panel +
			", so there is nothing to draw (a form control without size() gives the panel width 0)";
		return false;
	}
	if (!(w >= 1.0) || !(h >= 1.0)) {
		// round(side * zoom) reaches 1 from half a pixel on.
		// Shown to four figures, rounded up so that it does draw.
		double least = 0.5 / std::min((double)panelSize.x, (double)panelSize.y);
		// One unit in the fourth significant figure. For a 45 x 380 panel, least is 0.5 / 45 =
		// 0.01111..., so step is 0.00001 and least is rounded up to 0.01112, which gives 45 *
		// 0.01112 = 0.5004 and so one pixel.
		const double step = std::pow(10.0, std::floor(std::log10(least)) - 3);
		least = std::ceil(least / step) * step;
		error = "--zoom " + number(zoom) + " draws the " + panel + " panel as " + pixels(w) + " x " +
			pixels(h) + " px; a zoom of at least " + number(least) + " draws it";
		return false;
	}
	if (w > kMaxPictureSide || h > kMaxPictureSide) {
		error = "the picture would be " + pixels(w) + " x " + pixels(h) + " px; at most " +
			std::to_string(kMaxPictureSide) + " px a side can be drawn (a smaller --zoom, or a narrower form, helps)";
		return false;
	}
	// Both values are now between 1 and kMaxPictureSide, so the casts cannot overflow.
	width = (int)w;
	height = (int)h;
	return true;
}

} // namespace quorbel
