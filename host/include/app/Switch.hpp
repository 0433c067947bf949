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

	void step() override;
	void onDoubleClick(const event::DoubleClick& e) override;
	void onDragStart(const event::DragStart& e) override;
	void onDragEnd(const event::DragEnd& e) override;
	void reset() override;
	void randomize() override;
};

} // namespace app
} // namespace rack
