#pragma once
// One headless Rack: the application context, an engine, a window for
// fonts and artwork, the event state, and the plug-in folders it loaded.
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

// Writes a plug-in folder for one instrument: library, artwork, manifest and
// the instrument as <slug>.csd, with links to the files beside it.
struct StageOptions {
	std::string slug;
	std::string name;
	// "1.0.0" for Rack v1, "2.0.0" for Rack 2: what this host loads.
	std::string version = rack::APP_VERSION_MAJOR + ".0.0";
	std::string license = "proprietary";
	std::vector<std::string> tags;
	std::string brand;  // the name when empty, as Rack does
	std::string author;
	// Copies everything instead of linking, for a folder that must stand alone.
	bool copy = false;
};
bool stagePluginFolder(const std::string& instrument, const std::string& folder, const StageOptions& options,
	const ToolPaths& paths, std::string& error);

// Sets a parameter at once, clamped to its range, as a script's --param
// does in either Rack (Rack 2's setValue would glide a smoothed knob there).
void setParamNow(rack::engine::ParamQuantity* quantity, float value);

// The loaded library's module class is not linked into the tool, so its type
// is recognised by name, through the object's own vtable; any other plug-in's
// module gives null.
QuorbelRackModule* asQuorbelModule(rack::engine::Module* module);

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

	// Loads the folder as Rack does; the plug-in must offer a model, and its
	// instrument file must be a file that can be read.
	bool load(const std::string& folder, std::string& error);

	rack::plugin::Plugin* plugin = nullptr;
	rack::plugin::Model* model = nullptr;
	rack::engine::Engine engine;
	rack::Window window;
	rack::event::State eventState;
	rack::App app;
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
