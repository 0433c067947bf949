#include <common.hpp>

namespace rack {

const std::string APP_NAME = "Quorbel host";
const std::string APP_VERSION = "1.1.6";

} // namespace rack
