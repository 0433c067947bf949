/*
 * Builds a port's display names; an unnamed port goes by its number counted from 1, so an input
 * with portId 0 is "#1 input".
 */
#include <engine/PortInfo.hpp>
#include <string.hpp>

#if QUORBEL_HOST_RACK >= 2

namespace rack {
namespace engine {

std::string PortInfo::getName() {
	if (name.empty())
		return string::f("#%d", portId + 1);
	return name;
}

std::string PortInfo::getFullName() {
	return getName() + (type == Port::INPUT ? " input" : " output");
}

std::string PortInfo::getDescription() {
	return description;
}

} // namespace engine
} // namespace rack

#endif
