#pragma once
// An instrument's controls and the numbers the module gives them, read from
// the file as the module reads it but without Csound, so that an option
// naming a jack or parameter is checked before anything compiles.
#include "common/control_refs.hpp"

#include <QuorbelControl.hpp>
#include <QuorbelNumbering.hpp>

#include <string>
#include <vector>

namespace quorbel {

struct InstrumentControls {
	std::vector<QuorbelControl> controls;
	std::vector<QuorbelHostIds> ids;

	ControlNames names() const { return ControlNames{controls, ids}; }
};

// Reads the description section of `path` quietly; a file that cannot be read
// gives no controls, as the module gets none.
InstrumentControls readInstrumentControls(const std::string& path);

} // namespace quorbel
