#pragma once
// One headless Rack: the application context, an engine, a window for
// fonts and artwork, the event state, and the plug-in folders it loaded.
#include "instrument_files.hpp"

#include <rack.hpp>
#include <QuorbelRackModule.hpp>
#include <plugin/loader.hpp>

#include <memory>
#include <string>

namespace quorbel {

// Where the tool's own plug-in library, artwork and examples are.
struct ToolPaths {
	std::string pluginLibrary;
	// The drawing library, opened only for pictures (panel_picture.hpp).
	std::string pictureLibrary;
	std::string resDir;
	std::string examplesDir;
	std::string defaultExample;
};

// Looks beside the executable (a build tree) and in its install prefix.
bool findToolPaths(ToolPaths& paths, std::string& error);

// Turns the command's argument into a plug-in folder: a folder is used as it
// is, and no argument means the bundled example. An instrument file is staged
// into a plug-in folder of its own under the user's cache,
// plugins/<slug>-<hash of the file's path>/<slug>/, named after its stem (or
// `slug`) so that the plug-in and its model take that name. The process holds
// a lock on it from then on, so that no other run replaces it meanwhile;
// staging folders whose instrument is gone are removed. A file that already
// lies in a staged folder runs from there, as it is.
bool resolvePluginFolder(const std::string& argument, const std::string& slug, const ToolPaths& paths,
	std::string& folder, std::string& error);

// One module of a plug-in folder, as its manifest lists it.
struct StagedModule {
	std::string instrument;  // the file it came from
	std::string slug;        // its file in the folder is <slug>.csd
	std::string name;        // the slug when empty
	std::string description; // "Csound instrument <file name>" when empty
	std::vector<std::string> tags;
};

// What a plug-in folder's manifest says.
struct StageOptions {
	std::string slug;
	std::string name;
	// "1.0.0" for Rack v1, "2.0.0" for Rack 2: what this host loads.
	std::string version = rack::APP_VERSION_MAJOR + ".0.0";
	std::string license;  // left out when empty
	std::vector<std::string> tags;
	std::string brand;  // the name when empty, as Rack does
	std::string author;
	std::string url;  // the plug-in's page, left out when empty
	// None: one module of the plug-in's slug, name and tags.
	std::vector<StagedModule> modules;
};
// Writes a plug-in folder for one instrument, to play it from: library,
// artwork, manifest and the instrument as <slug>.csd, with links to the
// files beside it.
bool stagePluginFolder(const std::string& instrument, const std::string& folder, const StageOptions& options,
	const ToolPaths& paths, std::string& error);
// The part of a plug-in folder that is no instrument's, copied so that the
// folder stands alone: library, artwork and font, and the manifest of every
// module. The instruments and their files are the caller's to copy.
bool writePluginFrame(const std::string& folder, const StageOptions& options, const ToolPaths& paths,
	std::string& error);

// Sets a parameter at once, clamped to its range, as a script's --param
// does in either Rack (Rack 2's setValue would glide a smoothed knob there).
void setParamNow(rack::engine::ParamQuantity* quantity, float value);

// The loaded library's module class is not linked into the tool, so its type
// is recognised by name, through the object's own vtable; any other plug-in's
// module gives null.
QuorbelRackModule* asQuorbelModule(rack::engine::Module* module);

// The module a command means in a folder of the modules `slugs`: the one
// --module names, or the only one. False, with the list (and the nearest
// slug to a mistyped one), otherwise. `folder` names the folder in messages.
bool chooseModule(const std::string& folder, const std::vector<std::string>& slugs, const std::string& module,
	std::string& chosen, std::string& error);
// The same against the folder's manifest, before anything loads (a window
// need not open to hear it). True when there is no manifest to read.
bool checkModuleChoice(const std::string& folder, const std::string& module, std::string& error);

// Where `resolvePluginFolder` stages instrument files.
std::string stagingRoot();

// The headless host's MIDI drivers, as Rack registers its own at start: the
// computer keyboard, then the loopback a run plays MIDI into. Once per
// process; they live as long as it does, since every module's MIDI input
// holds its driver.
void registerMidiDrivers();

class HostSession {
public:
	HostSession();
	~HostSession();
	HostSession(const HostSession&) = delete;
	HostSession& operator=(const HostSession&) = delete;

	// Loads the folder as Rack does and takes the model of the module slug
	// (or its only one, when `module` is empty). A plug-in of several modules
	// is refused without one, with the list; the module's instrument file
	// must be a file that can be read, including nothing Csound would wait on
	// for ever (findIncludes).
	bool load(const std::string& folder, const std::string& module, std::string& error);
	bool load(const std::string& folder, std::string& error) { return load(folder, "", error); }
	// The two steps of load: the plug-in as Rack loads it (its first model
	// taken for now), then the model of the module the command means.
	bool loadPlugin(const std::string& folder, std::string& error);
	bool useModule(const std::string& module, std::string& error);

	// The instrument the model's modules play: <folder>/<module slug>.csd.
	std::string instrumentFile() const;

	rack::plugin::Plugin* plugin = nullptr;
	rack::plugin::Model* model = nullptr;
	// What the instrument #includes, as load found it.
	std::vector<IncludedFile> includes;
	rack::engine::Engine engine;
	rack::Window window;
	rack::event::State eventState;
	rack::App app;

private:
	bool instrumentReadable(std::string& error);
};

// Sends everything the plug-in and Csound print to one file descriptor while
// alive: the plug-in's standard output (where Csound's messages go once a
// module has compiled) and the messages Csound prints through its default
// callback before that (which otherwise go to standard error).
class PluginMessagesTo {
public:
	explicit PluginMessagesTo(int fd);
	~PluginMessagesTo();
	// Ends the redirection; false when what was printed could not be written.
	bool finish();

private:
	int saved = -1;
};

// Sends what the process writes to standard output to standard error while
// alive, so that a report on standard output stays clean. printf and
// iostreams both write to file descriptor 1, so that is what moves.
class StdoutToStderr {
public:
	StdoutToStderr();
	~StdoutToStderr();
	// Writes to the real standard output while the redirection holds.
	void writeOriginal(const std::string& text);

private:
	int saved = -1;
};

// Writes to the standard output the process was given, whatever redirects
// descriptor 1 now: for a report made while a redirection holds (a check
// ending on a hang, from the watchdog's thread).
void writeToGivenStandardOutput(const std::string& text);

// Sends what the process writes to standard output nowhere while alive: the
// check reports on an instrument in its own words.
class QuietStandardOutput {
public:
	QuietStandardOutput();
	~QuietStandardOutput();
	QuietStandardOutput(const QuietStandardOutput&) = delete;
	QuietStandardOutput& operator=(const QuietStandardOutput&) = delete;

private:
	int saved = -1;
};

} // namespace quorbel
