#pragma once
// Entries of a POSIX tar archive, as Rack 2's patch files hold them.
#include <cstdio>
#include <cstring>
#include <string>

namespace qtest {

// The 512-byte ustar header of a regular file of `size` bytes.
inline std::string tarHeader(const std::string& name, size_t size) {
	std::string h(512, '\0');
	std::memcpy(&h[0], name.data(), name.size());
	std::snprintf(&h[100], 8, "%07o", 0644);
	std::snprintf(&h[124], 12, "%011zo", size);
	h[156] = '0';
	std::memcpy(&h[257], "ustar", 5);
	std::memset(&h[148], ' ', 8);
	unsigned sum = 0;
	for (unsigned char c : h)
		sum += c;
	std::snprintf(&h[148], 8, "%06o", sum);
	return h;
}

// The header, the data and its padding to a whole block.
inline std::string tarEntry(const std::string& name, const std::string& data) {
	return tarHeader(name, data.size()) + data + std::string((512 - data.size() % 512) % 512, '\0');
}

} // namespace qtest
