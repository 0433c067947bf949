// The module's MIDI input against a real Csound: what each message kind
// becomes in the orchestra's MIDI opcodes, when a note starts, the input
// in the patch and the menu, and orchestras without MIDI left as they were.
#include <QuorbelCsoundSetup.hpp>
#include <gtest/gtest.h>

#include "common/host_session.hpp"
#include "midi_rig.hpp"

#include <keyboard.hpp>

#include <cmath>

using qtest::csd;
using qtest::MidiRig;
using qtest::orchestraHeader;

namespace {

const char* kOutput = "cvoutput bounds(0, 0, 24, 24), channel(\"out\")\n";

// Every MIDI opcode's view of the messages, each in a channel of its own.
std::string observingOrchestra() {
	return orchestraHeader(32) +
		"massign 0, 1\n"
		"instr 1\n"
		"  inote notnum\n"
		"  ivelocity veloc\n"
		"  ichannel midichn\n"
		"  chnset inote, \"note\"\n"
		"  chnset ivelocity, \"velocity\"\n"
		"  chnset ichannel, \"channel\"\n"
		"  kbend pchbend 0, 1\n"
		"  chnset kbend, \"bend\"\n"
		"  kpressure aftouch 0, 127\n"
		"  chnset kpressure, \"aftertouch\"\n"
		"  kpoly polyaft inote, 0, 127\n"
		"  chnset kpoly, \"polyaftertouch\"\n"
		"  kcc midictrl 7, 0, 127\n"
		"  chnset kcc, \"cc7\"\n"
		"endin\n"
		"instr 99\n"
		"  kstatus, kchan, kd1, kd2 midiin\n"
		"  if kstatus != 0 then\n"
		"    chnset kstatus, \"status\"\n"
		"    chnset kd1, \"data1\"\n"
		"    chnset kd2, \"data2\"\n"
		"  endif\n"
		"  kactive active 1\n"
		"  chnset kactive, \"active\"\n"
		"  kvolume ctrl7 1, 7, 0, 127\n"
		"  chnset kvolume, \"ctrl7\"\n"
		"endin\n";
}

struct Seen {
	const char* channel;
	double value;
};

struct MessageCase {
	const char* what;
	std::vector<uint8_t> bytes;
	std::vector<Seen> seen;
};

TEST(MidiMessages, EachKindReachesTheOrchestrasMidiOpcodes) {
	MidiRig rig(csd(kOutput, observingOrchestra(), "i 99 0 z"));
	ASSERT_EQ(rig.module->csoundStatus, 0);
	ASSERT_TRUE(rig.module->usesMidi);
	// In order, each ten control periods after the last; every row's
	// figures hold once its message has been performed.
	const MessageCase cases[] = {
		{"note-on", {0x90, 60, 100},
			{{"note", 60}, {"velocity", 100}, {"channel", 1}, {"active", 1}, {"status", 144}, {"data1", 60},
				{"data2", 100}}},
		{"control change 7", {0xb0, 7, 64}, {{"ctrl7", 64}, {"cc7", 64}, {"status", 176}, {"data1", 7}}},
		{"pitch bend half up", {0xe0, 0, 96}, {{"bend", 0.5}, {"status", 224}}},
		{"pitch bend full down", {0xe0, 0, 0}, {{"bend", -1}}},
		{"channel aftertouch", {0xd0, 80}, {{"aftertouch", 80}, {"status", 208}, {"data1", 80}}},
		{"polyphonic aftertouch", {0xa0, 60, 50}, {{"polyaftertouch", 50}, {"status", 160}}},
		// Rack v1 messages are three bytes long whatever their kind: the
		// third must not become a second program change.
		{"program change", {0xc0, 5, 0}, {{"status", 192}, {"data1", 5}, {"active", 1}}},
		{"note-on on channel 3", {0x92, 64, 90}, {{"note", 64}, {"velocity", 90}, {"channel", 3}, {"active", 2}}},
		{"note-off", {0x80, 60, 0}, {{"active", 1}}},
		{"note-on with velocity 0", {0x92, 64, 0}, {{"active", 0}}},
		{"a data byte above 127 is no message", {0x90, 0x80, 10}, {{"active", 0}, {"status", 144}, {"data1", 64}}},
	};
	const long spacing = 320;
	long frame = 100;
	for (const MessageCase& c : cases) {
		rig.at(frame, c.bytes);
		frame += spacing;
	}
	frame = 100;
	for (const MessageCase& c : cases) {
		SCOPED_TRACE(c.what);
		rig.runTo(frame + spacing - 1);
		for (const Seen& s : c.seen)
			EXPECT_DOUBLE_EQ(rig.channel(s.channel), s.value) << s.channel;
		frame += spacing;
	}
}

TEST(MidiMessages, ThePortsChannelFiltersWhatReachesCsound) {
	MidiRig rig(csd(kOutput, observingOrchestra(), "i 99 0 z"));
	rig.note(100, 5000, 60, 100, 1);
	rig.note(200, 5000, 62, 70, 2);
	rig.runTo(1);
	rig.module->midiInput.setChannel(1);  // MIDI channel 2
	rig.runTo(2000);
	EXPECT_DOUBLE_EQ(rig.channel("active"), 1);
	EXPECT_DOUBLE_EQ(rig.channel("note"), 62);
	EXPECT_DOUBLE_EQ(rig.channel("channel"), 2);
}

// An instrument that writes 1 from the first control period it plays, and
// the time Csound started it.
std::string startOrchestra(int ksmps) {
	return orchestraHeader(ksmps) +
		"massign 0, 2\n"
		"instr 1\n"
		"  chnclear \"out\"\n"
		"endin\n"
		"instr 2\n"
		"  istart times\n"
		"  chnset istart, \"start\"\n"
		"  chnmix a(1), \"out\"\n"
		"endin\n";
}

struct TimingCase {
	int ksmps;
	long frame;
};

void PrintTo(const TimingCase& c, std::ostream* os) {
	*os << "ksmps " << c.ksmps << ", note at sample " << c.frame;
}

class MidiTiming : public ::testing::TestWithParam<TimingCase> {};

// A note starts in the control period that holds its time, as Csound counts
// periods; like every output, its sound leaves the module one period later.
TEST_P(MidiTiming, ANoteStartsInTheControlPeriodThatHoldsIt) {
	const TimingCase c = GetParam();
	MidiRig rig(csd(kOutput, startOrchestra(c.ksmps), "i 1 0 z"));
	ASSERT_EQ(rig.module->csoundStatus, 0);
	rig.note(c.frame, c.frame + 4000, 69, 100);
	rig.runTo(c.frame + 4 * c.ksmps);
	const long period = c.frame / c.ksmps;
	EXPECT_NEAR(rig.channel("start"), (double)(period * c.ksmps) / 44100.0, 1e-9);
	long first = -1;
	for (size_t i = 0; i < rig.out.size() && first < 0; i++) {
		if (rig.out[i] != 0.f)
			first = (long)i;
	}
	EXPECT_EQ(first, (period + 1) * c.ksmps);
}

INSTANTIATE_TEST_SUITE_P(Frames, MidiTiming,
	::testing::Values(TimingCase{32, 0}, TimingCase{32, 31}, TimingCase{32, 32}, TimingCase{32, 33},
		TimingCase{32, 1000}, TimingCase{1, 17}, TimingCase{10, 12345}));

// A voice whose note-off starts a release of a tenth of a second.
std::string releasingOrchestra() {
	return orchestraHeader(32) +
		"massign 0, 2\n"
		"instr 1\n"
		"  chnclear \"out\"\n"
		"endin\n"
		"instr 2\n"
		"  kenv linsegr 1, 0.1, 1, 0.1, 0\n"
		"  chnmix a(kenv), \"out\"\n"
		"endin\n"
		"instr 99\n"
		"  kactive active 2\n"
		"  chnset kactive, \"active\"\n"
		"endin\n";
}

TEST(MidiPanic, InitializeReleasesEveryHeldNote) {
	MidiRig rig(csd(kOutput, releasingOrchestra(), "i 1 0 z\ni 99 0 z"));
	rig.note(10, 1000000, 60, 100);
	rig.note(20, 1000000, 64, 100, 2);
	rig.at(30, {0xb0, 64, 127});  // the sustain pedal down
	rig.runTo(4410);
	ASSERT_DOUBLE_EQ(rig.channel("active"), 2);
	rig.module->onReset();
	rig.runTo(4410 + 64);
	// Released, not cut: the release still sounds.
	EXPECT_DOUBLE_EQ(rig.channel("active"), 2);
	EXPECT_GT(rig.out.back(), 0.5f);
	rig.runTo(4410 + 8820);
	EXPECT_DOUBLE_EQ(rig.channel("active"), 0);
	EXPECT_EQ(rig.out.back(), 0.f);
	// As Rack's MIDI modules, Initialize starts the input afresh.
	EXPECT_EQ(rig.module->midiInput.channel, -1);
	EXPECT_NE(rig.module->midiInput.driverId, -1);
}

TEST(MidiPanic, ChoosingAnotherDeviceReleasesTheOldDevicesNotes) {
	MidiRig rig(csd(kOutput, releasingOrchestra(), "i 1 0 z\ni 99 0 z"));
	rig.note(10, 1000000, 60, 100);
	rig.runTo(1000);
	ASSERT_DOUBLE_EQ(rig.channel("active"), 1);
	rig.module->midiInput.setDeviceId(-1);
	rig.runTo(1000 + 8820);
	EXPECT_DOUBLE_EQ(rig.channel("active"), 0);
}

TEST(MidiOptions, AnInputTheOptionsNameIsTheModulesAndOpensNoDevice) {
	// -M0 names ALSA's first device; -Q0 an output, which without a device
	// of its own made Csound give up on the orchestra.
	const std::string instrument = "<Quorbel>\n" + std::string(kOutput) +
		"</Quorbel>\n<CsoundSynthesizer>\n<CsOptions>\n-M0 -+rtmidi=alsa -Q0\n</CsOptions>\n<CsInstruments>\n" +
		orchestraHeader(32) + "instr 1\n  chnclear \"out\"\nendin\ninstr 2\n  chnmix a(0.5), \"out\"\nendin\n" +
		"</CsInstruments>\n<CsScore>\ni 1 0 z\n</CsScore>\n</CsoundSynthesizer>\n";
	::testing::internal::CaptureStdout();
	::testing::internal::CaptureStderr();
	std::string printed;
	{
		MidiRig rig(instrument);
		ASSERT_EQ(rig.module->csoundStatus, 0);
		EXPECT_TRUE(rig.module->usesMidi);
		EXPECT_TRUE(rig.module->csoundMidi.isOpen());
		rig.note(100, 2000, 60, 100, 2);  // channel 2 plays instr 2
		rig.runTo(1000);
		EXPECT_FLOAT_EQ(rig.out.back(), 0.5f);
	}
	printed = ::testing::internal::GetCapturedStdout() + ::testing::internal::GetCapturedStderr();
	EXPECT_EQ(printed.find("error opening MIDI"), std::string::npos) << printed;
	EXPECT_EQ(printed.find("ALSA"), std::string::npos) << printed;
}

TEST(MidiUse, OnlyOrchestrasThatUseMidiOpenTheInput) {
	struct UseCase {
		const char* what;
		std::string options, orchestra;
		bool uses;
	} cases[] = {
		{"an oscillator", "", "instr 1\n  chnset oscili(0.1, 440), \"out\"\nendin\n", false},
		{"cpsmidi", "", "instr 1\n  icps cpsmidi\nendin\n", true},
		{"massign alone", "", "massign 1, 1\ninstr 1\nendin\n", true},
		{"ctrl7 as a function", "", "instr 1\n  k1 = ctrl7:k(1, 1, 0, 1)\nendin\n", true},
		{"-M in the options", "-M0", "instr 1\nendin\n", true},
		{"--midi-device", "--midi-device=hw:1", "instr 1\nendin\n", true},
		{"a MIDI opcode in a comment", "", "instr 1\n  ; cpsmidi\n  /* veloc\n notnum */\nendin\n", false},
		{"a MIDI opcode in a string", "", "instr 1\n  prints \"cpsmidi\\n\"\nendin\n", false},
		{"a converter, not MIDI input", "", "instr 1\n  i1 = cpsmidinn(60)\nendin\n", false},
		{"a MIDI output opcode", "", "instr 1\n  noteondur 1, 60, 100, 1\nendin\n", false},
	};
	for (const UseCase& c : cases) {
		SCOPED_TRACE(c.what);
		const std::string instrument = "<Quorbel>\n" + std::string(kOutput) +
			"</Quorbel>\n<CsoundSynthesizer>\n<CsOptions>\n" + c.options + "\n</CsOptions>\n<CsInstruments>\n" +
			orchestraHeader(32) + c.orchestra +
			"</CsInstruments>\n<CsScore>\ni 1 0 1\n</CsScore>\n</CsoundSynthesizer>\n";
		MidiRig rig(instrument);
		EXPECT_EQ(rig.module->csoundStatus, 0);
		EXPECT_EQ(rig.module->usesMidi, c.uses);
		EXPECT_EQ(rig.module->csoundMidi.isOpen(), c.uses);
	}
}

TEST(MidiUse, AMidiOpcodeInAnIncludedFileCounts) {
	qtest::StagedPlugin staged("Midi", csd(kOutput, orchestraHeader(32) + "#include \"voice.inc\"\n", "i 1 0 1"));
	qtest::writeFile(staged.folder + "/voice.inc", "instr 1\n  iv veloc\nendin\n");
	std::string error;
	ASSERT_TRUE(staged.load(&error)) << error;
	std::unique_ptr<QuorbelRackModule> m = staged.createModule();
	EXPECT_EQ(m->csoundStatus, 0);
	EXPECT_TRUE(m->usesMidi);
}

// The module's samples for an orchestra without MIDI are Csound's own, as
// a bare Csound computes them; its MIDI input has no device, the patch no
// MIDI data, the menu no MIDI entries.
TEST(MidiUse, AnOrchestraWithoutMidiIsLeftAsItWas) {
	const std::string orchestra = orchestraHeader(16) +
		"instr 1\n  chnset oscili(0.3, 431) + rand:a(0.1, 0.5), \"out\"\nendin\n";
	MidiRig rig(csd(kOutput, orchestra, "i 1 0 z"));
	ASSERT_EQ(rig.module->csoundStatus, 0);
	EXPECT_FALSE(rig.module->usesMidi);
	EXPECT_EQ(rig.module->midiInput.deviceId, -1);
	EXPECT_EQ(rig.module->dataToJson(), nullptr);
	// Keys pressed reach no queue.
	rack::keyboard::press('Z');
	rack::keyboard::release('Z');
	rig.runTo(4410);

	CSOUND* bare = csoundCreate(nullptr);
	csoundSetHostImplementedAudioIO(bare, 1, 0);
	ASSERT_EQ(QuorbelCsoundSetup::compile(bare, rig.staged->folder + "/Midi.csd", 44100.f), 0);
	MYFLT* out = nullptr;
	ASSERT_EQ(csoundGetChannelPtr(bare, &out, "out", CSOUND_AUDIO_CHANNEL | CSOUND_OUTPUT_CHANNEL), 0);
	std::vector<float> expected(16, 0.f);  // the first period, before any pass
	while (expected.size() < rig.out.size()) {
		csoundPerformKsmps(bare);
		for (int i = 0; i < 16; i++)
			expected.push_back((float)out[i]);
	}
	csoundDestroy(bare);
	expected.resize(rig.out.size());
	EXPECT_EQ(rig.out, expected);
}

} // namespace
