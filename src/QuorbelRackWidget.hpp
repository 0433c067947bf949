#pragma once
#include "QuorbelRackModule.hpp"
#include "plugin.hpp"

// The module's panel: the artwork and one widget per control, numbered as
// the module numbers its parameters, jacks and lights.
struct QuorbelRackWidget : app::ModuleWidget {
	QuorbelRackWidget(QuorbelRackModule* module);
	~QuorbelRackWidget() override;
};
