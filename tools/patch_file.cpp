/*
 * Restores a module from a JSON file and writes one back. restorePatch() reads the bytes, takes
 * patch.json out first when they form a zstd archive, and passes the text to restorePatchText(),
 * which parses it for restoreFromJson(). A failed restore returns false with a message that starts
 * with the path.
 */
#include "patch_file.hpp"
#include "patch_archive.hpp"

#include <jansson.h>

#include <fstream>
#include <sstream>

namespace quorbel {

namespace {

// Gives "" for a missing key or a value that is not a string, so callers can compare without
// checking types.
std::string stringOf(json_t* object, const char* key) {
	json_t* j = json_object_get(object, key);
	return json_is_string(j) ? json_string_value(j) : "";
}

// Holds one jansson reference and drops it at the end of the scope. json_decref() accepts NULL, so
// a failed parse needs no special case.
struct JsonRef {
	json_t* j;
	~JsonRef() { json_decref(j); }
};

// Restores from the document jansson loaded, or says why it could not.
bool restoreFromJson(json_t* rootJ, const json_error_t& jsonError, const std::string& path,
	rack::engine::Module* module, std::string& error) {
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

	json_t* moduleJ = rootJ;
	json_t* modulesJ = json_object_get(rootJ, "modules");
	if (json_is_array(modulesJ)) {
		// NULL now means that no entry matched. A match is borrowed from rootJ, so it must not be
		// released and is valid only while rootJ lives.
		moduleJ = NULL;
		std::string found;
		size_t i;
		json_t* m;
		json_array_foreach(modulesJ, i, m) {
			if (stringOf(m, "plugin") == plugin && stringOf(m, "model") == model) {
				// The first match wins when the patch holds the module several times.
				moduleJ = m;
				break;
			}
			// The length is tested before appending, so the list stops growing once it reaches 200
			// characters, though the last name may run past that.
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
	json_t* idJ = json_object_get(moduleJ, "id");
	module->id = json_is_integer(idJ) ? (int)json_integer_value(idJ) : 0;
	return true;
}

} // namespace

bool restorePatch(const std::string& path, rack::engine::Module* module, std::string& error) {
	std::ifstream in(path, std::ios::binary);
	std::ostringstream bytes;
	if (!in || !(bytes << in.rdbuf())) {
		error = path + ": cannot be read";
		return false;
	}
	const std::string text = bytes.str();
	if (!isZstdArchive(text))
		return restorePatchText(text, path, module, error);
	// A Rack 2 patch: its patch.json holds what a Rack v1 patch file holds.
	std::string patchJson, why;
	if (!patchJsonFromArchive(text, patchJson, why)) {
		error = path + ": " + why;
		return false;
	}
	return restorePatchText(patchJson, path + " (its patch.json)", module, error);
}

bool restorePatchText(const std::string& text, const std::string& path, rack::engine::Module* module,
	std::string& error) {
	json_error_t jsonError;
	JsonRef root{json_loadb(text.data(), text.size(), 0, &jsonError)};
	return restoreFromJson(root.j, jsonError, path, module, error);
}

bool savePatch(const std::string& path, rack::engine::Module* module, std::string& error) {
	// A negative id becomes 0 before toJson() runs, and the module keeps the new id afterwards.
	if (module->id < 0)
		module->id = 0;
	JsonRef root{module->toJson()};
	// Rack's own patch format: two-space indent, floats to 9 digits.
	if (json_dump_file(root.j, path.c_str(), JSON_INDENT(2) | JSON_REAL_PRECISION(9)) != 0) {
		error = "cannot write " + path;
		return false;
	}
	return true;
}

} // namespace quorbel
