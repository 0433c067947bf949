#pragma once
#include "QuorbelCompat.hpp"
#include "QuorbelControl.hpp"
#include "plugin.hpp"

// A lamp following one module light: black disc and rim, the light's colour,
// and an additive glow around it, drawn where the base says.
struct QuorbelLight : QuorbelLightBase {
	QuorbelLight(QuorbelControl control, engine::Module* module, int lightId);
	~QuorbelLight() override;

	void drawLight(const DrawArgs& args) override;
	void drawHalo(const DrawArgs& args) override;
};
