#pragma once
// Basics every part of the host shares. Kept to C++11 because plug-in sources
// built against the real Rack v1 SDK include it through rack.hpp.

#include <cassert>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <list>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <jansson.h>

#define DEPRECATED __attribute__((deprecated))
#define PRIVATE __attribute__((deprecated("Using internal Rack function or symbol")))

#define LENGTHOF(arr) (sizeof(arr) / sizeof((arr)[0]))

namespace rack {

// Rack exposes a version string to plug-ins; ours says which host this is.
extern const std::string APP_NAME;
extern const std::string APP_VERSION;

} // namespace rack
