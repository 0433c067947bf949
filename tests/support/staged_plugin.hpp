#pragma once
// Builds throw-away plug-in folders around one instrument and loads them
// through the host's loader, as Rack would find them in its plug-in folder.
#include <rack.hpp>
#include <plugin/loader.hpp>

#include <memory>
#include <string>
#include <vector>

struct QuorbelRackModule;

namespace qtest {

// A fresh, empty folder under the system's temporary folder.
std::string makeTempDir(const std::string& prefix);
void removeTree(const std::string& path);
void writeFile(const std::string& path, const std::string& text);
std::string readFile(const std::string& path);

// A complete instrument file: description lines, then an orchestra and a score.
std::string csd(const std::string& description, const std::string& orchestra, const std::string& score);

struct StagedPlugin {
	// Writes <temp>/<folderName>/ with plugin.json (plug-in slug `slug`, one
	// module named after the folder), the instrument as <slug>.csd, a private
	// copy of plugin.so (so each folder is a library of its own) and res/.
	StagedPlugin(const std::string& folderName, const std::string& instrument, const std::string& slug = "");
	~StagedPlugin();
	StagedPlugin(const StagedPlugin&) = delete;
	StagedPlugin& operator=(const StagedPlugin&) = delete;

	// One module of a plug-in of several: its slug, its instrument (none:
	// the file is missing), and whether the manifest lists it.
	struct Module {
		std::string slug;
		std::string instrument;
		bool listed = true;
	};
	// Writes <temp>/<folderName>/ with plugin.json listing the listed
	// modules, each one's instrument as <slug>.csd, plugin.so and res/.
	StagedPlugin(const std::string& folderName, const std::vector<Module>& modules);

	// Loads the folder; false with the loader's message on failure.
	bool load(std::string* error = nullptr);
	// A new module of the plug-in's model (or of the model of that slug), or
	// null when not loaded.
	std::unique_ptr<QuorbelRackModule> createModule();
	std::unique_ptr<QuorbelRackModule> createModule(const std::string& modelSlug);

	std::string root;
	std::string folder;
	rack::plugin::Plugin* plugin = nullptr;
	rack::plugin::Model* model = nullptr;
};

// Steps one module the way the engine does: one process call per sample.
void processSamples(rack::engine::Module& module, int samples, float sampleRate = 44100.f);

} // namespace qtest
