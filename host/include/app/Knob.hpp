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
	// Where an unsnapped drag would be; the value is its rounding.
	float snapValue = NAN;
	float oldValue = NAN;

	void onHover(const event::Hover& e) override;
	void onButton(const event::Button& e) override;
	void onDragStart(const event::DragStart& e) override;
	void onDragEnd(const event::DragEnd& e) override;
	void onDragMove(const event::DragMove& e) override;
	void reset() override;
	void randomize() override;
};

} // namespace app
} // namespace rack
