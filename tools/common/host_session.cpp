#include "host_session.hpp"

#include "csound_messages.hpp"
#include "csound_watchdog.hpp"
#include "csound_setup.hpp"
#include "edit_distance.hpp"
#include "shown_names.hpp"

#include <QuorbelParser.hpp>
#include <keyboard.hpp>
#include <loopback.hpp>
#include <midi.hpp>
#include <system.hpp>

#include <csound/csound.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <system_error>
#include <typeinfo>

#ifndef QUORBEL_DEFAULT_EXAMPLE
#define QUORBEL_DEFAULT_EXAMPLE "Voice"
#endif

namespace fs = std::filesystem;

namespace quorbel {

namespace {

std::string executableDir() {
	std::error_code ec;
	fs::path exe = fs::read_symlink("/proc/self/exe", ec);
	if (ec)
		return ".";
	return exe.parent_path().string();
}

std::string cacheDir() {
	const char* xdg = std::getenv("XDG_CACHE_HOME");
	if (xdg && *xdg)
		return std::string(xdg) + "/quorbel";
	const char* home = std::getenv("HOME");
	if (home && *home)
		return std::string(home) + "/.cache/quorbel";
	return (fs::temp_directory_path() / "quorbel").string();
}

std::string jsonQuote(const std::string& s) {
	json_t* j = json_string(s.c_str());
	char* text = json_dumps(j, JSON_ENCODE_ANY);
	std::string out = text ? text : "\"\"";
	std::free(text);
	json_decref(j);
	return out;
}

} // namespace

bool findToolPaths(ToolPaths& paths, std::string& error) {
	const fs::path dir = executableDir();
	struct Candidate {
		fs::path library, res, examples;
	};
	const Candidate candidates[] = {
		{dir / "plugin.so", dir / "res", dir / "plugins"},
		{dir / ".." / "lib" / "quorbel" / "plugin.so", dir / ".." / "share" / "quorbel" / "res",
			dir / ".." / "share" / "quorbel" / "plugins"},
	};
	for (const Candidate& c : candidates) {
		std::error_code ec;
		if (fs::is_regular_file(c.library, ec) && fs::is_directory(c.res, ec)) {
			paths.pluginLibrary = fs::weakly_canonical(c.library, ec).string();
			paths.pictureLibrary = (fs::path(paths.pluginLibrary).parent_path() / "quorbel-picture.so").string();
			paths.resDir = fs::weakly_canonical(c.res, ec).string();
			paths.examplesDir = fs::weakly_canonical(c.examples, ec).string();
			paths.defaultExample = paths.examplesDir + "/" + QUORBEL_DEFAULT_EXAMPLE;
			return true;
		}
	}
	error = "cannot find the plug-in library and res/ beside " + dir.string() +
		" (looked for plugin.so and res/ there and in ../lib/quorbel, ../share/quorbel)";
	return false;
}

namespace {

// The folder is made afresh, so it must not hold the instrument.
bool makeFreshFolder(const fs::path& src, const fs::path& dst, std::string& error) {
	std::error_code ec;
	const fs::path source = fs::weakly_canonical(src, ec), target = fs::weakly_canonical(dst, ec);
	const fs::path inside = source.lexically_relative(target);
	if (!inside.empty() && *inside.begin() != "..") {
		error = dst.string() + " holds the instrument " + src.string() + ", so it is not made afresh";
		return false;
	}
	fs::remove_all(dst, ec);
	ec.clear();
	fs::create_directories(dst, ec);
	if (ec) {
		error = "cannot create " + dst.string() + ": " + ec.message();
		return false;
	}
	return true;
}

// A link to `from` at `to`, or a copy of it for a folder that must stand
// alone.
bool place(const fs::path& from, const fs::path& to, bool copy, std::string& error) {
	std::error_code e;
	if (copy)
		fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::copy_symlinks, e);
	else
		fs::create_symlink(fs::absolute(from), to, e);
	if (e) {
		error = "cannot place " + from.string() + " at " + to.string() + ": " + e.message();
		return false;
	}
	return true;
}

bool placeLibrary(const ToolPaths& paths, const fs::path& dst, bool copy, std::string& error) {
	if (!copy)
		return place(paths.pluginLibrary, dst / "plugin.so", false, error);
	std::error_code ec;
	fs::copy_file(paths.pluginLibrary, dst / "plugin.so", ec);
	if (ec) {
		error = "cannot copy " + paths.pluginLibrary + ": " + ec.message();
		return false;
	}
	return true;
}

// res/ holds our artwork and font; a res/ folder beside the instrument
// adds its own files (images the description names) to it.
bool placeResources(const ToolPaths& paths, const fs::path& srcDir, const fs::path& dst, bool copy,
	std::string& error) {
	std::error_code ec;
	fs::create_directory(dst / "res", ec);
	for (const auto& entry : fs::directory_iterator(paths.resDir, ec)) {
		if (!place(entry.path(), dst / "res" / entry.path().filename(), copy, error))
			return false;
	}
	if (!srcDir.empty() && fs::is_directory(srcDir / "res", ec)) {
		for (const auto& entry : fs::directory_iterator(srcDir / "res", ec)) {
			fs::path to = dst / "res" / entry.path().filename();
			if (!fs::exists(fs::symlink_status(to, ec)) && !place(entry.path(), to, copy, error))
				return false;
		}
	}
	return true;
}

// Links to the instrument's neighbours keep relative includes and image
// paths working.
bool linkNeighbours(const fs::path& src, const fs::path& dst, const std::string& slug, std::string& error) {
	std::error_code ec;
	const std::string own = src.filename().string();
	for (const auto& entry : fs::directory_iterator(src.parent_path(), ec)) {
		const std::string name = entry.path().filename().string();
		if (name == own || name == "plugin.so" || name == "plugin.json" || name == "res" || name == slug + ".csd")
			continue;
		if (!place(entry.path(), dst / name, false, error))
			return false;
	}
	return true;
}

// The modules the folder offers: those given, or the one instrument under
// the plug-in's own slug and name.
std::vector<StagedModule> modulesOf(const std::string& instrument, const StageOptions& options) {
	if (!options.modules.empty())
		return options.modules;
	StagedModule m;
	m.instrument = instrument;
	m.slug = options.slug;
	m.name = options.name;
	m.tags = options.tags;
	return std::vector<StagedModule>(1, m);
}

void writeModuleEntry(std::ostream& manifest, const StagedModule& m) {
	std::string tags;
	for (size_t i = 0; i < m.tags.size(); i++)
		tags += (i ? ", " : "") + jsonQuote(m.tags[i]);
	const std::string description =
		m.description.empty() ? "Csound instrument " + fs::path(m.instrument).filename().string() : m.description;
	manifest << "    {\n"
			 << "      \"slug\": " << jsonQuote(m.slug) << ",\n"
			 << "      \"name\": " << jsonQuote(m.name.empty() ? m.slug : m.name) << ",\n"
			 << "      \"description\": " << jsonQuote(description) << ",\n"
			 << "      \"tags\": [" << tags << "]\n"
			 << "    }";
}

bool writeManifest(const fs::path& dst, const StageOptions& options, const std::vector<StagedModule>& modules,
	std::string& error) {
	const std::string& slug = options.slug;
	const std::string name = options.name.empty() ? slug : options.name;
	std::ofstream manifest(dst / "plugin.json");
	manifest << "{\n"
			 << "  \"slug\": " << jsonQuote(slug) << ",\n"
			 << "  \"name\": " << jsonQuote(name) << ",\n"
			 << "  \"version\": " << jsonQuote(options.version) << ",\n";
	if (!options.license.empty())
		manifest << "  \"license\": " << jsonQuote(options.license) << ",\n";
	manifest << "  \"brand\": " << jsonQuote(options.brand.empty() ? name : options.brand) << ",\n"
			 << "  \"author\": " << jsonQuote(options.author) << ",\n";
	if (!options.url.empty())
		manifest << "  \"pluginUrl\": " << jsonQuote(options.url) << ",\n";
	manifest << "  \"modules\": [\n";
	for (size_t i = 0; i < modules.size(); i++) {
		writeModuleEntry(manifest, modules[i]);
		manifest << (i + 1 < modules.size() ? ",\n" : "\n");
	}
	manifest << "  ]\n"
			 << "}\n";
	if (!manifest) {
		error = "cannot write " + (dst / "plugin.json").string();
		return false;
	}
	return true;
}

} // namespace

bool stagePluginFolder(const std::string& instrument, const std::string& folder, const StageOptions& options,
	const ToolPaths& paths, std::string& error) {
	std::error_code ec;
	const fs::path src = fs::absolute(instrument, ec);
	const fs::path dst = folder;
	if (!makeFreshFolder(src, dst, error) || !placeLibrary(paths, dst, false, error) ||
		!placeResources(paths, src.parent_path(), dst, false, error))
		return false;
	fs::copy_file(src, dst / (options.slug + ".csd"), fs::copy_options::overwrite_existing, ec);
	if (ec) {
		error = "cannot copy " + src.string() + ": " + ec.message();
		return false;
	}
	return linkNeighbours(src, dst, options.slug, error) &&
		writeManifest(dst, options, modulesOf(src.string(), options), error);
}

bool writePluginFrame(const std::string& folder, const StageOptions& options, const ToolPaths& paths,
	std::string& error) {
	std::error_code ec;
	const fs::path dst = folder;
	fs::create_directories(dst / "res", ec);
	if (ec) {
		error = "cannot create " + folder + ": " + ec.message();
		return false;
	}
	return placeLibrary(paths, dst, true, error) && placeResources(paths, fs::path(), dst, true, error) &&
		writeManifest(dst, options, modulesOf("", options), error);
}

std::string stagingRoot() {
	return cacheDir() + "/plugins";
}

namespace {

// FNV-1a, 64 bits: a stable name for a path, the same in every run.
std::string pathHash(const std::string& path) {
	uint64_t h = 1469598103934665603ULL;
	for (unsigned char c : path) {
		h ^= c;
		h *= 1099511628211ULL;
	}
	char text[17];
	std::snprintf(text, sizeof text, "%016llx", (unsigned long long)h);
	return text;
}

// The staging locks this process holds, by folder: a second staging of the
// same file (quorbel live stages again on every save) takes the lock it
// already has instead of waiting for itself. They are held until the process
// ends.
std::map<std::string, int>& heldLocks() {
	static std::map<std::string, int> locks;
	return locks;
}

// The lock file of a source's staging folder, opened and kept by this
// process; -1 with the reason when it cannot be made.
int lockFile(const fs::path& dir, std::string& error) {
	auto it = heldLocks().find(dir.string());
	if (it != heldLocks().end())
		return it->second;
	std::error_code ec;
	fs::create_directories(dir, ec);
	const int fd = ::open((dir / ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
	if (fd < 0) {
		error = "cannot make " + (dir / ".lock").string() + ": " + std::strerror(errno);
		return -1;
	}
	heldLocks()[dir.string()] = fd;
	return fd;
}

bool readText(const fs::path& path, std::string& text) {
	return rack::system::readRegularFile(path.string(), text);
}

// The staged folder holds exactly this source's current text, so it can be
// run as it is.
bool stagedIsCurrent(const fs::path& dir, const fs::path& instrument, const std::string& source) {
	std::string recorded, staged, wanted;
	return readText(dir / "source", recorded) && recorded == source + "\n" && readText(instrument, staged) &&
		readText(source, wanted) && staged == wanted;
}

// The staged copy was changed after it was staged (someone edited the file
// the messages name): staging again would lose that edit.
bool stagedWasEdited(const fs::path& dir, const fs::path& instrument) {
	struct stat marker, copy;
	if (::stat((dir / "source").c_str(), &marker) != 0 || ::stat(instrument.c_str(), &copy) != 0)
		return false;
	return copy.st_mtim.tv_sec > marker.st_mtim.tv_sec ||
		(copy.st_mtim.tv_sec == marker.st_mtim.tv_sec && copy.st_mtim.tv_nsec > marker.st_mtim.tv_nsec);
}

// Staging folders nobody runs whose instrument file is gone, and whose copy
// nobody edited since it was staged.
void removeStaleFolders(const fs::path& root, const fs::path& own) {
	std::error_code ec;
	for (const auto& entry : fs::directory_iterator(root, ec)) {
		const fs::path dir = entry.path();
		std::string source;
		if (dir == own || !entry.is_directory(ec) || !readText(dir / "source", source) || source.empty())
			continue;
		source.pop_back();
		if (fs::exists(source, ec))
			continue;
		const int fd = ::open((dir / ".lock").c_str(), O_RDWR | O_CLOEXEC);
		if (fd < 0)
			continue;
		if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
			bool edited = false;
			for (const auto& inner : fs::directory_iterator(dir, ec)) {
				const fs::path instrument = inner.path() / (inner.path().filename().string() + ".csd");
				edited = edited || (inner.is_directory(ec) && stagedWasEdited(dir, instrument));
			}
			if (!edited)
				fs::remove_all(dir, ec);
		}
		::close(fd);
	}
}

// A file inside a staged plug-in folder: that folder, which it runs from as
// it is, or empty.
std::string stagedFolderHolding(const fs::path& file) {
	std::error_code ec;
	const fs::path root = fs::weakly_canonical(stagingRoot(), ec);
	const fs::path inside = file.lexically_relative(root);
	if (inside.empty() || *inside.begin() == ".." || std::distance(inside.begin(), inside.end()) < 2)
		return "";
	return file.parent_path().string();
}

bool stageInstrument(const std::string& argument, const std::string& slug, const ToolPaths& paths,
	std::string& folder, std::string& error) {
	std::error_code ec;
	const fs::path source = fs::canonical(argument, ec);
	if (ec) {
		error = argument + ": " + ec.message();
		return false;
	}
	const std::string held = stagedFolderHolding(source);
	if (!held.empty()) {
		std::string own;
		if (!fs::exists(fs::path(held) / "plugin.so", ec) || source.filename() != fs::path(held).filename().string() + ".csd" ||
			(!slug.empty() && slug != fs::path(held).filename().string())) {
			error = argument + " lies in the staging area (" + stagingRoot() + ") but is not the instrument of a " +
				"staged plug-in folder there; copy it elsewhere to run it";
			return false;
		}
		// Whoever stages its source again waits for this run.
		const fs::path dir = fs::path(held).parent_path();
		if (fs::exists(dir / ".lock", ec)) {
			const int fd = lockFile(dir, error);
			if (fd < 0)
				return false;
			::flock(fd, LOCK_SH);
		}
		std::fprintf(stderr, "%s is a staged copy; it runs from its folder as it is\n", argument.c_str());
		folder = held;
		return true;
	}

	StageOptions options;
	options.slug = slug.empty() ? fs::path(argument).stem().string() : slug;
	std::string reason;
	if (!rack::plugin::isSlugValid(options.slug, &reason)) {
		if (slug.empty())
			error = argument + ": the file's stem cannot be a plug-in slug: " + reason +
				"; pass --slug NAME to choose one";
		else
			error = "--slug: " + reason;
		return false;
	}
	const fs::path root = stagingRoot();
	const fs::path dir = root / (options.slug + "-" + pathHash(source.string()));
	const fs::path plugin = dir / options.slug, instrument = plugin / (options.slug + ".csd");
	folder = plugin.string();
	const int fd = lockFile(dir, error);
	if (fd < 0)
		return false;
	// Another run of this file holds the folder: its staging is used as it
	// is when it is this file's current text, and waited for otherwise.
	if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
		::flock(fd, LOCK_SH);
		if (stagedIsCurrent(dir, instrument, source.string()))
			return true;
		std::fprintf(stderr, "waiting for another quorbel that runs %s\n", folder.c_str());
		::flock(fd, LOCK_EX);
	}
	if (stagedWasEdited(dir, instrument)) {
		::flock(fd, LOCK_SH);
		error = instrument.string() + " was edited after it was staged from " + source.string() +
			"; staging again would lose the edit. Copy it back over " + source.string() + " (or delete " +
			instrument.string() + ") and run again";
		return false;
	}
	const bool staged = stagePluginFolder(source.string(), folder, options, paths, error);
	if (staged) {
		std::ofstream marker(dir / "source");
		marker << source.string() << "\n";
	}
	::flock(fd, LOCK_SH);
	removeStaleFolders(root, dir);
	return staged;
}

} // namespace

bool resolvePluginFolder(const std::string& argument, const std::string& slug, const ToolPaths& paths,
	std::string& folder, std::string& error) {
	std::error_code ec;
	if (argument.empty()) {
		folder = paths.defaultExample;
		if (!fs::is_directory(folder, ec)) {
			error = "the bundled example " + folder + " is missing: build the project first";
			return false;
		}
		return true;
	}
	fs::file_status status = fs::status(argument, ec);
	if (ec && ec.value() == ELOOP) {
		error = argument + ": too many levels of symbolic links (a link that leads back to itself)";
		return false;
	}
	if (ec || !fs::exists(status)) {
		error = argument + ": no such file or folder";
		return false;
	}
	if (fs::is_directory(status)) {
		folder = fs::absolute(argument, ec).lexically_normal().string();
		while (folder.size() > 1 && folder.back() == '/')
			folder.pop_back();
		std::string shownFolder = argument;
		while (shownFolder.size() > 1 && shownFolder.back() == '/')
			shownFolder.pop_back();
		showPathAs(folder, shownFolder);
		if (fs::exists(folder + "/plugin.so", ec))
			return true;
		// An instrument's source folder (as in examples/) holds no library
		// of its own yet: play its instrument in a staged folder instead.
		const std::string name = fs::path(folder).filename().string();
		const std::string instrument = folder + "/" + name + ".csd";
		if (fs::is_regular_file(instrument, ec) && slug.empty() && rack::plugin::isSlugValid(name)) {
			std::fprintf(stderr, "%s has no plugin.so; staging its instrument %s.csd\n", argument.c_str(),
				name.c_str());
			if (!stageInstrument(instrument, name, paths, folder, error))
				return false;
			showPathAs(folder + "/" + name + ".csd", shownFolder + "/" + name + ".csd");
			return true;
		}
		error = argument + " is not a plug-in folder: it has no plugin.so (nor an instrument " + name +
			".csd to stage). Pass an instrument file, or a folder made by quorbel pack";
		return false;
	}
	if (!fs::is_regular_file(status)) {
		error = argument + ": not a plug-in folder or an instrument file";
		return false;
	}
	if (!stageInstrument(argument, slug, paths, folder, error))
		return false;
	// Whatever the staged copy is called, messages name the file as the user
	// named it.
	const std::string staged = slug.empty() ? fs::path(argument).stem().string() : slug;
	showPathAs(folder + "/" + staged + ".csd", withShownNames(argument));
	return true;
}

void registerMidiDrivers() {
	rack::midi::init();
	rack::keyboard::init();
	rack::loopback::init();
}

HostSession::HostSession() {
	initialiseCsound();
	csoundSetDefaultMessageCallback(toolCsoundMessage);
	app.engine = &engine;
	app.window = &window;
	app.event = &eventState;
	rack::appSet(&app);
	registerMidiDrivers();
}

HostSession::~HostSession() {
	// A thread left stuck in Csound still runs the plug-in's code.
	if (!workWasAbandoned())
		rack::plugin::unloadAll();
	if (rack::appGet() == &app)
		rack::appSet(nullptr);
}

bool chooseModule(const std::string& folder, const std::vector<std::string>& slugs, const std::string& module,
	std::string& chosen, std::string& error) {
	std::string list;
	for (const std::string& s : slugs)
		list += (list.empty() ? "" : ", ") + s;
	if (module.empty()) {
		if (slugs.size() <= 1) {
			chosen = slugs.empty() ? "" : slugs[0];
			return true;
		}
		error = folder + " holds " + std::to_string(slugs.size()) + " modules (" + list +
			"): choose one with --module SLUG";
		return false;
	}
	if (std::find(slugs.begin(), slugs.end(), module) != slugs.end()) {
		chosen = module;
		return true;
	}
	const std::string guess = nearestWord(module, slugs);
	error = "--module " + module + ": " + folder + " has no such module" +
		(guess.empty() ? "" : " (did you mean " + guess + "?)") + "; its modules are " + list;
	return false;
}

bool checkModuleChoice(const std::string& folder, const std::string& module, std::string& error) {
	std::string text;
	if (!rack::system::readRegularFile(folder + "/plugin.json", text))
		return true;
	json_error_t jsonError;
	json_t* rootJ = json_loadb(text.data(), text.size(), 0, &jsonError);
	std::vector<std::string> slugs;
	size_t i;
	json_t* moduleJ;
	json_array_foreach(json_object_get(rootJ, "modules"), i, moduleJ) {
		json_t* slugJ = json_object_get(moduleJ, "slug");
		if (json_is_string(slugJ))
			slugs.push_back(json_string_value(slugJ));
	}
	json_decref(rootJ);
	std::string chosen;
	return chooseModule(withShownNames(folder), slugs, module, chosen, error);
}

namespace {

// Sound files the orchestra writes by a relative name go beside the
// instrument the user named, as beside a file csound plays: the source of a
// staged copy, else the plug-in folder. An SFDIR of the user's own
// environment wins, as it does for csound; the module leaves it to Csound.
void placeWrittenFiles(const std::string& pluginFolder) {
	static const bool usersOwn = std::getenv("SFDIR") && *std::getenv("SFDIR");
	if (usersOwn)
		return;
	std::error_code ec;
	std::string folder = fs::absolute(pluginFolder, ec).lexically_normal().string();
	std::string source;
	if (readText(fs::path(folder).parent_path() / "source", source) && source.size() > 1) {
		source.pop_back();
		folder = fs::path(source).parent_path().string();
	}
	setenv("SFDIR", folder.c_str(), 1);
}

// The model the command means: the one named, or the only one.
rack::plugin::Model* chooseModel(rack::plugin::Plugin* plugin, const std::string& folder, const std::string& module,
	std::string& error) {
	std::vector<std::string> slugs;
	for (const rack::plugin::Model* m : plugin->models)
		slugs.push_back(m->slug);
	std::string chosen;
	return chooseModule(folder, slugs, module, chosen, error) ? plugin->getModel(chosen) : nullptr;
}

} // namespace

bool HostSession::load(const std::string& folder, const std::string& module, std::string& error) {
	return loadPlugin(folder, error) && useModule(module, error);
}

bool HostSession::loadPlugin(const std::string& folder, std::string& error) {
	// Rack hands its plug-ins full paths, and a module keeps its instrument's
	// path from here: the check plays it from a scratch folder.
	std::error_code ec;
	std::string full = fs::absolute(folder, ec).lexically_normal().string();
	while (full.size() > 1 && full.back() == '/')
		full.pop_back();
	plugin = rack::plugin::loadPlugin(ec || full.empty() ? folder : full, &error);
	if (!plugin)
		return false;
	if (plugin->models.empty()) {
		error = "Plugin " + plugin->slug + " at " + folder + " offers no module";
		rack::plugin::unloadPlugin(plugin);
		plugin = nullptr;
		return false;
	}
	model = plugin->models.front();
	return true;
}

bool HostSession::useModule(const std::string& module, std::string& error) {
	model = chooseModel(plugin, withShownNames(plugin->path), module, error);
	if (!model || !instrumentReadable(error)) {
		rack::plugin::unloadPlugin(plugin);
		plugin = nullptr;
		model = nullptr;
		return false;
	}
	placeWrittenFiles(plugin->path);
	return true;
}

// The module would compile nothing from a missing or unreadable file, Csound
// cannot read UTF-16, and it would wait forever on a FIFO, or on one the
// file includes: each is said now, naming the file.
bool HostSession::instrumentReadable(std::string& error) {
	const std::string instrument = instrumentFile();
	std::string why;
	std::FILE* file = rack::system::openRegularFile(instrument, &why);
	if (!file) {
		error = "the instrument " + withShownNames(instrument) + " cannot be read: " + why;
		return false;
	}
	struct stat st;
	setCsoundInstrumentSize(fstat(fileno(file), &st) == 0 ? (uintmax_t)st.st_size : 0);
	std::fclose(file);
	if (QuorbelParser::isUtf16File(instrument)) {
		error = "the instrument " + withShownNames(instrument) + " cannot be read: the file is UTF-16; save it as UTF-8";
		return false;
	}
	setCsoundHangFile(withShownNames(instrument));
	return findIncludes(instrument, includes, error);
}

std::string HostSession::instrumentFile() const {
	return plugin->path + "/" + model->slug + ".csd";
}

namespace {

// The standard output the process was given, while something redirects it.
std::atomic<int> givenStdout{-1};
std::atomic<int> redirections{0};

// Descriptor 1 moves to `to`; returns a descriptor on where it was.
int redirectStdout(int to) {
	std::fflush(stdout);
	const int saved = dup(1);
	if (saved < 0)
		return -1;
	if (redirections.fetch_add(1) == 0)
		givenStdout.store(saved);
	dup2(to, 1);
	return saved;
}

void restoreStdout(int saved) {
	std::fflush(stdout);
	if (saved < 0)
		return;
	dup2(saved, 1);
	if (redirections.fetch_sub(1) == 1)
		givenStdout.store(-1);
	close(saved);
}

void writeAll(int fd, const std::string& text) {
	const char* p = text.data();
	size_t left = text.size();
	while (left > 0) {
		const ssize_t n = ::write(fd, p, left);
		if (n <= 0)
			break;
		p += n;
		left -= (size_t)n;
	}
}

} // namespace

void writeToGivenStandardOutput(const std::string& text) {
	const int given = givenStdout.load();
	writeAll(given >= 0 ? given : 1, text);
}

PluginMessagesTo::PluginMessagesTo(int fd) {
	saved = redirectStdout(fd);
	setToolCsoundStream(stdout);
}

PluginMessagesTo::~PluginMessagesTo() {
	finish();
}

bool PluginMessagesTo::finish() {
	if (saved < 0)
		return true;
	errno = 0;
	const bool ok = std::fflush(stdout) == 0 && !std::ferror(stdout);
	std::clearerr(stdout);
	restoreStdout(saved);
	saved = -1;
	setToolCsoundStream(stderr);
	return ok;
}

StdoutToStderr::StdoutToStderr() {
	saved = redirectStdout(2);
}

StdoutToStderr::~StdoutToStderr() {
	restoreStdout(saved);
}

void StdoutToStderr::writeOriginal(const std::string& text) {
	std::fflush(stdout);
	writeAll(saved >= 0 ? saved : 1, text);
}

void setParamNow(rack::engine::ParamQuantity* quantity, float value) {
#if QUORBEL_HOST_RACK >= 2
	quantity->setImmediateValue(value);
#else
	quantity->setValue(value);
#endif
}

QuietStandardOutput::QuietStandardOutput() {
	const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
	if (null >= 0) {
		saved = redirectStdout(null);
		close(null);
	}
}

QuietStandardOutput::~QuietStandardOutput() {
	restoreStdout(saved);
}

QuorbelRackModule* asQuorbelModule(rack::engine::Module* module) {
	if (!module)
		return nullptr;
	if (std::strcmp(typeid(*module).name(), "17QuorbelRackModule") != 0)
		return nullptr;
	return static_cast<QuorbelRackModule*>(module);
}

} // namespace quorbel
