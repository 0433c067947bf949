#pragma once
// Rack 2 only: what a module says about one of its lights, shown in the
// light's tooltip.
#include "../common.hpp"

#if QUORBEL_HOST_RACK >= 2

namespace rack {
namespace engine {

struct Module;

struct LightInfo {
	Module* module = NULL;
	int lightId = -1;
	std::string name;
	std::string description;

	virtual ~LightInfo() {}
	virtual std::string getName();
	virtual std::string getDescription();
};

} // namespace engine
} // namespace rack

#endif
