#pragma once
#include "Module.hpp"

namespace rack {
namespace engine {

// A cable from one module's output to another's (or the same module's)
// input. The engine moves the output's channels and voltages to the input
// once per sample, before any module runs.
struct Cable {
#if QUORBEL_HOST_RACK >= 2
	int64_t id = -1;
#else
	int id = -1;
#endif
	Module* outputModule = NULL;
	int outputId = -1;
	Module* inputModule = NULL;
	int inputId = -1;

	// One sample's move, by each Rack's rule: v1 passes every value on and
	// clears the rest of the input; Rack 2 sends a non-finite value as 0 V
	// and clears only the channels the input had beyond the new count.
	void step();
};

} // namespace engine
} // namespace rack
