// quorbel-picture.so: the panel drawn offscreen through OSMesa, as Rack draws
// a module in the rack, and written as PNG. Only this library links OpenGL.
#include "panel_picture.hpp"

#include "panel_draw.hpp"

#include <gfx/offscreen.hpp>

namespace quorbel {

namespace {

class OffscreenPanelPicture : public PanelPicture {
public:
	bool attach(HostSession& s, std::string& error) override {
		canvas = gfx::OffscreenCanvas::create(1, 1, &error);
		if (!canvas) {
			error = "no OpenGL context for the panel: " + error;
			return false;
		}
		session = &s;
		s.window.vg = canvas->vg();
		s.window.fbVg = canvas->vg();
		return true;
	}

	bool writePng(rack::app::ModuleWidget* panel, float zoom, const std::string& path, std::string& error) override {
		int w, h;
		if (!pictureSize(panel->box.size, zoom, w, h, error) || !canvas->resize(w, h, &error))
			return false;
		session->window.pixelRatio = zoom;
		panel->step();
		if (!canvas->beginFrame(zoom, &error))
			return false;
		drawPanel(canvas->vg(), panel);
		if (!canvas->endFrame(&error))
			return false;
		return canvas->savePng(path, &error);
	}

	~OffscreenPanelPicture() override {
		// The session may outlive the canvas; its window must not keep a
		// context that is gone.
		if (session && canvas && session->window.vg == canvas->vg()) {
			session->window.vg = nullptr;
			session->window.fbVg = nullptr;
		}
	}

private:
	std::unique_ptr<gfx::OffscreenCanvas> canvas;
	HostSession* session = nullptr;
};

} // namespace

} // namespace quorbel

extern "C" quorbel::PanelPicture* quorbelCreatePanelPicture() {
	return new quorbel::OffscreenPanelPicture();
}
