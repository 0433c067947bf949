/*
 * Defines the host-wide settings with their starting values, some for Rack 2 only.
 */
#include <settings.hpp>

namespace rack {
namespace settings {

bool allowCursorLock = true;
#if QUORBEL_HOST_RACK >= 2
bool tooltips = true;
float haloBrightness = 0.25f;
float knobLinearSensitivity = 0.001f;
#endif

} // namespace settings
} // namespace rack
