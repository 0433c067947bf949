/*
 * Hands out a light's name and description as stored, with no substitute when empty.
 */
#include <engine/LightInfo.hpp>

#if QUORBEL_HOST_RACK >= 2

namespace rack {
namespace engine {

std::string LightInfo::getName() {
	return name;
}

std::string LightInfo::getDescription() {
	return description;
}

} // namespace engine
} // namespace rack

#endif
