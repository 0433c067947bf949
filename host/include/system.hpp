#pragma once
#include "common.hpp"

#include <cstdio>
#include <vector>

namespace rack {
namespace system {

// Opens a file for reading only when it is a regular file (links followed).
// A FIFO or a device where a document belongs would block the host or never
// end, so it is refused before a byte is read. Null with the reason in `why`
// (when given) otherwise. The test is made on the open file, so nothing can
// swap the file between the test and the read.
std::FILE* openRegularFile(const std::string& path, std::string* why = NULL);
// The same as a file descriptor, -1 on refusal.
int openRegularFd(const std::string& path, std::string* why = NULL);

// The whole of a regular file, or false with the reason. A file larger than
// `most` bytes is refused before it is read ("it is 300 MB, more than the 64
// MB such a file may be").
bool readRegularFile(const std::string& path, std::string& contents, std::string* why = NULL,
	size_t most = (size_t)-1);

// The largest JSON document the host reads (a manifest, a preset, a patch):
// a patch of a thousand modules is a few megabytes, and jansson needs
// several times the text to hold it.
const size_t kMostJsonDocumentBytes = (size_t)64 << 20;

// Whether the path names a regular file (links followed).
bool isFile(const std::string& path);
// Whether the path names a folder (links followed).
bool isDirectory(const std::string& path);
// The paths of a folder's entries (without "." and ".."), in no order;
// none when it cannot be read.
std::vector<std::string> getEntries(const std::string& dirPath);

// Seconds on a clock that only goes forward, from an arbitrary start.
double getTime();

} // namespace system
} // namespace rack
