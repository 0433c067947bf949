#pragma once
// How an option names one of the module's jacks, lights or parameters: by
// the number the module gave it (as quorbel inspect shows it) or by its
// control's channel. Every command reads such a name through here, so that
// a name works wherever a number does and the same mistake gets the same
// message.
#include <QuorbelControl.hpp>
#include <QuorbelNumbering.hpp>

#include <string>
#include <vector>

namespace quorbel {

enum class ControlKind { input, output, parameter, light };

// "CV input", "CV output", "parameter", "light".
const char* controlKindNoun(ControlKind kind);

// The controls as the module reads them, with the numbers it gives them:
// the module's own `controls` and `hostIds`, or the same read from the file
// before anything compiles.
struct ControlNames {
	const std::vector<QuorbelControl>& controls;
	const std::vector<QuorbelHostIds>& ids;

	// How many of the kind the module has.
	int count(ControlKind kind) const;
	// Every number `reference` names: a whole number from 0 is that number,
	// refused past the count; anything else is a channel, which names every
	// control of the kind with it, in file order. False with a message
	// (without the option's name, which the caller puts first) saying what
	// the instrument has instead.
	bool resolveAll(ControlKind kind, const std::string& reference, std::vector<int>& found, std::string& error) const;
	// The first of them.
	bool resolve(ControlKind kind, const std::string& reference, int& id, std::string& error) const;
};

} // namespace quorbel
