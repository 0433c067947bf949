#pragma once
#include "../widget/TransparentWidget.hpp"
#include "common.hpp"

namespace rack {
namespace app {

struct LightWidget : widget::TransparentWidget {
	NVGcolor bgColor = nvgRGBA(0, 0, 0, 0);
	NVGcolor color = nvgRGBA(0, 0, 0, 0);
	NVGcolor borderColor = nvgRGBA(0, 0, 0, 0);

#if QUORBEL_HOST_RACK >= 2
	// Layer 0 holds only the background; the light and its halo go on
	// layer 1, over the rack's dimming, blended as a screen.
	void draw(const DrawArgs& args) override;
	void drawLayer(const DrawArgs& args, int layer) override;
	virtual void drawBackground(const DrawArgs& args);
#else
	void draw(const DrawArgs& args) override;
#endif
	virtual void drawLight(const DrawArgs& args);
	virtual void drawHalo(const DrawArgs& args);
};

} // namespace app
} // namespace rack
