#pragma once
// What a module shows of its orchestra as it is made and plays its first
// control periods, which is all the orchestra side of the check reads. A
// command that makes and plays a module anyway has it watched, so that the
// orchestra compiles once for the command and its check alike; the check on
// its own watches a module of its own.
#include "common/csound_messages.hpp"
#include "common/module_report.hpp"
#include "voice_check.hpp"

#include <memory>
#include <string>
#include <vector>

namespace rack {
namespace engine {
struct Module;
}
} // namespace rack

struct QuorbelRackModule;

namespace quorbel {

class CsoundStep;

struct ModuleRecord {
	bool made = false;      // the plug-in made a Quorbel module
	bool compiled = false;  // and its orchestra compiled
	std::string compiling;  // what Csound said as it compiled
	std::string starting;   // and as the first control periods played
	std::vector<ChannelInfo> channels;  // right after the compile, with the module's own bound
	// Once its first control periods have played:
	std::vector<ChannelInfo> played;  // its channels
	std::vector<QuorbelHostIds> ids;
	NonFiniteCounts nonFinite;  // what it mended as it played
};

class ModuleWatch : public CsoundListener {
public:
	// From now on hears what Csound says as the module is made; with `echo`
	// it is printed as well, as it would be unwatched, and a watch that goes
	// before the record is whole hands the module back to a callback that
	// prints as its own does.
	explicit ModuleWatch(bool echo);
	~ModuleWatch() override;
	ModuleWatch(const ModuleWatch&) = delete;
	ModuleWatch& operator=(const ModuleWatch&) = delete;

	// The module is made (null: it is not a Quorbel module): the compile is
	// recorded, and its messages are heard until its first control periods
	// are played.
	void made(rack::engine::Module* module);
	// The samples still to play before the record is whole: a note at time 0
	// starts in the first control period and first performs in the second,
	// where an opcode its init left unready fails.
	long remaining() const { return remaining_; }
	// The module has played `n` more samples, at most remaining().
	void played(long n);
	// Plays the samples still missing, unheard: for the check's own module.
	// Each sample is progress of `step`, when one watches the playing.
	void playRest(float sampleRate, CsoundStep* step = nullptr);
	const ModuleRecord& record() const { return record_; }

	void heard(int attributes, const std::string& text) override;

private:
	void finish();
	void recordPlayed();

	bool echo;
	std::string* transcript;
	QuorbelRackModule* module = nullptr;
	long remaining_ = 0;
	ModuleRecord record_;
	std::unique_ptr<ListenToCsound> listening;
};

} // namespace quorbel
