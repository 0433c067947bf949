/*
 * Gets a plug-in folder ready and loads it into a Rack engine run by the tool. findToolPaths
 * locates the shared library and artwork, resolvePluginFolder turns the user's argument into a
 * folder, staging one around a bare instrument when needed, and HostSession::load takes a module
 * from it. The session must exist before loading, since its constructor sets the global Rack
 * context. Two guards redirect descriptor 1 for as long as they live and put it back when
 * destroyed.
 */
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <typeinfo>
#include "csound_setup.hpp"
#include "host_session.hpp"

#include "csound_messages.hpp"
#include "shown_names.hpp"

#include <csound/csound.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <fcntl.h>
#include <unistd.h>

#ifndef QUORBEL_DEFAULT_EXAMPLE
#define QUORBEL_DEFAULT_EXAMPLE "Voice"
#endif

namespace fs = std::filesystem;

namespace quorbel {

namespace {

std::string executableDir() {
	std::error_code ec;
	// Reading the link gives the real location of the program, even when it was started through
	// PATH or a symbolic link.
	fs::path exe = fs::read_symlink("/proc/self/exe", ec);
	if (ec)
		return ".";
	return exe.parent_path().string();
}

// A variable that is set but empty counts as unset, so the path never starts at "/quorbel" by
// accident.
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
	// Jansson writes only objects and arrays unless JSON_ENCODE_ANY is given. Text that is not
	// valid UTF-8 makes no JSON string, and the result is then an empty pair of quotes.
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
	// Tried in order: first everything beside the program, as in a build folder, then the bin, lib
	// and share layout of an installation.
	const Candidate candidates[] = {
		{dir / "plugin.so", dir / "res", dir / "plugins"},
		{dir / ".." / "lib" / "quorbel" / "plugin.so", dir / ".." / "share" / "quorbel" / "res",
			dir / ".." / "share" / "quorbel" / "plugins"},
	};
	for (const Candidate& c : candidates) {
		std::error_code ec;
		// The examples folder is not required here; resolvePluginFolder checks for the bundled one
		// when it needs it.
		if (fs::is_regular_file(c.library, ec) && fs::is_directory(c.res, ec)) {
			paths.pluginLibrary = fs::weakly_canonical(c.library, ec).string();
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

// Builds the folder afresh in a fixed order: library, artwork, instrument, neighbours, manifest.
// It stops at the first failure it reports and leaves what is there so far; the next staging
// clears it.
bool stagePluginFolder(const std::string& instrument, const std::string& folder, const StageOptions& options,
	const ToolPaths& paths, std::string& error) {
	std::error_code ec;
	const fs::path src = fs::absolute(instrument, ec);
	const fs::path dst = folder;
	const std::string& slug = options.slug;

	// Removes what an earlier staging left. Symbolic links are removed themselves and not
	// followed, so the files they point to stay.
	fs::remove_all(dst, ec);
	fs::create_directories(dst, ec);
	if (ec) {
		error = "cannot create " + dst.string() + ": " + ec.message();
		return false;
	}

	auto place = [&](const fs::path& from, const fs::path& to) -> bool {
		std::error_code e;
		if (options.copy)
			fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::copy_symlinks, e);
		else
			fs::create_symlink(fs::absolute(from), to, e);
		if (e) {
			error = "cannot place " + from.string() + " at " + to.string() + ": " + e.message();
			return false;
		}
		return true;
	};

	if (!options.copy) {
		if (!place(paths.pluginLibrary, dst / "plugin.so"))
			return false;
	}
	else {
		// copy_file follows a symbolic link and writes a real file, where `place` would copy the
		// link itself.
		fs::copy_file(paths.pluginLibrary, dst / "plugin.so", ec);
		if (ec) {
			error = "cannot copy " + paths.pluginLibrary + ": " + ec.message();
			return false;
		}
	}

	// res/ holds our artwork and font; a res/ folder beside the instrument
	// adds its own files (images the description names) to it.
	fs::create_directory(dst / "res", ec);
	// Entries are placed one by one in a real res/ folder; a single link to ours would put the
	// instrument's images into the tool's own artwork.
	for (const auto& entry : fs::directory_iterator(paths.resDir, ec)) {
		if (!place(entry.path(), dst / "res" / entry.path().filename()))
			return false;
	}
	const fs::path srcDir = src.parent_path();
	if (fs::is_directory(srcDir / "res", ec)) {
		for (const auto& entry : fs::directory_iterator(srcDir / "res", ec)) {
			fs::path to = dst / "res" / entry.path().filename();
			// Our file wins when both have the same name. symlink_status looks at the link itself,
			// so even a dangling one counts as taken.
			if (!fs::exists(fs::symlink_status(to, ec)) && !place(entry.path(), to))
				return false;
		}
	}

	// Copied in both modes and renamed after the slug: bell.csd with the slug Chime becomes
	// Chime.csd. Later edits to the original show only after staging again.
	fs::copy_file(src, dst / (slug + ".csd"), fs::copy_options::overwrite_existing, ec);
	if (ec) {
		error = "cannot copy " + src.string() + ": " + ec.message();
		return false;
	}

	// Links to the instrument's neighbours keep relative includes and image
	// paths working. Copies of a packed folder leave them out: it must stand
	// alone.
	if (!options.copy) {
		const std::string own = src.filename().string();
		for (const auto& entry : fs::directory_iterator(srcDir, ec)) {
			const std::string name = entry.path().filename().string();
			// These names are made by the staging itself; linking over one that exists would fail
			// and end it. The instrument's own name is left out because its copy is already there.
			if (name == own || name == "plugin.so" || name == "plugin.json" || name == "res" ||
				name == slug + ".csd")
				continue;
			if (!place(entry.path(), dst / name))
				return false;
		}
	}

	std::string tags;
	for (size_t i = 0; i < options.tags.size(); i++)
		tags += (i ? ", " : "") + jsonQuote(options.tags[i]);
	// An empty name falls back to the slug, and an empty brand to the name, so a slug alone fills
	// all three.
	const std::string name = options.name.empty() ? slug : options.name;
	std::ofstream manifest(dst / "plugin.json");
	manifest << "{\n"
			 << "  \"slug\": " << jsonQuote(slug) << ",\n"
			 << "  \"name\": " << jsonQuote(name) << ",\n"
			 << "  \"version\": " << jsonQuote(options.version) << ",\n"
			 << "  \"license\": " << jsonQuote(options.license) << ",\n"
			 << "  \"brand\": " << jsonQuote(options.brand.empty() ? name : options.brand) << ",\n"
			 << "  \"author\": " << jsonQuote(options.author) << ",\n"
			 << "  \"modules\": [\n"
			 << "    {\n"
			 << "      \"slug\": " << jsonQuote(slug) << ",\n"
			 << "      \"name\": " << jsonQuote(name) << ",\n"
			 << "      \"description\": " << jsonQuote("Csound instrument " + src.filename().string()) << ",\n"
			 << "      \"tags\": [" << tags << "]\n"
			 << "    }\n"
			 << "  ]\n"
			 << "}\n";
	if (!manifest) {
		error = "cannot write " + (dst / "plugin.json").string();
		return false;
	}
	return true;
}

// An empty argument means the bundled example, a folder is used as it is or staged from its
// instrument, and a file is staged in the cache.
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
	if (ec || !fs::exists(status)) {
		error = argument + ": no such file or folder";
		return false;
	}
	if (fs::is_directory(status)) {
		folder = fs::absolute(argument, ec).lexically_normal().string();
		// With a slash at the end, filename() below would be empty and no instrument would be
		// found. A lone "/" is kept.
		while (folder.size() > 1 && folder.back() == '/')
			folder.pop_back();
		std::string shownFolder = argument;
		while (shownFolder.size() > 1 && shownFolder.back() == '/')
			shownFolder.pop_back();
		showPathAs(folder, shownFolder);
		// An instrument's source folder (as in examples/) holds no library
		// of its own yet: play its instrument in a staged folder instead.
		const std::string name = fs::path(folder).filename().string();
		const std::string instrument = folder + "/" + name + ".csd";
		// For examples/Voice this needs Voice.csd inside and no plugin.so. With a slug given the
		// folder is returned unchanged.
		if (!fs::exists(folder + "/plugin.so", ec) && fs::is_regular_file(instrument, ec) && slug.empty() &&
			rack::plugin::isSlugValid(name)) {
			std::fprintf(stderr, "%s has no plugin.so; staging its instrument %s.csd\n", argument.c_str(),
				name.c_str());
			// Registered before the call below, which gets the absolute path as its argument and
			// turns it back into the user's words with withShownNames.
			showPathAs(instrument, shownFolder + "/" + name + ".csd");
			// Goes one level deep at most: the argument is now a regular file, so the folder
			// branch is not taken again.
			return resolvePluginFolder(instrument, name, paths, folder, error);
		}
		return true;
	}
	if (!fs::is_regular_file(status)) {
		error = argument + ": not a plug-in folder or an instrument file";
		return false;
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
	// One folder for each slug, so two instruments with the same stem share it and the later one
	// replaces the earlier.
	folder = cacheDir() + "/plugins/" + options.slug;
	showPathAs(folder + "/" + options.slug + ".csd", withShownNames(argument));
	return stagePluginFolder(argument, folder, options, paths, error);
}

HostSession::HostSession() {
	initialiseCsound();
	csoundSetDefaultMessageCallback(toolCsoundMessage);
	// The context is filled in before appSet makes it visible to Rack code.
	app.engine = &engine;
	app.window = &window;
	app.event = &eventState;
	rack::appSet(&app);
}

HostSession::~HostSession() {
	// Plug-ins go first, while the context is still set and the engine and window members are
	// still alive.
	rack::plugin::unloadAll();
	if (rack::appGet() == &app)
		rack::appSet(nullptr);
}

bool HostSession::load(const std::string& folder, std::string& error) {
	plugin = rack::plugin::loadPlugin(folder, &error);
	if (!plugin)
		return false;
	if (plugin->models.empty()) {
		// The message reads the plug-in's slug, so it is built before the plug-in is unloaded. The
		// pointer is then cleared so that it does not dangle.
		error = "Plugin " + plugin->slug + " at " + folder + " offers no module";
		rack::plugin::unloadPlugin(plugin);
		plugin = nullptr;
		return false;
	}
	model = plugin->models.front();
	return true;
}

StdoutToStderr::StdoutToStderr() {
	// Text already buffered belongs to the real standard output; unflushed, it would come out on
	// standard error after the switch.
	std::fflush(stdout);
	saved = dup(1);
	dup2(2, 1);
}

StdoutToStderr::~StdoutToStderr() {
	// Text printed during the redirection must leave before descriptor 1 is restored, or it would
	// land in the real output.
	std::fflush(stdout);
	if (saved >= 0) {
		dup2(saved, 1);
		close(saved);
	}
}

void StdoutToStderr::writeOriginal(const std::string& text) {
	std::fflush(stdout);
	const char* p = text.data();
	size_t left = text.size();
	// Falls back to descriptor 1 when the copy could not be made. The loop carries on after
	// partial writes and gives up on an error.
	int fd = saved >= 0 ? saved : 1;
	while (left > 0) {
		ssize_t n = ::write(fd, p, left);
		if (n <= 0)
			break;
		p += n;
		left -= (size_t)n;
	}
}

void setParamNow(rack::engine::ParamQuantity* quantity, float value) {
#if QUORBEL_HOST_RACK >= 2
	// In Rack 2 setValue may smooth the change over time; this one takes effect at once.
	quantity->setImmediateValue(value);
#else
	quantity->setValue(value);
#endif
}

QuietStandardOutput::QuietStandardOutput() {
	std::fflush(stdout);
	saved = dup(1);
	const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
	// If /dev/null cannot be opened, output is left as it was. After dup2 descriptor 1 keeps it
	// open, so the extra one is closed.
	if (null >= 0) {
		dup2(null, 1);
		close(null);
	}
}

QuietStandardOutput::~QuietStandardOutput() {
	// Sends leftover buffered text to /dev/null, so that it does not appear once output is
	// restored.
	std::fflush(stdout);
	if (saved >= 0) {
		dup2(saved, 1);
		close(saved);
	}
}

QuorbelRackModule* asQuorbelModule(rack::engine::Module* module) {
	if (!module)
		return nullptr;
	// Compares the mangled name, 17 being the length of the class name, so both sides need not
	// share one type_info object. The match is exact: a class derived from it gives null.
	if (std::strcmp(typeid(*module).name(), "17QuorbelRackModule") != 0)
		return nullptr;
	return static_cast<QuorbelRackModule*>(module);
}

} // namespace quorbel
