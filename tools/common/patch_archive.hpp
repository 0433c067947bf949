#pragma once
// Rack 2's patch files: a zstd-compressed tar of the patch folder, whose
// ./patch.json is the patch Rack v1 wrote as the whole file.
#include <string>

namespace quorbel {

// Whether the bytes begin as a zstd frame does (Rack 2 tells its own patch
// files from v1's plain JSON this way).
bool isZstdArchive(const std::string& bytes);

// The text of patch.json in such an archive; false and a reason when the
// bytes are not a zstd tar or hold no patch.json.
bool patchJsonFromArchive(const std::string& bytes, std::string& patchJson, std::string& error);

} // namespace quorbel
