#include "panel_draw.hpp"

#include <cmath>

namespace quorbel {

void drawPanel(NVGcontext* vg, rack::app::ModuleWidget* panel) {
	const rack::math::Vec size = panel->box.size;
	rack::widget::Widget::DrawArgs args;
	args.vg = vg;
	args.clipBox = rack::math::Rect(rack::math::Vec(0, 0), size);
	nvgSave(vg);
	nvgScissor(vg, 0, 0, size.x, size.y);
	panel->draw(args);
#if QUORBEL_HOST_RACK >= 2
	// Rack 2 draws the lights over the modules, in a pass of their own.
	panel->drawLayer(args, 1);
#endif
	nvgRestore(vg);
}

bool checkZoom(double zoom, std::string& error) {
	if (!(zoom > 0.0) || !std::isfinite(zoom) || zoom > 64.0) {
		error = "--zoom must be greater than 0 and at most 64";
		return false;
	}
	return true;
}

} // namespace quorbel
