#pragma once
#include "QuorbelControl.hpp"

#include <vector>

// The host numbers a control was given, -1 where it has none.
struct QuorbelHostIds {
	int paramId;
	int inputId;
	int outputId;
	int lightId;
};

// Gives every control its host numbers, once: the module configures its
// parameters, jacks and lights by them, the panel binds each widget by them
// and the tools show them. Each kind counts from 0 in file order, so a
// control keeps its numbers whatever other kinds of control lie between.
struct QuorbelNumbering {
	// One entry per control, in file order.
	std::vector<QuorbelHostIds> ids;
	// Parameters given; never more than the slots.
	int params;
	int inputs;
	int outputs;
	int lights;
	// Parameter controls past the slots: they get no parameter, so no widget.
	int refused;

	QuorbelNumbering(const std::vector<QuorbelControl>& controls, int parameterSlots);
};
