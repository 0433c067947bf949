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

// The Rack this host stands in for, chosen when it is built: 1 for Rack
// v1.1.6, 2 for Rack 2.4.1. Rack itself has no such macro; plug-in sources
// never read it.
#ifndef QUORBEL_HOST_RACK
#define QUORBEL_HOST_RACK 1
#endif

namespace rack {

// Rack exposes a version string to plug-ins; ours says which host this is.
extern const std::string APP_NAME;
extern const std::string APP_VERSION;
// "1" or "2": the first component a plug-in's version must have. (Rack 2's
// name; Rack v1 calls it its ABI version.)
extern const std::string APP_VERSION_MAJOR;

} // namespace rack
