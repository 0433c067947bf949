#pragma once
// The module on the live rack and its replacement whenever the instrument
// file changes: built on the interface thread, handed to the audio thread
// between two blocks, and deleted once the audio thread has let go of it.
#include "common/host_session.hpp"
#include "live_audio.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace quorbel::live {

// A control that gives the module a parameter, as a reload matches them.
struct ParameterControl {
	std::string type, channel;
	int paramId = -1;
	bool operator==(const ParameterControl& o) const {
		return type == o.type && channel == o.channel;
	}
};
std::vector<ParameterControl> parameterControls(const QuorbelRackModule& module);

struct Carry {
	// The file's parameter list (type and channel, in order) is unchanged,
	// so the whole module object went across, as a patch would restore it.
	bool wholeModule = false;
	int carried = 0;  // parameters that took an old value
	int fresh = 0;    // parameters with no old control of their type and channel
};
// Gives `to` the parameter values of `from`: through toJson/fromJson when
// their lists match, otherwise control by control, each to the first
// unclaimed one of the same type and channel.
Carry carryValues(QuorbelRackModule& from, QuorbelRackModule& to);

// The instrument file as an editor changes it. A save seen half-written
// would build a module from half a file, so a change counts only once the
// file has looked the same at two polls in a row.
class FileWatch {
public:
	explicit FileWatch(const std::string& path);
	bool poll();
	// The file as it is now counts as loaded: the session reloaded it itself.
	void accept() { loaded = seen = read(); }
	const std::string& path() const { return file; }

private:
	struct Stamp {
		bool exists = false;
		int64_t mtime = 0;
		uintmax_t size = 0;
		bool operator==(const Stamp& o) const {
			return exists == o.exists && mtime == o.mtime && size == o.size;
		}
	};
	Stamp read() const;
	std::string file;
	Stamp loaded, seen;
};

class LiveRack {
public:
	LiveRack(HostSession& session, AudioEngine& audio);
	// Call shutdown() first, once the audio has stopped.
	~LiveRack();
	LiveRack(const LiveRack&) = delete;
	LiveRack& operator=(const LiveRack&) = delete;

	// The first module and panel, before the audio starts.
	bool build(std::string& error);
	// Sets the engine's rate before the audio starts: the module compiles
	// its orchestra again for it and is played in once more.
	void setSampleRate(float rate);

	struct Reload {
		bool built = false;     // false: nothing changed, see message
		bool compiled = false;  // false: the new module is silent
		Carry carry;
		std::string message;
	};
	// Compiles the instrument as it is now in a module of its own, on a
	// thread of its own, and plays its first control periods, as a reload
	// would; false, with what Csound was doing, when it never returns. The
	// thread is then left to Csound, and the rack keeps the module it has.
	bool tryOnItsOwn(CsoundHang& hang);
	// Builds a new module and panel from the plug-in folder as it is now,
	// as if the user removed the module and added it again, carries the
	// parameter values over and queues the swap.
	Reload reload();

	// Deletes the panels (and so the modules) the audio thread gave back.
	void collect();
	// Once the audio has stopped: deletes every panel but the shown one.
	void shutdown();

	rack::app::ModuleWidget* panel() const { return shown.get(); }
	QuorbelRackModule* module() const;
	// Whether the shown module's orchestra compiled, as found when it was
	// built: the audio thread owns its Csound status from then on.
	bool moduleCompiled() const { return shownCompiled; }
	size_t panelsWaiting() const { return leaving.size(); }
	int reloads() const { return reloadCount; }

	// How many CV inputs the sound card feeds; new modules get them marked
	// connected.
	int connectedInputs = 0;
	// CV inputs the session's own sources play, marked connected likewise,
	// with as many channels as their cables carry.
	std::vector<PatchedInput> patchedInputs;
	// Each new module, before it first plays: what the session connects it
	// to besides jacks (its MIDI input).
	std::function<void(QuorbelRackModule&)> prepare;

private:
	rack::app::ModuleWidget* create(std::string& error);
	void warmUp(QuorbelRackModule& m);
	void retire(std::unique_ptr<rack::app::ModuleWidget> panel);
	HostSession& session;
	AudioEngine& audio;
	std::unique_ptr<rack::app::ModuleWidget> shown;
	// Panels whose modules the audio thread may still play.
	std::vector<std::unique_ptr<rack::app::ModuleWidget>> leaving;
	int reloadCount = 0;
	bool stopped = false;
	bool shownCompiled = false;
};

// Whether the module's orchestra compiled (a module that did not is silent).
bool compiled(const QuorbelRackModule& module);

} // namespace quorbel::live
