/*
 * Formats text and splits paths by plain character search, without touching the file system.
 */
#include <string.hpp>

#include <vector>

namespace rack {
namespace string {

std::string f(const char* format, ...) {
	va_list args;
	va_start(args, format);
	va_list copy;
	// The measuring pass uses up its argument list, so it runs on a copy and the writing pass
	// keeps the original.
	va_copy(copy, args);
	int size = std::vsnprintf(NULL, 0, format, copy);
	va_end(copy);
	std::string s;
	if (size > 0) {
		// One extra char for the terminating zero, which vsnprintf counts in its limit but not in
		// its result.
		std::vector<char> buf(size + 1);
		std::vsnprintf(buf.data(), buf.size(), format, args);
		s.assign(buf.data(), size);
	}
	va_end(args);
	return s;
}

std::string directory(const std::string& path) {
	std::string::size_type slash = path.find_last_of('/');
	if (slash == std::string::npos)
		return ".";
	return path.substr(0, slash);
}

std::string filename(const std::string& path) {
	std::string::size_type slash = path.find_last_of('/');
	return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Cuts at the last dot: "a.tar.gz" gives "a.tar" here and "gz" from filenameExtension.
std::string filenameBase(const std::string& filename) {
	std::string::size_type dot = filename.find_last_of('.');
	return dot == std::string::npos ? filename : filename.substr(0, dot);
}

std::string filenameExtension(const std::string& filename) {
	std::string::size_type dot = filename.find_last_of('.');
	return dot == std::string::npos ? std::string() : filename.substr(dot + 1);
}

} // namespace string
} // namespace rack
