#pragma once
// Loading plug-in folders the way Rack v1 does. Host side only.
#include <list>
#include <string>
#include <vector>

#include "Plugin.hpp"

namespace rack {
namespace app {
struct ModuleWidget;
}
namespace plugin {

extern std::list<Plugin*> plugins;

// True when Rack accepts the slug: letters, digits, "-" and "_" only, not
// empty. Otherwise `reason` says what is wrong.
bool isSlugValid(const std::string& slug, std::string* reason = NULL);

// Reads a manifest's text into the record as Rack does after init, keeping
// only the models it names; false, with one line in `error` naming
// `manifestPath`, where Rack would refuse the plug-in.
bool readManifest(Plugin* plugin, const std::string& text, const std::string& manifestPath, std::string* error);

// Opens <path>/plugin.so, calls its init with only `path` set, then reads
// <path>/plugin.json into the record. On failure returns null with one line
// in `error` saying why; nothing is left loaded.
Plugin* loadPlugin(const std::string& path, std::string* error);
// Deletes the plug-in's models and record and closes its library.
void unloadPlugin(Plugin* plugin);
void unloadAll();

Plugin* getPlugin(const std::string& slug);
Model* getModel(const std::string& pluginSlug, const std::string& modelSlug);

// An entry of a preset folder as Rack 2's Preset menu shows it: a `.vcvm`
// file (not "template") or a folder, named by its stem without a leading
// "01_".
struct PresetEntry {
	std::string name;
	std::string path;
	bool isFolder = false;
};
// A folder's entries, sorted by file name; none when there is no folder.
std::vector<PresetEntry> presetEntries(const std::string& folder);

// The model's factory presets, <plug-in>/presets/<model slug>/, as its
// Preset menu lists them: Rack v1 every file the loader found, by stem;
// Rack 2 the folder read now, a sub-folder's presets as "Folder/Name".
struct FactoryPreset {
	std::string name;
	std::string path;
};
std::vector<FactoryPreset> factoryPresets(Model* model);

// A module of the model with its panel, made as the rack makes them when the
// user adds one (Rack v1: the model makes both; Rack 2: the module first,
// then the panel for it). The panel owns the module; null when the model
// makes no panel.
app::ModuleWidget* createModuleWithPanel(Model* model);
// The module browser's preview: the model's panel without a module.
app::ModuleWidget* createPreview(Model* model);

} // namespace plugin
} // namespace rack
