/*
 * Formats text printf-style and takes file paths apart.
 */
#pragma once
#include <cstdarg>

#include "common.hpp"

namespace rack {
namespace string {

// The compiler checks the arguments against `format`; pass a std::string as c_str().
std::string f(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string directory(const std::string& path);
std::string filename(const std::string& path);
std::string filenameBase(const std::string& filename);
std::string filenameExtension(const std::string& filename);

} // namespace string
} // namespace rack
