#include "instrument_controls.hpp"

#include "description_check.hpp"

#include <QuorbelParser.hpp>

#include <fstream>

namespace quorbel {

InstrumentControls readInstrumentControls(const std::string& path) {
	InstrumentControls result;
	if (!QuorbelParser::isRegularFile(path))
		return result;
	std::ifstream in(path, std::ios::binary);
	// The reader's own messages are the module's to print, as it loads.
	QuorbelReadObserver quiet;
	QuorbelParser::resetColourMemory();
	result.controls = QuorbelParser::readControls(in, path, &quiet);
	result.ids = QuorbelNumbering(result.controls, kModuleParameters).ids;
	return result;
}

} // namespace quorbel
