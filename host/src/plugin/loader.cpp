#include <plugin/loader.hpp>

#include <system.hpp>

#include <dlfcn.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include <fstream>
#include <sstream>

namespace rack {
namespace plugin {

std::list<Plugin*> plugins;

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

typedef void (*InitCallback)(Plugin*);

std::string jsonString(json_t* obj, const char* key) {
	json_t* j = json_object_get(obj, key);
	return json_is_string(j) ? json_string_value(j) : "";
}

} // namespace

bool readManifest(Plugin* plugin, const std::string& text, const std::string& manifestPath, std::string* error) {
	json_error_t jsonError;
	json_t* rootJ = json_loadb(text.data(), text.size(), 0, &jsonError);
	if (!rootJ) {
		*error = manifestPath + ":" + std::to_string(jsonError.line) + ": JSON parsing error at column " +
			std::to_string(jsonError.column) + ": " + jsonError.text;
		return false;
	}
	struct Releaser {
		json_t* j;
		~Releaser() { json_decref(j); }
	} releaser{rootJ};

	if (!json_is_object(rootJ)) {
		*error = manifestPath + ": the manifest is not a JSON object";
		return false;
	}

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
	if (plugin->version.compare(0, 2, "1.") != 0) {
		*error = manifestPath + ": plugin version " + plugin->version + " does not start with \"1.\"";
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
	plugin->author = jsonString(rootJ, "author");
	plugin->authorEmail = jsonString(rootJ, "authorEmail");
	plugin->authorUrl = jsonString(rootJ, "authorUrl");
	plugin->pluginUrl = jsonString(rootJ, "pluginUrl");
	plugin->manualUrl = jsonString(rootJ, "manualUrl");
	plugin->sourceUrl = jsonString(rootJ, "sourceUrl");
	plugin->donateUrl = jsonString(rootJ, "donateUrl");
	plugin->changelogUrl = jsonString(rootJ, "changelogUrl");

	json_t* modulesJ = json_object_get(rootJ, "modules");
	if (modulesJ && !json_is_array(modulesJ)) {
		*error = manifestPath + ": \"modules\" is not an array";
		return false;
	}
	size_t moduleId;
	json_t* moduleJ;
	json_array_foreach(modulesJ, moduleId, moduleJ) {
		if (json_is_true(json_object_get(moduleJ, "disabled")))
			continue;
		const std::string modelSlug = jsonString(moduleJ, "slug");
		if (modelSlug.empty()) {
			*error = manifestPath + ": no slug for module entry " + std::to_string(moduleId);
			return false;
		}
		if (!isSlugValid(modelSlug, &reason)) {
			*error = manifestPath + ": module slug " + reason;
			return false;
		}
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
		if (model->name.empty()) {
			*error = manifestPath + ": no name for module \"" + modelSlug + "\"";
			return false;
		}
		model->description = jsonString(moduleJ, "description");
		model->tags.clear();
		json_t* tagsJ = json_object_get(moduleJ, "tags");
		size_t tagId;
		json_t* tagJ;
		json_array_foreach(tagsJ, tagId, tagJ) {
			if (json_is_string(tagJ))
				model->tags.push_back(json_string_value(tagJ));
		}
	}

	// Rack drops the models that the manifest did not name.
	for (auto it = plugin->models.begin(); it != plugin->models.end();) {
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

namespace {

// Reads plugin.json into the record as Rack does after init.
bool readManifestFile(Plugin* plugin, std::string* error) {
	const std::string manifestPath = plugin->path + "/plugin.json";
	std::string text, why;
	if (!system::readRegularFile(manifestPath, text, &why)) {
		*error = "Manifest file " + manifestPath +
			(why == std::strerror(ENOENT) ? " does not exist" : " cannot be read: " + why);
		return false;
	}
	return readManifest(plugin, text, manifestPath, error);
}

} // namespace

Plugin* loadPlugin(const std::string& pathArg, std::string* error) {
	std::string dummy;
	if (!error)
		error = &dummy;
	std::string path = pathArg;
	while (path.size() > 1 && path.back() == '/')
		path.pop_back();

	const std::string libraryPath = path + "/plugin.so";
	// dlopen would wait forever on a FIFO.
	struct stat st;
	if (::stat(libraryPath.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
		*error = "Failed to load library " + libraryPath + ": it is not a regular file";
		return NULL;
	}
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
			*error = "Library " + libraryPath + " is already loaded for plugin " + loaded->slug + " from " + loaded->path;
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

	Plugin* plugin = new Plugin;
	plugin->path = path;
	plugin->handle = handle;
	initCallback(plugin);

	if (!readManifestFile(plugin, error)) {
		unloadPlugin(plugin);
		return NULL;
	}
	if (getPlugin(plugin->slug)) {
		*error = "Plugin " + plugin->slug + " is already loaded, not attempting to load it again";
		unloadPlugin(plugin);
		return NULL;
	}
	plugins.push_back(plugin);
	return plugin;
}

void unloadPlugin(Plugin* plugin) {
	if (!plugin)
		return;
	plugins.remove(plugin);
	void* handle = plugin->handle;
	// The models' code lives in the library: delete them before closing it.
	delete plugin;
	if (handle)
		dlclose(handle);
}

void unloadAll() {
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

Model* getModel(const std::string& pluginSlug, const std::string& modelSlug) {
	Plugin* p = getPlugin(pluginSlug);
	return p ? p->getModel(modelSlug) : NULL;
}

} // namespace plugin
} // namespace rack
