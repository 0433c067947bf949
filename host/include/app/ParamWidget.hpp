#pragma once
#include "../engine/ParamQuantity.hpp"
#include "../widget/OpaqueWidget.hpp"
#include "common.hpp"

namespace rack {
namespace app {

struct ParamWidget : widget::OpaqueWidget {
	engine::ParamQuantity* paramQuantity = NULL;
	// The value the last step read from the quantity; NaN until the first step.
	float dirtyValue = NAN;

	void step() override;
	void draw(const DrawArgs& args) override;
	void onButton(const event::Button& e) override;
	void onDoubleClick(const event::DoubleClick& e) override;
	void onEnter(const event::Enter& e) override;
	void onLeave(const event::Leave& e) override;

	virtual void reset();
	virtual void randomize();
};

} // namespace app
} // namespace rack
