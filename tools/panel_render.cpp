/*
 * Draws a module's panel into an offscreen canvas and saves it as a PNG. open() has to succeed
 * first: it creates the canvas and lends its NanoVG context to the session's window, and
 * writePng() uses both that canvas and the remembered session. Each picture resizes the canvas,
 * steps the widget once, draws through drawPanel() and saves.
 */
#include "panel_render.hpp"

#include <gfx/framebuffers.hpp>

#include <algorithm>
#include <cmath>
#include <string>

namespace quorbel {

namespace {
std::string pixels(float v) {
	const double r = std::round((double)v);
	return std::to_string(std::isfinite(r) ? (long long)std::max(0.0, std::min(r, 1e15)) : 0LL);
}
} // namespace

bool PanelCanvas::open(HostSession& s, std::string& error) {
	// The 1 x 1 size is a placeholder, since writePng() resizes the canvas for each picture.
	canvas = gfx::OffscreenCanvas::create(1, 1, &error);
	if (!canvas)
		return false;
	session = &s;
	s.window.vg = canvas->vg();
	s.window.fbVg = canvas->vg();
	gfx::setFramebufferFunctions(s.window.framebuffers);
	return true;
}

bool PanelCanvas::writePng(rack::app::ModuleWidget* panel, float zoom, const std::string& path, std::string& error) {
	const rack::math::Vec size = panel->box.size;
	const double w = std::round((double)size.x * zoom);
	const double h = std::round((double)size.y * zoom);
	// Written as a negated >= so that NaN is refused too. A 45 px side at zoom 0.01 rounds from
	// 0.45 to 0 and stops here.
	if (!(w >= 1.0) || !(h >= 1.0)) {
		error = "the panel is " + pixels(size.x) + " x " +
			pixels(size.y) +
			" px, so there is nothing to draw (a form control without size() gives the panel width 0)";
		return false;
	}
	if (w > gfx::OffscreenCanvas::kMaxDimension || h > gfx::OffscreenCanvas::kMaxDimension) {
		error = "the picture would be " + std::to_string((long long)w) + " x " + std::to_string((long long)h) +
			" px; at most " + std::to_string(gfx::OffscreenCanvas::kMaxDimension) +
			" px a side can be drawn (a smaller --zoom, or a narrower form, helps)";
		return false;
	}
	if (!canvas->resize((int)w, (int)h, &error))
		return false;
	session->window.pixelRatio = zoom;

	// One frame, as the rack's interface thread runs it: step, then draw.
	panel->step();
	if (!canvas->beginFrame(zoom, &error))
		return false;
	drawPanel(canvas->vg(), panel);
	if (!canvas->endFrame(&error))
		return false;
	return canvas->savePng(path, &error);
}

} // namespace quorbel
