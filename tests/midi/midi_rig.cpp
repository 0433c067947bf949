/*
 * Loads a test instrument into an engine and plays it a planned list of MIDI messages, keeping the
 * first output's voltage for each sample. The first runTo sorts the plan and builds the feed from
 * it; later calls carry on from the sample reached. If the instrument gave no module, runTo does
 * nothing.
 */
#include "midi_rig.hpp"

#include "common/host_session.hpp"

#include <gtest/gtest.h>

namespace qtest {

std::string orchestraHeader(int ksmps) {
	return "sr = 44100\nksmps = " + std::to_string(ksmps) + "\nnchnls = 1\n0dbfs = 1\n";
}

MidiRig::MidiRig(const std::string& instrument, float rate) : rate(rate) {
	quorbel::registerMidiDrivers();
	staged.reset(new StagedPlugin("Midi", instrument));
	std::string error;
	EXPECT_TRUE(staged->load(&error)) << error;
	module = staged->createModule();
	engine.setSampleRate(rate);
	if (module)
		engine.addModule(module.get());
}

MidiRig::~MidiRig() {
	if (module)
		engine.removeModule(module.get());
}

void MidiRig::at(long frame, std::vector<uint8_t> bytes) {
	plan.addMessage(frame, bytes.data(), (int)bytes.size());
}

void MidiRig::note(long on, long off, int note, int velocity, int channel) {
	// Channels count from 1 here but from 0 in the status byte: channel 3 gives 0x92 and 0x82.
	at(on, {(uint8_t)(0x90 | (channel - 1)), (uint8_t)note, (uint8_t)velocity});
	at(off, {(uint8_t)(0x80 | (channel - 1)), (uint8_t)note, 0});
}

void MidiRig::runTo(long frames) {
	if (!module)
		return;
	if (!feed) {
		plan.sort();
		feed.reset(new quorbel::MidiFeed(plan, module->midiInput, engine));
	}
	for (; stepped < frames; stepped++) {
		engine.step();
		feed->afterStep(stepped);
		out.push_back(module->outputs.empty() ? 0.f : module->outputs[0].getVoltage());
	}
}

double MidiRig::channel(const char* name) const {
	return module->csound->GetChannel(name, nullptr);
}

} // namespace qtest
