#pragma once
// Rack 2's patch files: a zstd-compressed tar of the patch folder, whose
// ./patch.json is the patch Rack v1 wrote as the whole file.
#include <system.hpp>

#include <cstddef>
#include <string>

namespace quorbel {

// The largest patch JSON the tools read, a Rack v1 patch file, a module
// object or preset, or a Rack 2 archive's patch.json: a patch of a thousand
// modules is a few megabytes, and jansson needs several times the text.
const size_t kMostPatchJsonBytes = rack::system::kMostJsonDocumentBytes;
// How far a Rack 2 archive is unpacked at most, and the largest archive file
// read: patch.json is kept as it comes and the rest skipped, and unpacking
// stops at this size (or as soon as patch.json is whole), never after. An
// archive saved over (savePatchOver) is held whole, every module's storage
// with it, up to the same size.
const size_t kMostArchiveBytes = (size_t)256 << 20;

// "64 MB": a size as the messages give it.
std::string megabytes(size_t bytes);

// Whether the bytes begin as a zstd frame does (Rack 2 tells its own patch
// files from v1's plain JSON this way).
bool isZstdArchive(const std::string& bytes);

// The text of patch.json in such an archive; false and a reason when the
// bytes are not a zstd tar, hold no patch.json, or unpack beyond the limits.
bool patchJsonFromArchive(const std::string& bytes, std::string& patchJson, std::string& error);

// The archive again with `patchJson` as its patch.json, every other entry
// (the modules' storage) as it was, compressed as Rack compresses it.
bool replacePatchJson(const std::string& archive, const std::string& patchJson, std::string& rewritten,
	std::string& error);

} // namespace quorbel
