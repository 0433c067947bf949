#pragma once
#include "ParamWidget.hpp"

namespace rack {
namespace app {

struct Switch : ParamWidget {
	// Held at the maximum only while pressed; otherwise each press latches the
	// next value.
	bool momentary = false;
	bool momentaryPressed = false;
	bool momentaryReleased = false;

#if QUORBEL_HOST_RACK >= 2
	// Whole values, never smoothed; a momentary switch is left alone by
	// Initialize and Randomize.
	void initParamQuantity() override;
#endif
	void step() override;
	void onDoubleClick(const event::DoubleClick& e) override;
	void onDragStart(const event::DragStart& e) override;
	void onDragEnd(const event::DragEnd& e) override;
#if QUORBEL_HOST_RACK < 2
	void reset() override;
	void randomize() override;
#endif
};

} // namespace app
} // namespace rack
