#pragma once
#include <rack.hpp>

using namespace rack;

// The host's record of this plug-in: its folder and slug. Set by init.
extern Plugin* pluginInstance;

// Adds one model per module the plug-in's manifest lists, each playing the
// instrument file named after its slug (QuorbelModel.cpp).
void addQuorbelModels(Plugin* p);
