/*
 * Restores a module's state from patch JSON and writes it back, as a lone module object or into
 * the patch it came from. restorePatch() reads the bytes, restorePatchBytes() unwraps an archive,
 * and restorePatchText() parses the JSON for restoreFromJson(), which picks the module object and
 * hands it to the module. savePatchOver() starts from the bytes of an earlier patch, swaps in the
 * module's present state and keeps the rest; it falls back to savePatch() when they hold no list
 * of modules. Failures come back as text in `error`.
 */
#include "patch_file.hpp"
#include "patch_archive.hpp"

#include <plugin/loader.hpp>
#include <string.hpp>
#include <system.hpp>

#include <jansson.h>

#include <cfloat>
#include <cmath>
#include <cstdio>

namespace quorbel {

namespace {

// A missing key and a value of another type both give an empty string.
std::string stringOf(json_t* object, const char* key) {
	json_t* j = json_object_get(object, key);
	return json_is_string(j) ? json_string_value(j) : "";
}

// Owns one jansson reference and drops it at the end of the scope; a null is fine. What
// json_object_get returns is only borrowed from it, so it must not be used after that.
struct JsonRef {
	json_t* j;
	~JsonRef() { json_decref(j); }
};

// The first module object of the module's plug-in and model in a patch's
// "modules": the one a patch restores from and is saved into.
json_t* ownModule(json_t* modulesJ, rack::engine::Module* module) {
	const std::string plugin = module->model && module->model->plugin ? module->model->plugin->slug : "";
	const std::string model = module->model ? module->model->slug : "";
	size_t i;
	json_t* m;
	json_array_foreach(modulesJ, i, m) {
		if (stringOf(m, "plugin") == plugin && stringOf(m, "model") == model)
			return m;
	}
	return nullptr;
}

// The parameters whose value no float can hold: the host keeps their values,
// and the user hears of it once.
void noteValuesBeyondFloats(const std::string& path, json_t* moduleJ) {
	std::string ids;
	size_t i;
	json_t* paramJ;
	json_array_foreach(json_object_get(moduleJ, "params"), i, paramJ) {
		json_t* valueJ = json_object_get(paramJ, "value");
		// A double such as 1e39 is valid JSON but above FLT_MAX, about 3.4e38.
		if (!json_is_number(valueJ) || std::fabs(json_number_value(valueJ)) <= FLT_MAX)
			continue;
		json_t* idJ = json_object_get(paramJ, "id");
		// A parameter without an "id" is named by its position in the array.
		ids += (ids.empty() ? "" : ", ") + std::to_string(idJ ? json_integer_value(idJ) : (json_int_t)i);
	}
	if (!ids.empty())
		std::fprintf(stderr, "%s: the value of parameter %s is beyond what a float holds; it keeps its value\n",
			path.c_str(), ids.c_str());
}

// Restores from the document jansson loaded, or says why it could not.
bool restoreFromJson(json_t* rootJ, const json_error_t& jsonError, const std::string& path,
	rack::engine::Module* module, std::string& error) {
	// jsonError is filled only when loading failed, so it is read nowhere else.
	if (!rootJ) {
		error = path + ":" + std::to_string(jsonError.line) + ": " + jsonError.text;
		return false;
	}
	if (!json_is_object(rootJ)) {
		error = path + ": neither a patch nor a module object";
		return false;
	}
	const std::string plugin = module->model && module->model->plugin ? module->model->plugin->slug : "";
	const std::string model = module->model ? module->model->slug : "";

	// Without a "modules" array the root itself is taken as the module object, which must then
	// have a "model".
	json_t* moduleJ = rootJ;
	json_t* modulesJ = json_object_get(rootJ, "modules");
	if (json_is_array(modulesJ)) {
		moduleJ = ownModule(modulesJ, module);
		std::string found;
		size_t i;
		json_t* m;
		json_array_foreach(modulesJ, i, m) {
			// The length is tested before adding, so the list stops growing after the entry that
			// takes it to 200 characters or more. It keeps the message readable for a patch with
			// hundreds of modules.
			if (found.size() < 200)
				found += (found.empty() ? "" : ", ") + stringOf(m, "plugin") + "/" + stringOf(m, "model");
		}
		if (!moduleJ) {
			error = path + ": the patch holds no module " + plugin + "/" + model +
				(found.empty() ? " (it holds no modules)" : " (it holds " + found + ")");
			return false;
		}
	}
	else if (!json_object_get(rootJ, "model")) {
		error = path + ": neither a patch (no \"modules\") nor a module object (no \"model\")";
		return false;
	}

	std::string why;
	if (!module->fromJson(moduleJ, &why)) {
		error = path + ": " + why;
		return false;
	}
	noteValuesBeyondFloats(path, moduleJ);
	// Set only after a successful restore, so that a later save writes the patch's own id; 0 when
	// the patch gives none as an integer.
	json_t* idJ = json_object_get(moduleJ, "id");
	module->id = json_is_integer(idJ) ? (int)json_integer_value(idJ) : 0;
	return true;
}

} // namespace

bool readPatchFile(const std::string& path, std::string& bytes, std::string& error) {
	// An archive holds more than its patch.json (the modules' storage):
	// its limit is the one of an archive rewritten whole.
	std::string head, why;
	// A first, separate opening reads just the four magic bytes, because the size limit for the
	// real read depends on them. If it fails, or the file is shorter, the smaller limit applies,
	// and readRegularFile() reports what is wrong.
	std::FILE* file = rack::system::openRegularFile(path, &why);
	if (file) {
		char magic[4];
		const size_t n = std::fread(magic, 1, sizeof magic, file);
		head.assign(magic, n);
		std::fclose(file);
	}
	const size_t most = isZstdArchive(head) ? kMostArchiveBytes : kMostPatchJsonBytes;
	if (!rack::system::readRegularFile(path, bytes, &why, most)) {
		error = path + ": " + why;
		return false;
	}
	return true;
}

bool restorePatch(const std::string& path, rack::engine::Module* module, std::string& error) {
	std::string text;
	return readPatchFile(path, text, error) && restorePatchBytes(text, path, module, error);
}

bool restorePatchBytes(const std::string& bytes, const std::string& path, rack::engine::Module* module,
	std::string& error) {
	// The content decides, not the file's extension.
	if (!isZstdArchive(bytes))
		return restorePatchText(bytes, path, module, error);
	// A Rack 2 patch: its patch.json holds what a Rack v1 patch file holds.
	std::string patchJson, why;
	if (!patchJsonFromArchive(bytes, patchJson, why)) {
		error = path + ": " + why;
		return false;
	}
	// The longer name makes a JSON error's line number refer to patch.json and not to the archive.
	return restorePatchText(patchJson, path + " (its patch.json)", module, error);
}

bool restorePatchText(const std::string& text, const std::string& path, rack::engine::Module* module,
	std::string& error) {
	json_error_t jsonError;
	// Loaded by length, so the text needs no closing NUL. root lives until the restore is over, as
	// the module object is borrowed from it.
	JsonRef root{json_loadb(text.data(), text.size(), 0, &jsonError)};
	return restoreFromJson(root.j, jsonError, path, module, error);
}

std::string findPresetFile(const std::string& given, rack::plugin::Model* model, std::string& error) {
	// An existing file wins over a factory preset of the same name.
	if (rack::system::isFile(given))
		return given;
	const std::vector<rack::plugin::FactoryPreset> presets = rack::plugin::factoryPresets(model);
	for (const rack::plugin::FactoryPreset& p : presets) {
		// A preset matches by its name or by its file's name without folder and extension. The
		// first match is taken.
		if (p.name == given || rack::string::filenameBase(rack::string::filename(p.path)) == given)
			return p.path;
	}
	std::string names;
	for (const rack::plugin::FactoryPreset& p : presets)
		names += (names.empty() ? "" : ", ") + p.name;
	// The message lists the names that would have worked, or says where presets would be looked
	// for. The empty return marks the failure.
	error = given + ": no such file, and module " + model->slug + " has no factory preset of that name (" +
		(names.empty() ? "it has none in its plug-in's presets/" + model->slug + "/" : "it has " + names) + ")";
	return "";
}

namespace {

// JSON has no infinity: such a parameter would be written without its
// value, and the patch would not load as it was.
bool savable(const std::string& path, rack::engine::Module* module, std::string& error) {
	for (size_t p = 0; p < module->params.size(); p++) {
		const float value = module->params[p].value;
		// Only a parameter with a bounded quantity can stop the save; one without a quantity, or
		// with an unbounded one, is passed over.
		if (!std::isfinite(value) && module->paramQuantities[p] && module->paramQuantities[p]->isBounded()) {
			error = "cannot write " + path + ": parameter " + std::to_string(p) + " holds " +
				(std::isnan(value) ? "no number" : "an infinite value") + ", which a patch cannot hold";
			return false;
		}
	}
	return true;
}

// Rack's own patch format: two-space indent, floats to 9 digits.
const size_t kPatchFormat = JSON_INDENT(2) | JSON_REAL_PRECISION(9);

// The patch's module object `moduleJ` takes the module's state: its
// parameters, bypass and data as the module has them now; its place in the
// rack and its neighbours stay.
void mergeModule(json_t* moduleJ, rack::engine::Module* module) {
	JsonRef now{module->toJson()};
	// json_object_update only adds and overwrites keys. If the patch had "bypass": true and the
	// module now writes no such key, the old one would survive the update, so these optional keys
	// are removed first.
	for (const char* gone : {"bypass", "disabled", "data"})
		if (!json_object_get(now.j, gone))
			json_object_del(moduleJ, gone);
	// Keys the module does not write, such as its position, are left as they are in the patch.
	json_object_update(moduleJ, now.j);
}

bool writeBytes(const std::string& path, const std::string& bytes, std::string& error) {
	std::FILE* file = std::fopen(path.c_str(), "wb");
	bool ok = file && std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
	// fclose stands before `ok` so that the file is closed even when the write failed. Its result
	// counts too, as buffered bytes may reach the disk only then.
	ok = file && std::fclose(file) == 0 && ok;
	if (!ok)
		error = "cannot write " + path;
	return ok;
}

} // namespace

bool savePatch(const std::string& path, rack::engine::Module* module, std::string& error) {
	// A negative id becomes 0, the same value a restore gives a module whose patch names none. It
	// must happen before toJson().
	if (module->id < 0)
		module->id = 0;
	if (!savable(path, module, error))
		return false;
	JsonRef root{module->toJson()};
	// Nine significant digits bring every float back exactly: 0.1f is written as 0.100000001.
	if (json_dump_file(root.j, path.c_str(), kPatchFormat) != 0) {
		error = "cannot write " + path;
		return false;
	}
	return true;
}

// Works on the bytes handed in and does not read the patch again, so `path` may be the very file
// they came from.
bool savePatchOver(const std::string& patchBytes, const std::string& path, rack::engine::Module* module,
	std::string& error) {
	// Checked first, so that a refused save leaves the file at `path` as it was.
	if (!savable(path, module, error))
		return false;
	const bool archive = isZstdArchive(patchBytes);
	std::string text;
	if (archive && !patchJsonFromArchive(patchBytes, text, error))
		return false;
	if (!archive)
		text = patchBytes;
	json_error_t jsonError;
	JsonRef root{json_loadb(text.data(), text.size(), 0, &jsonError)};
	json_t* modulesJ = json_object_get(root.j, "modules");
	// With no list of modules there is nothing around the module to preserve, and its own object
	// becomes the whole file.
	if (!json_is_array(modulesJ))
		return savePatch(path, module, error);
	json_t* moduleJ = ownModule(modulesJ, module);
	if (!moduleJ) {
		error = "cannot write " + path + ": the patch no longer holds the module it was read from";
		return false;
	}
	// moduleJ is borrowed from root, so this changes the document that is dumped next.
	mergeModule(moduleJ, module);
	char* dumped = json_dumps(root.j, kPatchFormat);
	if (!dumped) {
		error = "cannot write " + path + ": out of memory";
		return false;
	}
	text = dumped;
	// json_dumps allocates the text and leaves it to the caller to free; the string above holds a
	// copy.
	std::free(dumped);
	if (!archive)
		return writeBytes(path, text, error);
	std::string rewritten;
	// The new archive is built completely in memory before writeBytes() opens the file, so a
	// failure here does not cut the existing one short.
	if (!replacePatchJson(patchBytes, text, rewritten, error)) {
		error = "cannot write " + path + ": " + error;
		return false;
	}
	return writeBytes(path, rewritten, error);
}

} // namespace quorbel
