/*
 * Sets the application's name and a version matching the Rack generation built for;
 * APP_VERSION_MAJOR must repeat the first number of APP_VERSION.
 */
#include <common.hpp>

namespace rack {

const std::string APP_NAME = "Quorbel host";
#if QUORBEL_HOST_RACK >= 2
const std::string APP_VERSION = "2.4.1";
const std::string APP_VERSION_MAJOR = "2";
#else
const std::string APP_VERSION = "1.1.6";
const std::string APP_VERSION_MAJOR = "1";
#endif

} // namespace rack
