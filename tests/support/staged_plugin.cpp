/*
 * Lays out a plug-in folder on disk, has the host load it and creates modules from the models it
 * finds. A StagedPlugin owns the temporary root and the loaded plug-in: the constructors write
 * files only, load() fills in the plug-in and the default model, and the destructor unloads and
 * deletes. The file helpers serve the constructors and are open to other tests too.
 */
#include "staged_plugin.hpp"

#include <QuorbelRackModule.hpp>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <unistd.h>

namespace fs = std::filesystem;

namespace qtest {

std::string makeTempDir(const std::string& prefix) {
	static std::atomic<int> counter{0};
	for (;;) {
		fs::path p = fs::temp_directory_path() /
			(prefix + "-" + std::to_string(getpid()) + "-" + std::to_string(counter++));
		std::error_code ec;
		// With no error set, false means the directory already exists, so the loop tries the next
		// counter value. The process id in the name keeps test programs running side by side
		// apart.
		if (fs::create_directory(p, ec))
			return p.string();
		if (ec)
			throw std::runtime_error("cannot create " + p.string() + ": " + ec.message());
	}
}

// The error_code overload does not throw on a file system error, which matters because the
// destructor calls this.
void removeTree(const std::string& path) {
	std::error_code ec;
	fs::remove_all(path, ec);
}

void writeFile(const std::string& path, const std::string& text) {
	std::ofstream out(path, std::ios::binary);
	out << text;
	if (!out)
		throw std::runtime_error("cannot write " + path);
}

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string readFile(const std::string& path) {
	std::ifstream in(path, std::ios::binary);
	std::stringstream ss;
	ss << in.rdbuf();
	return ss.str();
}

// The description is followed directly by its closing tag, so it must bring its own final newline;
// orchestra and score get one here.
std::string csd(const std::string& description, const std::string& orchestra, const std::string& score) {
	return "<Quorbel>\n" + description + "</Quorbel>\n<CsoundSynthesizer>\n<CsOptions>\n</CsOptions>\n"
		"<CsInstruments>\n" + orchestra + "\n</CsInstruments>\n<CsScore>\n" + score +
		"\n</CsScore>\n</CsoundSynthesizer>\n";
}

StagedPlugin::StagedPlugin(const std::string& folderName, const std::string& instrument, const std::string& slugIn) {
	const std::string slug = slugIn.empty() ? folderName : slugIn;
	root = makeTempDir("quorbel-test");
	folder = root + "/" + folderName;
	fs::create_directories(folder);
	// The names go into the JSON unescaped, so they must hold no quotes or backslashes. The major
	// version is taken from the running host to match it.
	writeFile(folder + "/plugin.json",
		"{\"slug\": \"" + slug + "\", \"name\": \"" + slug + "\", \"version\": \"" + rack::APP_VERSION_MAJOR + ".0.0\", \"license\": \"proprietary\","
		" \"modules\": [{\"slug\": \"" + folderName + "\", \"name\": \"" + folderName + "\", \"tags\": []}]}\n");
	writeFile(folder + "/" + slug + ".csd", instrument);
	fs::copy_file(QUORBEL_PLUGIN_LIBRARY, folder + "/plugin.so");
	fs::copy(QUORBEL_RES_DIR, folder + "/res", fs::copy_options::recursive);
}

StagedPlugin::StagedPlugin(const std::string& folderName, const std::vector<Module>& modules) {
	root = makeTempDir("quorbel-test");
	folder = root + "/" + folderName;
	fs::create_directories(folder);
	std::string entries;
	for (const Module& m : modules) {
		// The two conditions are independent: an unlisted module still gets its instrument file,
		// and a listed one without an instrument gets only its entry.
		if (m.listed)
			entries += std::string(entries.empty() ? "" : ", ") + "{\"slug\": \"" + m.slug + "\", \"name\": \"" +
				m.slug + "\"}";
		if (!m.instrument.empty())
			writeFile(folder + "/" + m.slug + ".csd", m.instrument);
	}
	writeFile(folder + "/plugin.json", "{\"slug\": \"" + folderName + "\", \"name\": \"" + folderName +
			"\", \"version\": \"" + rack::APP_VERSION_MAJOR + ".0.0\", \"modules\": [" + entries + "]}\n");
	fs::copy_file(QUORBEL_PLUGIN_LIBRARY, folder + "/plugin.so");
	fs::copy(QUORBEL_RES_DIR, folder + "/res", fs::copy_options::recursive);
}

// Modules made from this plug-in must be destroyed first, since their code lives in the library
// being unloaded. Unloading comes before the folder that holds the library is deleted.
StagedPlugin::~StagedPlugin() {
	if (plugin)
		rack::plugin::unloadPlugin(plugin);
	removeTree(root);
}

bool StagedPlugin::load(std::string* error) {
	// What an orchestra writes stays in the test's own folder, as the tools
	// keep it beside the instrument.
	setenv("SFDIR", folder.c_str(), 1);
	std::string message;
	plugin = rack::plugin::loadPlugin(folder, &message);
	if (error)
		*error = message;
	// A plug-in without models counts as a failure, but the pointer stays set so that the
	// destructor still unloads it.
	if (!plugin || plugin->models.empty())
		return false;
	model = plugin->models.front();
	return true;
}

std::unique_ptr<QuorbelRackModule> StagedPlugin::createModule() {
	if (!model)
		return nullptr;
	// The module class lives in the loaded library; the test only knows its
	// layout, from the same header the library was built from.
	return std::unique_ptr<QuorbelRackModule>(static_cast<QuorbelRackModule*>(model->createModule()));
}

// Looks the slug up in the plug-in on each call, so it does not depend on the default model.
std::unique_ptr<QuorbelRackModule> StagedPlugin::createModule(const std::string& modelSlug) {
	rack::plugin::Model* m = plugin ? plugin->getModel(modelSlug) : nullptr;
	if (!m)
		return nullptr;
	return std::unique_ptr<QuorbelRackModule>(static_cast<QuorbelRackModule*>(m->createModule()));
}

void processSamples(rack::engine::Module& module, int samples, float sampleRate) {
	rack::engine::Module::ProcessArgs args;
	args.sampleRate = sampleRate;
	args.sampleTime = 1.f / sampleRate;
	for (int i = 0; i < samples; i++)
		module.process(args);
}

} // namespace qtest
