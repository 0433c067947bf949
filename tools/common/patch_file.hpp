#pragma once
// Reading and writing a module the way a Rack patch (.vcv) holds it. Rack v1
// writes plain JSON; Rack 2 a zstd tar whose patch.json holds the same.
#include <rack.hpp>

#include <string>

namespace quorbel {

// The bytes of a patch, module object or preset file; one larger than the
// tools read (patch_archive.hpp) is refused before it is read.
bool readPatchFile(const std::string& path, std::string& bytes, std::string& error);

// Restores parameter values from a module object, or from the first module
// of this plug-in and model in a whole patch. The module's id becomes the
// one the patch gave, or 0. Reads both Racks' files.
bool restorePatch(const std::string& path, rack::engine::Module* module, std::string& error);
// The same from a patch file's bytes in memory, either Rack's; `path` names
// it in messages.
bool restorePatchBytes(const std::string& bytes, const std::string& path, rack::engine::Module* module,
	std::string& error);
// The same from a patch's JSON text.
bool restorePatchText(const std::string& text, const std::string& path, rack::engine::Module* module,
	std::string& error);

// The preset file `given` means for the model: a file of that path, else
// the model's factory preset of that name (as its Preset menu shows it, or
// its file's stem). Empty, with the reason, when there is neither.
std::string findPresetFile(const std::string& given, rack::plugin::Model* model, std::string& error);

// Writes the module object as Rack does.
bool savePatch(const std::string& path, rack::engine::Module* module, std::string& error);

// Writes at `path` the whole patch that `patchBytes` held (a patch file of
// either Rack, as readPatchFile read it), with the module's state in the
// module object it was restored from, and every other module, cable and
// stored file as they were: what Rack's Save writes after the module
// changed. A module object alone is written as savePatch writes it.
bool savePatchOver(const std::string& patchBytes, const std::string& path, rack::engine::Module* module,
	std::string& error);

} // namespace quorbel
