/*
 * Loads plug-in folders into the process and keeps the list of loaded ones. loadPlugin opens the
 * library, lets init add its models, matches these with the manifest's modules and then registers
 * the plug-in. The manifest's own fields are read before init for Rack 2 and after it for Rack v1.
 * A failed load returns null with a reason in the error string, and once init has run,
 * unloadPlugin undoes what it built. The rest finds loaded plug-ins and models, lists factory
 * presets and creates panels.
 */
#include <app/ModuleWidget.hpp>
#include <plugin/loader.hpp>

#include <string.hpp>
#include <system.hpp>
#include <tag.hpp>

#include <dlfcn.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fstream>
#include <memory>
#include <sstream>

namespace rack {
namespace plugin {

// Loaded plug-ins in load order. loadPlugin appends one only after its checks have passed, and
// unloadPlugin takes it out before deleting it, so lookups do not meet a half-loaded plug-in.
std::list<Plugin*> plugins;

// Stops at the first bad character and names it in reason, which may be null. For "My Synth" the
// reason says that the slug holds ' '.
bool isSlugValid(const std::string& slug, std::string* reason) {
	if (slug.empty()) {
		if (reason)
			*reason = "a slug may not be empty";
		return false;
	}
	for (char c : slug) {
		bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
		if (!ok) {
			if (reason) {
				char buf[128];
				// A plain char may be negative; as unsigned, a byte such as 0xc3 prints as two hex
				// digits instead of a sign-extended value.
				unsigned char u = (unsigned char)c;
				if (u >= 0x20 && u < 0x7f)
					std::snprintf(buf, sizeof(buf), "'%c'", c);
				else
					std::snprintf(buf, sizeof(buf), "byte 0x%02x", u);
				*reason = std::string("\"") + slug + "\" holds " + buf +
					": a slug may hold only letters, digits, \"-\" and \"_\"";
			}
			return false;
		}
	}
	return true;
}

namespace {

// The signature a library's init must have, since dlsym returns an untyped pointer.
typedef void (*InitCallback)(Plugin*);

// Gives "" for a missing key, for a value that is not a string and for an obj that is not an
// object, so callers need only test for empty. The result is a copy and outlives the JSON tree.
std::string jsonString(json_t* obj, const char* key) {
	json_t* j = json_object_get(obj, key);
	return json_is_string(j) ? json_string_value(j) : "";
}

// Owns one reference to a JSON value and drops it on every way out of the scope. A null j is fine,
// as json_decref ignores it. Do not copy it: both copies would drop the same reference.
struct JsonRef {
	json_t* j;
	~JsonRef() {
		json_decref(j);
	}
};

std::string manifestPathOf(const Plugin* plugin) {
	return plugin->path + "/plugin.json";
}

// The text of the plug-in's manifest file, or false and a reason.
bool readManifestText(const Plugin* plugin, std::string& text, std::string* error) {
	const std::string manifestPath = manifestPathOf(plugin);
	// When the open fails, why is the strerror text, so comparing it with the text for ENOENT
	// tells a missing file from an unreadable one.
	std::string why;
	if (!system::readRegularFile(manifestPath, text, &why, system::kMostJsonDocumentBytes)) {
		*error = "Manifest file " + manifestPath +
			(why == std::strerror(ENOENT) ? " does not exist" : " cannot be read: " + why);
		return false;
	}
	return true;
}

// The manifest's root object, or null and a reason.
json_t* parseManifest(const std::string& text, const std::string& manifestPath, std::string* error) {
	json_error_t jsonError;
	// The new reference passes to the caller, who must release it with json_decref.
	json_t* rootJ = json_loadb(text.data(), text.size(), 0, &jsonError);
	if (!rootJ) {
		*error = manifestPath + ":" + std::to_string(jsonError.line) + ": JSON parsing error at column " +
			std::to_string(jsonError.column) + ": " + jsonError.text;
		return NULL;
	}
	if (!json_is_object(rootJ)) {
		*error = manifestPath + ": the manifest is not a JSON object";
		json_decref(rootJ);
		return NULL;
	}
	return rootJ;
}

// The plug-in's own fields; false and a reason when Rack would refuse them.
bool pluginFromJson(Plugin* plugin, json_t* rootJ, const std::string& manifestPath, std::string* error) {
	// Fields are stored as they are checked, so a refused plug-in keeps those read before the
	// failure.
	plugin->slug = jsonString(rootJ, "slug");
	if (plugin->slug.empty()) {
		*error = manifestPath + ": no plugin slug";
		return false;
	}
	std::string reason;
	if (!isSlugValid(plugin->slug, &reason)) {
		*error = manifestPath + ": plugin slug " + reason;
		return false;
	}

	plugin->version = jsonString(rootJ, "version");
	if (plugin->version.empty()) {
		*error = manifestPath + ": no plugin version";
		return false;
	}
	// Compares the major version together with its dot: for major 2, "2.1.0" passes while "20.1"
	// and a bare "2" are refused.
	if (plugin->version.compare(0, APP_VERSION_MAJOR.size() + 1, APP_VERSION_MAJOR + ".") != 0) {
#if QUORBEL_HOST_RACK >= 2
		*error = manifestPath + ": Plugin version " + plugin->version + " does not match Rack ABI version " +
			APP_VERSION_MAJOR + " (a Rack 2 plug-in's version starts with \"2.\")";
#else
		*error = manifestPath + ": plugin version " + plugin->version + " does not start with \"1.\"";
#endif
		return false;
	}

	plugin->name = jsonString(rootJ, "name");
	if (plugin->name.empty()) {
		*error = manifestPath + ": no plugin name";
		return false;
	}
	plugin->brand = jsonString(rootJ, "brand");
	if (plugin->brand.empty())
		plugin->brand = plugin->name;
	plugin->license = jsonString(rootJ, "license");
#if QUORBEL_HOST_RACK >= 2
	plugin->description = jsonString(rootJ, "description");
#endif
	plugin->author = jsonString(rootJ, "author");
	plugin->authorEmail = jsonString(rootJ, "authorEmail");
	plugin->authorUrl = jsonString(rootJ, "authorUrl");
	plugin->pluginUrl = jsonString(rootJ, "pluginUrl");
	plugin->manualUrl = jsonString(rootJ, "manualUrl");
	plugin->sourceUrl = jsonString(rootJ, "sourceUrl");
	plugin->donateUrl = jsonString(rootJ, "donateUrl");
	plugin->changelogUrl = jsonString(rootJ, "changelogUrl");
	return true;
}

// The tags Rack knows, each once, by number; the others vanish.
void tagsFromJson(Model* model, json_t* tagsJ) {
#if QUORBEL_HOST_RACK >= 2
	std::list<int>& ids = model->tagIds;
#else
	std::vector<int>& ids = model->tags;
#endif
	// A missing "tags", or one that is not an array, loops zero times and leaves the model without
	// tags.
	ids.clear();
	size_t i;
	json_t* tagJ;
	json_array_foreach(tagsJ, i, tagJ) {
		// Aliases share one id: ["VCO", "Oscillator", "foo"] adds a single id, since the second is
		// already there and "foo" gives -1.
		const int tagId = json_is_string(tagJ) ? tag::findId(json_string_value(tagJ)) : -1;
		if (tagId >= 0 && std::find(ids.begin(), ids.end(), tagId) == ids.end())
			ids.push_back(tagId);
	}
}

// One entry of the manifest's modules onto the model init added for it;
// false and a reason when Rack would refuse it.
bool modelFromJson(Plugin* plugin, json_t* moduleJ, size_t moduleId, const std::string& manifestPath,
	std::string* error) {
#if QUORBEL_HOST_RACK < 2
	// A disabled entry succeeds before anything is filled in. If init added a model for it and
	// left the name empty, modulesFromJson drops that model.
	if (json_is_true(json_object_get(moduleJ, "disabled")))
		return true;
#endif
	std::string reason;
	const std::string modelSlug = jsonString(moduleJ, "slug");
	if (modelSlug.empty()) {
		*error = manifestPath + ": no slug for module entry " + std::to_string(moduleId);
		return false;
	}
	if (!isSlugValid(modelSlug, &reason)) {
		*error = manifestPath + ": module slug " + reason;
		return false;
	}
	// Entries only fill in models that init has already added; none is created here.
	Model* model = plugin->getModel(modelSlug);
	if (!model) {
		std::string added;
		for (Model* m : plugin->models)
			added += (added.empty() ? "\"" : ", \"") + m->slug + "\"";
		*error = manifestPath + ": manifest contains module " + modelSlug +
			" but it is not defined in the plugin (init added " + (added.empty() ? "none" : added) + ")";
		return false;
	}
	model->name = jsonString(moduleJ, "name");
#if QUORBEL_HOST_RACK >= 2
	// A model without a name is dropped later, as Rack 2 drops it.
	model->manualUrl = jsonString(moduleJ, "manualUrl");
	model->modularGridUrl = jsonString(moduleJ, "modularGridUrl");
	model->hidden = json_is_true(json_object_get(moduleJ, "hidden")) ||
		json_is_true(json_object_get(moduleJ, "disabled")) || json_is_true(json_object_get(moduleJ, "deprecated"));
#else
	if (model->name.empty()) {
		*error = manifestPath + ": no name for module \"" + modelSlug + "\"";
		return false;
	}
#endif
	model->description = jsonString(moduleJ, "description");
	tagsFromJson(model, json_object_get(moduleJ, "tags"));
	return true;
}

#if QUORBEL_HOST_RACK >= 2
// Rack 2 refuses a plug-in whose init added a model the manifest does not
// list.
bool everyModelListed(Plugin* plugin, json_t* modulesJ, const std::string& manifestPath, std::string* error) {
	for (Model* model : plugin->models) {
		// Without a modules array the inner loop does not run, so a plug-in that added any model
		// is refused.
		bool listed = false;
		size_t moduleId;
		json_t* moduleJ;
		json_array_foreach(modulesJ, moduleId, moduleJ) {
			listed = listed || jsonString(moduleJ, "slug") == model->slug;
		}
		if (!listed) {
			*error = manifestPath + ": Plugin defines module " + model->slug + " but it is not defined in manifest";
			return false;
		}
	}
	return true;
}
#endif

// Matches the manifest's modules with the models init added; false and a
// reason when Rack would refuse them.
bool modulesFromJson(Plugin* plugin, json_t* rootJ, const std::string& manifestPath, std::string* error) {
	json_t* modulesJ = json_object_get(rootJ, "modules");
	// Leaving out "modules" is allowed and reads as an empty list.
	if (modulesJ && !json_is_array(modulesJ)) {
		*error = manifestPath + ": \"modules\" is not an array";
		return false;
	}
	size_t moduleId;
	json_t* moduleJ;
	json_array_foreach(modulesJ, moduleId, moduleJ) {
		if (!modelFromJson(plugin, moduleJ, moduleId, manifestPath, error))
			return false;
	}
#if QUORBEL_HOST_RACK >= 2
	// Must come before the nameless models are dropped, or an unlisted model without a name would
	// vanish instead of causing a refusal.
	if (!everyModelListed(plugin, modulesJ, manifestPath, error))
		return false;
#endif
	// Rack drops the models that the manifest did not name.
	for (auto it = plugin->models.begin(); it != plugin->models.end();) {
		// The container holds bare pointers, so the model is deleted by hand. erase gives the next
		// position, so the loop steps on only when nothing was removed.
		if ((*it)->name.empty()) {
			delete *it;
			it = plugin->models.erase(it);
		}
		else {
			it++;
		}
	}
	return true;
}

// The manifest file's root object and the plug-in's own fields from it, or
// null and a reason.
json_t* openManifest(Plugin* plugin, std::string* error) {
	std::string text;
	if (!readManifestText(plugin, text, error))
		return NULL;
	json_t* rootJ = parseManifest(text, manifestPathOf(plugin), error);
	if (rootJ && !pluginFromJson(plugin, rootJ, manifestPathOf(plugin), error)) {
		// The caller gets null and could not release the tree, so it is released here.
		json_decref(rootJ);
		return NULL;
	}
	return rootJ;
}

#if QUORBEL_HOST_RACK < 2
// Rack v1 lists a model's factory presets once, as it loads the plug-in.
void listPresets(Model* model) {
	// Only files directly in the folder count, and a missing folder gives an empty list, not an
	// error.
	std::vector<std::string> files;
	for (const std::string& path : system::getEntries(model->plugin->path + "/presets/" + model->slug)) {
		if (system::isFile(path))
			files.push_back(path);
	}
	std::sort(files.begin(), files.end());
	model->presetPaths.assign(files.begin(), files.end());
}
#endif

// A preset's name as Rack 2's menu shows it: the stem, without the "01_"
// that orders the files.
std::string shownPresetName(const std::string& path) {
	// "01_Bass.vcvm" gives "Bass". Digits without an underscore after them belong to the name, so
	// "808.vcvm" gives "808".
	std::string name = string::filenameBase(string::filename(path));
	size_t digits = 0;
	while (digits < name.size() && name[digits] >= '0' && name[digits] <= '9')
		digits++;
	if (digits > 0 && digits < name.size() && name[digits] == '_')
		name = name.substr(digits + 1);
	return name;
}

// Flattens the preset folders depth first, carrying the folder names along in prefix: a folder
// "Bass" that holds "01_Deep.vcvm" yields the name "Bass/Deep". Presets are appended in the order
// presetEntries gives.
void addFactoryPresets(const std::string& prefix, const std::vector<PresetEntry>& entries,
	std::vector<FactoryPreset>& presets) {
	for (const PresetEntry& entry : entries) {
		if (entry.isFolder) {
			addFactoryPresets(prefix + entry.name + "/", presetEntries(entry.path), presets);
			continue;
		}
		FactoryPreset preset;
		preset.name = prefix + entry.name;
		preset.path = entry.path;
		presets.push_back(preset);
	}
}

} // namespace

// Lists one folder level; a folder that cannot be opened gives no entries.
std::vector<PresetEntry> presetEntries(const std::string& folder) {
	std::vector<std::string> paths = system::getEntries(folder);
	// Sorts by full path while the number prefixes are still there, so "01_Zap" comes before
	// "02_Air" although the shown names would sort the other way.
	std::sort(paths.begin(), paths.end());
	std::vector<PresetEntry> entries;
	for (const std::string& path : paths) {
		PresetEntry entry;
		entry.path = path;
		entry.name = shownPresetName(path);
		entry.isFolder = system::isDirectory(path);
		// Folders are kept whatever they hold. A file needs the exact extension "vcvm", and the
		// one shown as "template" is left out.
		if (entry.isFolder || (system::isFile(path) && string::filenameExtension(string::filename(path)) == "vcvm" &&
								  entry.name != "template"))
			entries.push_back(entry);
	}
	return entries;
}

// For Rack 2 the folders are read anew on each call, so changes on disk show up. Rack v1 uses the
// paths that listPresets stored at load time and keeps number prefixes in the names.
std::vector<FactoryPreset> factoryPresets(Model* model) {
	std::vector<FactoryPreset> presets;
#if QUORBEL_HOST_RACK >= 2
	addFactoryPresets("", presetEntries(model->getFactoryPresetDirectory()), presets);
#else
	for (const std::string& path : model->presetPaths) {
		FactoryPreset preset;
		preset.name = string::filenameBase(string::filename(path));
		preset.path = path;
		presets.push_back(preset);
	}
#endif
	return presets;
}

// Applies manifest text to a plug-in whose models are already in place, since each enabled module
// entry must find its model. error must not be null here, as the helpers write to it unchecked. On
// false the plug-in may be partly filled in.
bool readManifest(Plugin* plugin, const std::string& text, const std::string& manifestPath, std::string* error) {
	JsonRef rootJ{parseManifest(text, manifestPath, error)};
	return rootJ.j && pluginFromJson(plugin, rootJ.j, manifestPath, error) &&
		modulesFromJson(plugin, rootJ.j, manifestPath, error);
}

// Returns a registered plug-in, to be released with unloadPlugin, or null with the reason in
// error, which may be null. The order of the steps matters, because after init the models depend
// on code in the open library.
Plugin* loadPlugin(const std::string& pathArg, std::string* error) {
	std::string dummy;
	if (!error)
		error = &dummy;
	std::string path = pathArg;
	// "/a/b//" becomes "/a/b", while "/" alone stays as it is.
	while (path.size() > 1 && path.back() == '/')
		path.pop_back();

	// Until init runs, an early return just deletes the plug-in through this pointer. After init,
	// failures hand it to unloadPlugin, so that the models are deleted while their code is still
	// loaded.
	std::unique_ptr<Plugin> plugin(new Plugin);
	plugin->path = path;
	JsonRef manifest{NULL};
#if QUORBEL_HOST_RACK >= 2
	// Rack 2 reads the manifest first: init already sees the slug, version
	// and name.
	manifest.j = openManifest(plugin.get(), error);
	if (!manifest.j)
		return NULL;
#endif

	const std::string libraryPath = path + "/plugin.so";
	// dlopen would wait forever on a FIFO.
	struct stat st;
	// A failing stat is passed over here and left for dlopen to report.
	if (::stat(libraryPath.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
		*error = "Failed to load library " + libraryPath + ": it is not a regular file";
		return NULL;
	}
	// RTLD_NOW makes an unresolved function fail here, with a message, instead of at its first
	// call. RTLD_LOCAL keeps one plug-in's symbols from satisfying references in libraries loaded
	// later.
	void* handle = dlopen(libraryPath.c_str(), RTLD_NOW | RTLD_LOCAL);
	if (!handle) {
		const char* why = dlerror();
		*error = "Failed to load library " + libraryPath + ": " + (why ? why : "unknown error");
		return NULL;
	}
	// The same library file reached through two folders gives the same handle,
	// whose one model is already registered with the first plug-in.
	for (Plugin* loaded : plugins) {
		if (loaded->handle == handle) {
			*error =
				"Library " + libraryPath + " is already loaded for plugin " + loaded->slug + " from " + loaded->path;
			// Each successful dlopen counts as one reference. This drops the extra one and leaves
			// the first plug-in's library open.
			dlclose(handle);
			return NULL;
		}
	}
	dlerror();
	InitCallback initCallback = (InitCallback)dlsym(handle, "init");
	if (!initCallback) {
		*error = "Failed to read init() symbol in " + libraryPath;
		dlclose(handle);
		return NULL;
	}

	// Set before init so that unloadPlugin can close the library on any later failure.
	plugin->handle = handle;
	initCallback(plugin.get());

#if QUORBEL_HOST_RACK < 2
	// Rack v1 reads the manifest after init: init sees only the path.
	manifest.j = openManifest(plugin.get(), error);
	if (!manifest.j) {
		// release() gives up ownership first; otherwise the pointer would delete the plug-in a
		// second time on return.
		unloadPlugin(plugin.release());
		return NULL;
	}
#endif
	if (!modulesFromJson(plugin.get(), manifest.j, manifestPathOf(plugin.get()), error)) {
		unloadPlugin(plugin.release());
		return NULL;
	}
#if QUORBEL_HOST_RACK < 2
	for (Model* model : plugin->models)
		listPresets(model);
#endif
	// The new plug-in is not in the list yet, so a match is another one with the same slug. Slugs
	// therefore stay unique among loaded plug-ins, which getPlugin relies on.
	if (getPlugin(plugin->slug)) {
		*error = "Plugin " + plugin->slug + " is already loaded, not attempting to load it again";
		unloadPlugin(plugin.release());
		return NULL;
	}
	// From here the list refers to the plug-in, and unloadPlugin is what deletes it.
	plugins.push_back(plugin.get());
	return plugin.release();
}

// Also takes a plug-in that was not registered, as the failure paths of loadPlugin do; remove then
// finds nothing. Nothing may still use the plug-in's modules or panels, since their code can be
// unmapped here.
void unloadPlugin(Plugin* plugin) {
	if (!plugin)
		return;
	plugins.remove(plugin);
	// Copied out because the plug-in no longer exists when the library is closed.
	void* handle = plugin->handle;
	// The models' code lives in the library: delete them before closing it.
	delete plugin;
	if (handle)
		dlclose(handle);
}

void unloadAll() {
	// Takes the front afresh each time, because unloadPlugin removes that entry and an iterator to
	// it would become invalid.
	while (!plugins.empty())
		unloadPlugin(plugins.front());
}

Plugin* getPlugin(const std::string& slug) {
	for (Plugin* p : plugins) {
		if (p->slug == slug)
			return p;
	}
	return NULL;
}

// Null when either the plug-in or the model is unknown.
Model* getModel(const std::string& pluginSlug, const std::string& modelSlug) {
	Plugin* p = getPlugin(pluginSlug);
	return p ? p->getModel(modelSlug) : NULL;
}

// Null when no panel could be made. For Rack 2 the module is created first and handed to the
// panel; without a panel nothing else would own it, so it is deleted here.
app::ModuleWidget* createModuleWithPanel(Model* model) {
#if QUORBEL_HOST_RACK >= 2
	engine::Module* module = model->createModule();
	app::ModuleWidget* panel = model->createModuleWidget(module);
	if (!panel)
		delete module;
	return panel;
#else
	return model->createModuleWidget();
#endif
}

// Makes a panel with no engine module behind it, so code that handles the result must allow for a
// null module.
app::ModuleWidget* createPreview(Model* model) {
#if QUORBEL_HOST_RACK >= 2
	return model->createModuleWidget(NULL);
#else
	return model->createModuleWidgetNull();
#endif
}

} // namespace plugin
} // namespace rack
