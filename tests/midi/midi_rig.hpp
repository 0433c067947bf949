#pragma once
// One module of a staged instrument in an engine of its own, played MIDI
// through the host's loopback device as a run plays it, its first output
// recorded sample by sample.
#include <QuorbelRackModule.hpp>

#include "common/midi_play.hpp"
#include "staged_plugin.hpp"

#include <memory>
#include <string>
#include <vector>

namespace qtest {

struct MidiRig {
	explicit MidiRig(const std::string& instrument, float rate = 44100.f);
	~MidiRig();

	// A message at an engine sample, or a note between two; all of them
	// before the first runTo.
	void at(long frame, std::vector<uint8_t> bytes);
	void note(long on, long off, int note, int velocity, int channel = 1);
	// Steps the engine to sample `frames` (from the start), delivering what
	// falls due and recording output 0.
	void runTo(long frames);
	double channel(const char* name) const;

	std::unique_ptr<StagedPlugin> staged;
	std::unique_ptr<QuorbelRackModule> module;
	rack::engine::Engine engine;
	std::vector<float> out;
	float rate;

private:
	quorbel::MidiPlan plan;
	std::unique_ptr<quorbel::MidiFeed> feed;
	long stepped = 0;
};

// A minimal header for test orchestras.
std::string orchestraHeader(int ksmps);

} // namespace qtest
