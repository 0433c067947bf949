/*
 * Takes patch.json out of a zstd-compressed tar, and builds such an archive again around a new
 * patch.json. Reading is streamed: unpack() decompresses chunk by chunk into TarReader::feed(),
 * which walks the tar entries and ends the work once patch.json is whole. Rewriting uses the same
 * unpack() but gathers the whole tar, copies it entry by entry with the new text put in, and
 * compresses the result in one call. Both paths share the helpers that read header fields at their
 * fixed offsets.
 */
#include "patch_archive.hpp"

#include <zstd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>

namespace quorbel {

namespace {

// A header fills one block, and an entry's data is padded to whole blocks.
const size_t TAR_BLOCK = 512;

// A NUL-terminated field of at most `size` bytes.
std::string field(const char* p, size_t size) {
	size_t n = 0;
	while (n < size && p[n])
		n++;
	return std::string(p, n);
}

// Reads a tar number: leading spaces, then octal digits up to the first other character.
// "00000001750" gives 1000. False when there is no digit or the next one would overflow size_t.
bool octal(const char* p, size_t size, size_t& value) {
	value = 0;
	size_t i = 0;
	while (i < size && p[i] == ' ')
		i++;
	bool digits = false;
	for (; i < size && p[i] >= '0' && p[i] <= '7'; i++) {
		// Tested before the multiplication by 8, which could otherwise wrap round unnoticed.
		if (value > ((size_t)-1 >> 3))
			return false;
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
		// A prefix "a/b" with the name "c" makes "a/b/c".
		const std::string prefix = field(header + 345, 155);
		if (!prefix.empty())
			name = prefix + "/" + name;
	}
	// Repeated, so "././patch.json" also becomes "patch.json".
	while (name.compare(0, 2, "./") == 0)
		name.erase(0, 2);
	return name;
}

bool isPatchJson(const char* header) {
	const char type = header[156];
	return (type == '0' || type == '\0') && entryName(header) == "patch.json";
}

// A tar archive read as it is unpacked: headers and patch.json's bytes are
// kept, every other entry's bytes only counted past.
class TarReader {
public:
	// The string is the caller's and must outlive the reader, which appends to it.
	explicit TarReader(std::string& patchJson) : patchJson(patchJson) {}

	// False with the reason on a damaged archive or a patch.json too large.
	bool feed(const char* data, size_t size, std::string& error) {
		// Chunks need not line up with blocks: inHeader and left carry the position over from one
		// call to the next. While inHeader is below 512 a header is being gathered; at 512 the
		// bytes belong to the entry's data.
		while (size > 0 && !finished) {
			if (inHeader < TAR_BLOCK) {
				const size_t n = std::min(size, TAR_BLOCK - inHeader);
				std::memcpy(header + inHeader, data, n);
				inHeader += n;
				at += n;
				data += n;
				size -= n;
				if (inHeader == TAR_BLOCK && !beginEntry(error))
					return false;
				continue;
			}
			const size_t n = std::min(size, left);
			// The padding is appended along with the data; endEntry() cuts it off.
			if (collecting)
				patchJson.append(data, n);
			left -= n;
			at += n;
			data += n;
			size -= n;
			if (left == 0)
				endEntry();
		}
		return true;
	}
	// patch.json was read whole, or the archive ended.
	bool done() const { return finished; }
	bool found() const { return foundPatch; }
	// Whether the archive stopped inside an entry, and its name.
	bool inEntry() const { return inHeader == TAR_BLOCK && !finished; }
	const std::string& entry() const { return name; }

private:
	bool beginEntry(std::string& error) {
		if (header[0] == '\0') {
			finished = true;  // the two empty blocks that end the archive
			return true;
		}
		size_t size = 0;
		// The size field is 12 bytes at offset 124. `at` already counts this header, so
		// subtracting a block gives where it began.
		if (!octal(header + 124, 12, size)) {
			error = "the archive's entry at byte " + std::to_string(at - TAR_BLOCK) + " has no size: not a tar archive";
			return false;
		}
		collecting = isPatchJson(header);
		// Refused on the declared size, before any memory is reserved for it.
		if (collecting && size > kMostPatchJsonBytes) {
			error = "its patch.json is " + megabytes(size) + ", more than the " + megabytes(kMostPatchJsonBytes) +
				" such a file may be; it was not read";
			return false;
		}
		if (collecting)
			patchJson.reserve(size);
		name = entryName(header);
		// The entry's bytes, then the padding to the next whole block.
		left = (size + TAR_BLOCK - 1) / TAR_BLOCK * TAR_BLOCK;
		dataSize = size;
		// An entry without data gets no bytes in feed() that could end it, so it ends here.
		if (left == 0)
			endEntry();
		return true;
	}
	void endEntry() {
		if (collecting) {
			// For a patch.json of 1000 bytes, 1024 were appended; the 24 of padding go.
			patchJson.resize(dataSize);
			foundPatch = true;
			finished = true;
		}
		collecting = false;
		inHeader = 0;
	}

	std::string& patchJson;
	std::string name;
	char header[TAR_BLOCK];
	size_t inHeader = 0;
	size_t left = 0, dataSize = 0;
	size_t at = 0;
	bool collecting = false, finished = false, foundPatch = false;
};

using Stream = std::unique_ptr<ZSTD_DStream, size_t (*)(ZSTD_DStream*)>;

// Unpacks `bytes` a chunk at a time into `take`, which returns false to
// stop; stops with an error past `most` bytes.
bool unpack(const std::string& bytes, size_t most, const std::function<bool(const char*, size_t)>& take,
	bool& stopped, std::string& error) {
	Stream stream(ZSTD_createDStream(), ZSTD_freeDStream);
	if (!stream) {
		error = "out of memory for zstd";
		return false;
	}
	// The decoder advances in.pos itself, so each round goes on where the last one stopped.
	ZSTD_inBuffer in = {bytes.data(), bytes.size(), 0};
	std::string chunk(ZSTD_DStreamOutSize(), '\0');
	size_t last = 0, total = 0;
	stopped = false;
	for (;;) {
		// Never more than the limit allows: unpacking stops at it.
		const size_t room = std::min(chunk.size(), most - total + 1);
		ZSTD_outBuffer o = {&chunk[0], room, 0};
		last = ZSTD_decompressStream(stream.get(), &o, &in);
		if (ZSTD_isError(last)) {
			error = std::string("the zstd data is damaged (") + ZSTD_getErrorName(last) + ")";
			return false;
		}
		total += o.pos;
		if (total > most) {
			error = "it unpacks to more than " + megabytes(most) + ", more than a patch folder holds; unpacking " +
				"stopped there";
			return false;
		}
		if (o.pos > 0 && !take(chunk.data(), o.pos)) {
			stopped = true;
			return true;
		}
		// All input read and the decoder had no more to give.
		if (in.pos == in.size && o.pos < o.size)
			break;
	}
	// zstd returns 0 only when a frame is fully decoded and flushed; anything else after the last
	// input means the frame is cut short.
	if (last != 0) {
		error = "the zstd data ends early";
		return false;
	}
	return true;
}

// Fills the field with zero-padded octal digits and a closing NUL: 1000 in a field of 12 becomes
// "00000001750".
void writeOctal(char* p, size_t width, size_t value) {
	std::snprintf(p, width, "%0*zo", (int)(width - 1), value);
}

// The checksum is the sum of all header bytes with its own eight counted as spaces, so it must be
// set after every other change to the header. At most it is 512 * 255, which fits six octal
// digits; a NUL and a space follow them.
void setChecksum(char* header) {
	std::memset(header + 148, ' ', 8);
	unsigned sum = 0;
	for (size_t i = 0; i < TAR_BLOCK; i++)
		sum += (unsigned char)header[i];
	std::snprintf(header + 148, 8, "%06o", sum);
	header[155] = ' ';
}

} // namespace

std::string megabytes(size_t bytes) {
	char text[32];
	// Only whole gigabytes are given in GB: 1.5 GB reads "1536 MB".
	if (bytes >= ((size_t)1 << 30) && bytes % ((size_t)1 << 30) == 0)
		std::snprintf(text, sizeof text, "%zu GB", bytes >> 30);
	else if (bytes >= ((size_t)1 << 20))
		std::snprintf(text, sizeof text, "%.0f MB", bytes / 1048576.0);
	else
		std::snprintf(text, sizeof text, "%zu bytes", bytes);
	return text;
}

bool isZstdArchive(const std::string& bytes) {
	return bytes.size() >= 4 && (unsigned char)bytes[0] == 0x28 && (unsigned char)bytes[1] == 0xb5 &&
		(unsigned char)bytes[2] == 0x2f && (unsigned char)bytes[3] == 0xfd;
}

bool patchJsonFromArchive(const std::string& bytes, std::string& patchJson, std::string& error) {
	patchJson.clear();
	TarReader tar(patchJson);
	std::string why;
	bool stopped = false;
	// The callback returns false both on a damaged tar and when reading is done; `why` is filled
	// only in the first case, so it is looked at first.
	const bool unpacked = unpack(
		bytes, kMostArchiveBytes,
		[&](const char* data, size_t size) { return tar.feed(data, size, why) && !tar.done(); }, stopped, error);
	if (!why.empty()) {
		error = why;
		return false;
	}
	if (tar.found())
		return true;
	if (!unpacked)
		return false;
	// The zstd data was sound here, but the tar within it stopped before the entry's last block.
	if (tar.inEntry()) {
		error = "the archive ends inside " + tar.entry();
		return false;
	}
	error = "a Rack 2 patch archive without patch.json";
	return false;
}

bool replacePatchJson(const std::string& archive, const std::string& patchJson, std::string& rewritten,
	std::string& error) {
	std::string tar;
	bool stopped = false;
	if (!unpack(
			archive, kMostArchiveBytes,
			[&](const char* data, size_t size) {
				tar.append(data, size);
				return true;
			},
			stopped, error))
		return false;
	std::string out;
	size_t at = 0;
	bool replaced = false;
	// Ends at the first header that begins with NUL, or when less than a block is left.
	while (at + TAR_BLOCK <= tar.size() && tar[at] != '\0') {
		char header[TAR_BLOCK];
		std::memcpy(header, tar.data() + at, TAR_BLOCK);
		size_t size = 0;
		// The loop condition guarantees a whole header at `at`, so the subtraction cannot wrap.
		if (!octal(header + 124, 12, size) || size > tar.size() - at - TAR_BLOCK) {
			error = "the archive is damaged at byte " + std::to_string(at);
			return false;
		}
		const size_t padded = (size + TAR_BLOCK - 1) / TAR_BLOCK * TAR_BLOCK;
		std::string data = tar.substr(at + TAR_BLOCK, size);
		if (isPatchJson(header)) {
			data = patchJson;
			// A new length changes the size field, and that changes the checksum, hence this
			// order.
			writeOctal(header + 124, 12, data.size());
			setChecksum(header);
			replaced = true;
		}
		out.append(header, TAR_BLOCK);
		out += data;
		// Pads to the next whole block: 1000 bytes get 24 zeros, 1024 get none.
		out.append((data.size() + TAR_BLOCK - 1) / TAR_BLOCK * TAR_BLOCK - data.size(), '\0');
		// The last entry's padding may be cut short in the archive read; `at` then stops at its
		// end.
		at += TAR_BLOCK + std::min(padded, tar.size() - at - TAR_BLOCK);
	}
	if (!replaced) {
		error = "a Rack 2 patch archive without patch.json";
		return false;
	}
	// Two empty blocks end a tar; the loop copied none of the old ones.
	out.append(2 * TAR_BLOCK, '\0');
	// Rack packs its patches at zstd's level 1.
	rewritten.resize(ZSTD_compressBound(out.size()));
	// The bound is the most that zstd can need for this input, so one call is enough; the string
	// is then cut to the size used.
	const size_t n = ZSTD_compress(&rewritten[0], rewritten.size(), out.data(), out.size(), 1);
	if (ZSTD_isError(n)) {
		error = std::string("cannot compress the patch: ") + ZSTD_getErrorName(n);
		return false;
	}
	rewritten.resize(n);
	return true;
}

} // namespace quorbel
