#pragma once
#include <rack.hpp>

using namespace rack;

// The host's record of this plug-in: its folder and slug. Set by init.
extern Plugin* pluginInstance;

// The one model; its slug becomes the plug-in folder's name in init.
extern Model* modelQuorbelRack;
