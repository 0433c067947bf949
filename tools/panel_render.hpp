#pragma once
// Draws a module's panel offscreen, as Rack draws a module in the rack.
#include "host_session.hpp"
#include "panel_draw.hpp"

#include <gfx/offscreen.hpp>

#include <memory>
#include <string>

namespace quorbel {

class PanelCanvas {
public:
	// Makes the OpenGL context and gives the session's window its NanoVG
	// context, so that widgets built afterwards can load fonts and images.
	bool open(HostSession& session, std::string& error);
	// Runs one widget step, then draws the panel at `zoom` PNG pixels per
	// panel pixel, clipped to the panel's box, and writes it as RGBA PNG.
	bool writePng(rack::app::ModuleWidget* panel, float zoom, const std::string& path, std::string& error);
	NVGcontext* vg() const { return canvas ? canvas->vg() : nullptr; }

private:
	std::unique_ptr<gfx::OffscreenCanvas> canvas;
	HostSession* session = nullptr;
};

} // namespace quorbel
