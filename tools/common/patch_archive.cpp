#include "patch_archive.hpp"

#include <zstd.h>

#include <cstdlib>
#include <memory>

namespace quorbel {

namespace {

const size_t TAR_BLOCK = 512;
// A patch folder is small; anything this large is not one.
const size_t MAX_ARCHIVE = (size_t)1 << 30;

bool decompress(const std::string& bytes, std::string& out, std::string& error) {
	std::unique_ptr<ZSTD_DStream, size_t (*)(ZSTD_DStream*)> stream(ZSTD_createDStream(), ZSTD_freeDStream);
	if (!stream) {
		error = "out of memory for zstd";
		return false;
	}
	ZSTD_inBuffer in = {bytes.data(), bytes.size(), 0};
	std::string chunk(ZSTD_DStreamOutSize(), '\0');
	size_t last = 0;
	for (;;) {
		ZSTD_outBuffer o = {&chunk[0], chunk.size(), 0};
		last = ZSTD_decompressStream(stream.get(), &o, &in);
		if (ZSTD_isError(last)) {
			error = std::string("the zstd data is damaged (") + ZSTD_getErrorName(last) + ")";
			return false;
		}
		out.append(chunk.data(), o.pos);
		if (out.size() > MAX_ARCHIVE) {
			error = "the archive unpacks to more than 1 GiB";
			return false;
		}
		// All input read and the decoder had no more to give.
		if (in.pos == in.size && o.pos < o.size)
			break;
	}
	if (last != 0) {
		error = "the zstd data ends early";
		return false;
	}
	return true;
}

// A NUL-terminated field of at most `size` bytes.
std::string field(const char* p, size_t size) {
	size_t n = 0;
	while (n < size && p[n])
		n++;
	return std::string(p, n);
}

bool octal(const char* p, size_t size, size_t& value) {
	value = 0;
	size_t i = 0;
	while (i < size && p[i] == ' ')
		i++;
	bool digits = false;
	for (; i < size && p[i] >= '0' && p[i] <= '7'; i++) {
		value = value * 8 + (size_t)(p[i] - '0');
		digits = true;
	}
	return digits;
}

// The entry's path without a leading "./".
std::string entryName(const char* header) {
	std::string name = field(header, 100);
	// ustar keeps long paths' beginning in the prefix field.
	if (field(header + 257, 6).compare(0, 5, "ustar") == 0) {
		const std::string prefix = field(header + 345, 155);
		if (!prefix.empty())
			name = prefix + "/" + name;
	}
	while (name.compare(0, 2, "./") == 0)
		name.erase(0, 2);
	return name;
}

} // namespace

bool isZstdArchive(const std::string& bytes) {
	return bytes.size() >= 4 && (unsigned char)bytes[0] == 0x28 && (unsigned char)bytes[1] == 0xb5 &&
		(unsigned char)bytes[2] == 0x2f && (unsigned char)bytes[3] == 0xfd;
}

bool patchJsonFromArchive(const std::string& bytes, std::string& patchJson, std::string& error) {
	std::string tar;
	if (!decompress(bytes, tar, error))
		return false;
	size_t at = 0;
	while (at + TAR_BLOCK <= tar.size()) {
		const char* header = tar.data() + at;
		if (header[0] == '\0')
			break;  // the two empty blocks that end the archive
		size_t size = 0;
		if (!octal(header + 124, 12, size)) {
			error = "the archive's entry at byte " + std::to_string(at) + " has no size: not a tar archive";
			return false;
		}
		const size_t data = at + TAR_BLOCK;
		if (size > tar.size() - data) {
			error = "the archive ends inside " + entryName(header);
			return false;
		}
		const char type = header[156];
		if ((type == '0' || type == '\0') && entryName(header) == "patch.json") {
			patchJson.assign(tar, data, size);
			return true;
		}
		at = data + (size + TAR_BLOCK - 1) / TAR_BLOCK * TAR_BLOCK;
	}
	error = "a Rack 2 patch archive without patch.json";
	return false;
}

} // namespace quorbel
