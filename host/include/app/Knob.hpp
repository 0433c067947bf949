#pragma once
#include "ParamWidget.hpp"

namespace rack {
namespace app {

struct Knob : ParamWidget {
	bool horizontal = false;
	// Moves go through the engine's smoothing rather than jumping.
	bool smooth = true;
	// Whole steps only.
	bool snap = false;
	float speed = 1.f;
#if QUORBEL_HOST_RACK >= 2
	// Rack 2 reads smooth and snap only here, when the widget is bound.
	bool forceLinear = false;
	float minAngle = -M_PI;
	float maxAngle = M_PI;

	void initParamQuantity() override;
#else
	// Where an unsnapped drag would be; the value is its rounding.
	float snapValue = NAN;
#endif
	float oldValue = NAN;

	void onHover(const event::Hover& e) override;
	void onButton(const event::Button& e) override;
	void onDragStart(const event::DragStart& e) override;
	void onDragEnd(const event::DragEnd& e) override;
	void onDragMove(const event::DragMove& e) override;
#if QUORBEL_HOST_RACK < 2
	void reset() override;
	void randomize() override;
#else
private:
	// The part of a snapping drag not yet a whole step.
	float snapDelta = 0.f;
#endif
};

} // namespace app
} // namespace rack
