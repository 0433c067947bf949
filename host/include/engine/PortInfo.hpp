#pragma once
// Rack 2 only: what a module says about one of its jacks, shown in the jack's
// tooltip. (Rack v1's SDK has no such header, which is how a build tells the
// two SDKs apart.)
#include "../common.hpp"
#include "Port.hpp"

#if QUORBEL_HOST_RACK >= 2

namespace rack {
namespace engine {

struct Module;

struct PortInfo {
	Module* module = NULL;
	Port::Type type = Port::INPUT;
	int portId = -1;
	std::string name;
	std::string description;

	virtual ~PortInfo() {}
	// The name, or "#" and the port's number from 1 without one.
	virtual std::string getName();
	// The name and "input" or "output": what the tooltip's first line says.
	std::string getFullName();
	virtual std::string getDescription();
};

} // namespace engine
} // namespace rack

#endif
