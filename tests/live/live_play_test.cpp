// Playing a live session without a window: the computer keyboard's notes,
// MIDI messages as a port delivers them, the voltages MIDI-CV makes of them,
// controllers over a parameter's range, the recorder and the timer's pace.
#include <gtest/gtest.h>

#include "busy_machine.hpp"
#include "common/host_session.hpp"
#include "live/live_audio.hpp"
#include "live/live_inputs.hpp"
#include "live/midi_cv.hpp"
#include "live/midi_input.hpp"
#include "live/port_driver.hpp"
#include "live/recorder.hpp"
#include "staged_plugin.hpp"

#include <RtMidi.h>
#include <sndfile.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

using quorbel::live::BlockClock;
using quorbel::live::ComputerKeyboard;
using quorbel::live::MidiCv;
using quorbel::live::MidiInput;

namespace {

// ---- the computer keyboard ------------------------------------------------------

struct KeyCase {
	int key;  // GLFW's code
	// The octave handed to noteOf. A note is twelve times the octave plus the key's place in its
	// row, so Z (place 0) at 5 gives 60 and P (place 28) at 5 gives 88.
	int octave;
	// -1 stands for no note, either because the key plays none or because the note would lie above
	// 127.
	int note;
};

TEST(ComputerKeyboard, KeysGiveRacksNotes) {
	// GLFW gives printable keys their ASCII codes, capitals for letters, so character literals
	// serve as key codes; 96 is the grave accent. The rows overlap: the comma and Q both give 72
	// at octave 5. At octave 9 the slash still fits, 9 * 12 + 16 = 124, while P would be 9 * 12 +
	// 28 = 136 and gives -1.
	const KeyCase cases[] = {
		{'Z', 5, 60}, {'S', 5, 61}, {'X', 5, 62}, {'M', 5, 71}, {',', 5, 72}, {'/', 5, 76},  // lower row
		{'Q', 5, 72}, {'2', 5, 73}, {'I', 5, 84}, {'P', 5, 88}, {']', 5, 91},                 // upper row
		{'Z', 0, 0}, {'Z', 4, 48}, {'/', 9, 124}, {'P', 9, -1}, {']', 9, -1},                 // octaves, none above 127
		{'A', 5, -1}, {'1', 5, -1}, {96, 5, -1}, {' ', 5, -1},                                  // not notes
	};
	for (const KeyCase& c : cases)
		EXPECT_EQ(ComputerKeyboard::noteOf(c.key, c.octave), c.note) << "key " << c.key << " octave " << c.octave;
}

// ` and 1 move the octave within 0..9; a key held across an octave change
// still ends the note it started.
TEST(ComputerKeyboard, OctaveKeysAndReleases) {
	MidiCv cv;
	// The keyboard plays into cv, so what a press or release did is read back from cv's note and
	// voltages.
	ComputerKeyboard keys(cv);
	EXPECT_EQ(keys.octave(), 5);
	EXPECT_TRUE(keys.press('Z'));
	EXPECT_EQ(cv.note(), 60);
	EXPECT_FLOAT_EQ(cv.voltage(MidiCv::GATE), 10.f);
	EXPECT_FLOAT_EQ(cv.voltage(MidiCv::VELOCITY), 10.f) << "velocity 127";
	// Z is still down here. Its release must end 60, the note it began with; working the note out
	// again at octave 6 would try to end 72 and leave the gate of 60 open.
	EXPECT_TRUE(keys.press('1'));
	EXPECT_EQ(keys.octave(), 6);
	EXPECT_TRUE(keys.release('Z'));
	EXPECT_EQ(cv.note(), -1) << "the note Z started, 60, ended";
	EXPECT_FLOAT_EQ(cv.voltage(MidiCv::GATE), 0.f);
	keys.press('Z');
	EXPECT_EQ(cv.note(), 72);
	// One volt an octave with note 60 at 0 V: (72 - 60) / 12 = 1.
	EXPECT_FLOAT_EQ(cv.voltage(MidiCv::VOCT), 1.f);
	keys.release('Z');
	// Nine steps down from octave 6 would pass zero, and the twelve up that follow would pass
	// nine; both runs must stop at the limit without wrapping.
	for (int i = 0; i < 9; i++)
		keys.press(96);
	EXPECT_EQ(keys.octave(), 0);
	for (int i = 0; i < 12; i++)
		keys.press('1');
	EXPECT_EQ(keys.octave(), 9);
	EXPECT_FALSE(keys.press('A'));
	// The two presses of Z. Octave keys and the unused A add nothing to the count, and releases
	// don't lower it.
	EXPECT_EQ(cv.notesOn(), 2u);
}

// ---- MIDI-CV --------------------------------------------------------------------

struct Expect {
	// All in volts: pitch is 0 at note 60, gate is 0 or 10, velocity and mod run from 0 to 10, and
	// bend lies around 0 between -5 and 5.
	float voct, gate, velocity, bend, mod;
	// The note that is sounding, or -1 once the gate is down, even though voct keeps the last
	// pitch.
	int note;
};
struct MidiCase {
	const char* name;
	// Each inner vector is one whole MIDI message, status byte first, in the order it arrives.
	std::vector<std::vector<unsigned char>> messages;
	Expect after;
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// MidiCase. Without it a failure would print the struct's raw bytes.
void PrintTo(const MidiCase& c, std::ostream* os) {
	*os << c.name;
}
class MidiCvCase : public ::testing::TestWithParam<MidiCase> {};

// Each sequence goes in through the function RtMidi's input thread calls.
TEST_P(MidiCvCase, MessagesBecomeRacksVoltages) {
	const MidiCase& c = GetParam();
	MidiCv cv;
	// The port is never opened. The callback is static and reaches this object through its
	// user-data pointer, so the sequences need no MIDI hardware.
	MidiInput port(cv);
	// Copied on purpose: the callback takes a pointer to a vector that isn't const, and the
	// parameter's messages are.
	for (std::vector<unsigned char> m : c.messages)
		MidiInput::callback(0.0, &m, &port);
	EXPECT_NEAR(cv.voltage(MidiCv::VOCT), c.after.voct, 1e-5f);
	EXPECT_NEAR(cv.voltage(MidiCv::GATE), c.after.gate, 1e-5f);
	EXPECT_NEAR(cv.voltage(MidiCv::VELOCITY), c.after.velocity, 1e-4f);
	EXPECT_NEAR(cv.voltage(MidiCv::BEND), c.after.bend, 1e-3f);
	EXPECT_NEAR(cv.voltage(MidiCv::MOD), c.after.mod, 1e-4f);
	EXPECT_EQ(cv.note(), c.after.note);
}

// A wheel message carries its low seven bits first: 0x00 0x40 is 64 * 128 = 8192, and 8192 / 16384
// * 10 - 5 = 0 V. Full up is 16383, a little short of 5 V. In BackToTheLatestHeld the release of
// 64 falls back to 67, pressed after 60, not to the lowest or first key. The status byte's low
// half is the MIDI channel, so 0x93 and 0xb2 show that other channels are heard too. GoogleTest
// needs the generated names to be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Sequences, MidiCvCase,
	::testing::Values(MidiCase{"MiddleCIsZeroVolts", {{0x90, 60, 100}}, {0.f, 10.f, 100.f / 127 * 10, 0, 0, 60}},
		MidiCase{"OneVoltAnOctave", {{0x90, 72, 127}}, {1.f, 10.f, 10.f, 0, 0, 72}},
		MidiCase{"BelowMiddleC", {{0x93, 53, 64}}, {-7.f / 12, 10.f, 64.f / 127 * 10, 0, 0, 53}},
		MidiCase{"NoteOffEndsTheGateKeepsThePitch", {{0x90, 64, 90}, {0x80, 64, 0}}, {4.f / 12, 0.f, 90.f / 127 * 10, 0, 0, -1}},
		MidiCase{"VelocityZeroIsANoteOff", {{0x90, 64, 90}, {0x90, 64, 0}}, {4.f / 12, 0.f, 90.f / 127 * 10, 0, 0, -1}},
		MidiCase{"LastNoteWins", {{0x90, 60, 100}, {0x90, 67, 100}}, {7.f / 12, 10.f, 100.f / 127 * 10, 0, 0, 67}},
		MidiCase{"BackToTheLatestHeld", {{0x90, 60, 100}, {0x90, 67, 100}, {0x90, 64, 100}, {0x80, 64, 0}},
			{7.f / 12, 10.f, 100.f / 127 * 10, 0, 0, 67}},
		MidiCase{"OffOfANoteNotSoundingChangesNothing", {{0x90, 60, 100}, {0x90, 67, 100}, {0x80, 60, 0}},
			{7.f / 12, 10.f, 100.f / 127 * 10, 0, 0, 67}},
		MidiCase{"WheelAtRest", {{0xe0, 0x00, 0x40}}, {0, 0, 0, 0.f, 0, -1}},
		MidiCase{"WheelDown", {{0xe0, 0x00, 0x00}}, {0, 0, 0, -5.f, 0, -1}},
		MidiCase{"WheelUp", {{0xe0, 0x7f, 0x7f}}, {0, 0, 0, 16383.f / 16384 * 10 - 5, 0, -1}},
		MidiCase{"ModWheel", {{0xb0, 1, 127}}, {0, 0, 0, 0, 10.f, -1}},
		MidiCase{"ModWheelHalf", {{0xb2, 1, 64}}, {0, 0, 0, 0, 64.f / 127 * 10, -1}},
		MidiCase{"OtherMessagesIgnored", {{0xc0, 5}, {0xa0, 60, 30}, {0xf8}, {0xb0, 7, 90}}, {0, 0, 0, 0, 0, -1}},
		MidiCase{"ShortMessagesIgnored", {{0x90, 60}, {0xe0, 3}}, {0, 0, 0, 0, 0, -1}}),
	[](const ::testing::TestParamInfo<MidiCase>& i) { return std::string(i.param.name); });

// Polyphony as MIDI-CV gives it: each note a channel by the mode, a gate
// and a pitch per channel, the pitch kept after the gate falls.
struct PolyCase {
	const char* name;
	// The check loop runs to this count and indexes notes and voct unchecked, so both must hold at
	// least this many entries.
	int channels;
	MidiCv::Mode mode;
	std::vector<std::vector<unsigned char>> messages;
	std::vector<int> notes;  // each channel's note while its gate is on, -1 for off
	// The pitch expected on each channel, also where its gate is off: the last note's pitch, or 0
	// V if the channel never played.
	std::vector<float> voct;
};
void PrintTo(const PolyCase& c, std::ostream* os) {
	*os << c.name;
}
class MidiCvPoly : public ::testing::TestWithParam<PolyCase> {};

TEST_P(MidiCvPoly, NotesTakeChannelsByTheMode) {
	const PolyCase& c = GetParam();
	MidiCv cv;
	// Set before the first message, because the channel is chosen as a note arrives; the mode
	// can't be applied to notes already placed.
	cv.setPolyphony(c.channels, c.mode);
	for (const std::vector<unsigned char>& m : c.messages)
		cv.message(m.data(), m.size());
	for (int ch = 0; ch < c.channels; ch++) {
		SCOPED_TRACE("channel " + std::to_string(ch + 1));
		EXPECT_EQ(cv.note(ch), c.notes[ch]);
		// The gate is expected from the same entry as the note, so a channel that reports a note
		// with its gate down, or the reverse, fails.
		EXPECT_FLOAT_EQ(cv.voltage(MidiCv::GATE, ch), c.notes[ch] >= 0 ? 10.f : 0.f);
		EXPECT_FLOAT_EQ(cv.voltage(MidiCv::VOCT, ch), c.voct[ch]);
	}
}

// Semitones above note 60 divided by twelve: D5 is note 74, so 14 / 12 V.
const float kC4 = 0.f, kE4 = 4.f / 12, kG4 = 7.f / 12, kC5 = 1.f, kD5 = 14.f / 12;

// In the first case 60, 64 and 67 take channels 1 to 3 and the release frees 2. Rotation goes on
// from 3, so 72 takes 4, and 74 passes the busy 1 and lands on 2. With all channels busy, ROTATE
// takes the next in turn and RESET the last one. REUSE and ROTATE get the same messages, so the
// mode alone decides whether the second 64 returns to channel 2 or moves to 3. Controller 64 is
// the sustain pedal; letting it go ends 60, whose key is up, but not 64, whose key is still down.
INSTANTIATE_TEST_SUITE_P(Modes, MidiCvPoly,
	::testing::Values(
		PolyCase{"RotateTakesTheNextFreeChannel", 4, MidiCv::ROTATE,
			{{0x90, 60, 100}, {0x90, 64, 100}, {0x90, 67, 100}, {0x80, 64, 0}, {0x90, 72, 100}, {0x90, 74, 100}},
			{60, 74, 67, 72}, {kC4, kD5, kG4, kC5}},
		PolyCase{"RotateTakesOverTheNextWhenAllAreBusy", 2, MidiCv::ROTATE,
			{{0x90, 60, 100}, {0x90, 64, 100}, {0x90, 67, 100}}, {67, 64}, {kG4, kE4}},
		PolyCase{"ReleasedChannelsKeepTheirPitch", 3, MidiCv::ROTATE,
			{{0x90, 60, 100}, {0x90, 64, 100}, {0x80, 60, 0}, {0x80, 64, 0}}, {-1, -1, -1}, {kC4, kE4, 0.f}},
		PolyCase{"ReuseGivesANoteItsLastChannel", 4, MidiCv::REUSE,
			{{0x90, 60, 100}, {0x90, 64, 100}, {0x80, 60, 0}, {0x80, 64, 0}, {0x90, 64, 100}}, {-1, 64, -1, -1},
			{kC4, kE4, 0.f, 0.f}},
		PolyCase{"RotateInsteadGoesOn", 4, MidiCv::ROTATE,
			{{0x90, 60, 100}, {0x90, 64, 100}, {0x80, 60, 0}, {0x80, 64, 0}, {0x90, 64, 100}}, {-1, -1, 64, -1},
			{kC4, kE4, kE4, 0.f}},
		PolyCase{"ResetTakesTheLowestFree", 4, MidiCv::RESET,
			{{0x90, 60, 100}, {0x90, 64, 100}, {0x80, 60, 0}, {0x90, 67, 100}}, {67, 64, -1, -1},
			{kG4, kE4, 0.f, 0.f}},
		PolyCase{"ResetTakesTheLastWhenAllAreBusy", 2, MidiCv::RESET,
			{{0x90, 60, 100}, {0x90, 64, 100}, {0x90, 67, 100}}, {60, 67}, {kC4, kG4}},
		PolyCase{"PedalHoldsGatesUntilLetGo", 2, MidiCv::ROTATE,
			{{0x90, 60, 100}, {0xb0, 64, 127}, {0x80, 60, 0}, {0x90, 64, 100}}, {60, 64}, {kC4, kE4}},
		PolyCase{"PedalLetGoReleasesTheKeysThatAreUp", 2, MidiCv::ROTATE,
			{{0x90, 60, 100}, {0xb0, 64, 127}, {0x80, 60, 0}, {0x90, 64, 100}, {0xb0, 64, 0}}, {-1, 64},
			{kC4, kE4}},
		PolyCase{"MonophonicKeepsLastNotePriority", 1, MidiCv::ROTATE,
			{{0x90, 60, 100}, {0x90, 67, 100}, {0x80, 67, 0}}, {60}, {kC4}}),
	[](const ::testing::TestParamInfo<PolyCase>& i) { return std::string(i.param.name); });

// A real port: RtMidi's own virtual output, found by name and played. Where
// there is no ALSA sequencer (no snd-seq module, as in most containers)
// nothing can be connected, and the cases above, sent through the port's
// callback, are the test.
TEST(MidiInput, PlaysFromAVirtualPort) {
	if (access("/dev/snd/seq", R_OK | W_OK) != 0)
		GTEST_SKIP() << "no ALSA sequencer (/dev/snd/seq) to connect ports through";
	// A pointer, so that the output can be made inside the try block, where RtMidi's constructor
	// may throw, and still be there to send afterwards.
	std::unique_ptr<RtMidiOut> out;
	try {
		out.reset(new RtMidiOut(RtMidi::LINUX_ALSA, "quorbel test"));
		out->openVirtualPort("quorbel test keys");
	}
	catch (const RtMidiError& e) {
		GTEST_SKIP() << e.getMessage();
	}
	// Declared before the input that writes to it from RtMidi's thread, so it is destroyed after
	// that input.
	MidiCv cv;
	MidiInput in(cv);
	std::string error;
	ASSERT_TRUE(in.open("quorbel test keys", error)) << error;
	// RtMidi's ALSA port names carry the client's name and numbers around the port's own, so the
	// description is searched for the name, not compared with it.
	EXPECT_NE(in.describe().find("quorbel test keys"), std::string::npos) << in.describe();
	const std::vector<unsigned char> on = {0x90, 67, 100}, wheel = {0xe0, 0x00, 0x00};
	out->sendMessage(&on);
	out->sendMessage(&wheel);
	// Delivery happens on another thread. This waits until both messages are counted, for about a
	// second at most (200 times 5 ms); if they don't come, the checks below fail and nothing
	// hangs.
	for (int i = 0; i < 200 && cv.messages() < 2; i++)
		std::this_thread::sleep_for(std::chrono::milliseconds(5));
	EXPECT_EQ(cv.note(), 67);
	EXPECT_FLOAT_EQ(cv.voltage(MidiCv::VOCT), 7.f / 12);
	EXPECT_FLOAT_EQ(cv.voltage(MidiCv::BEND), -5.f);
	EXPECT_FALSE(in.open("no such port anywhere", error));
	EXPECT_NE(error.find("no such port"), std::string::npos) << error;
}

// The wheels are smoothed on their way to the jack: a jump arrives over
// some milliseconds, not in one sample, and arrives in full.
TEST(MidiCvSignal, WheelsAreSmoothedNotesAreNot) {
	MidiCv cv;
	const double rate = 48000;
	quorbel::live::MidiCvSignal bend(cv, MidiCv::BEND, rate), voct(cv, MidiCv::VOCT, rate);
	// Asks for a single sample at a given frame. The calls below go through the frames in order,
	// 0, 1, then a block from 2, as a running stream would.
	auto sample = [](quorbel::live::MidiCvSignal& s, long frame) {
		float v;
		s.fill(frame, &v, 1);
		return v;
	};
	// Read before the wheel moves, so the smoothing is known to start from 0 V.
	EXPECT_FLOAT_EQ(sample(bend, 0), 0.f);
	// 0x60 is the high seven bits: 96 * 128 = 12288, and 12288 / 16384 * 10 - 5 = 2.5.
	const unsigned char up[3] = {0xe0, 0x00, 0x60};  // +2.5 V
	const unsigned char note[3] = {0x90, 84, 100};
	cv.message(up, 3);
	cv.message(note, 3);
	// Note 84 is 24 semitones up, 2 V, and must be there in full on the very next sample; a
	// smoothed pitch would glide into each note.
	EXPECT_FLOAT_EQ(sample(voct, 1), 2.f);
	const float first = sample(bend, 1);
	EXPECT_GT(first, 0.f);
	// With a time constant of 10 ms, 480 samples at this rate, the first step is about 2.5 / 480,
	// or 0.005 V, far below the limit. An unsmoothed jump would give 2.5.
	EXPECT_LT(first, 0.1f);
	// The rest of 100 ms in one block, as the audio thread asks for it.
	std::vector<float> block((size_t)(rate * 0.1) - 2);
	// Frames 2 to 4799, which with the two single samples make up 4800 frames or 100 ms. What is
	// left of the jump by then is 2.5 times e to the -10, about 0.0001 V.
	bend.fill(2, block.data(), (long)block.size());
	// The climb goes on from the single sample before it; the size of a block must not restart it.
	EXPECT_GT(block.front(), first);
	EXPECT_NEAR(block.back(), 2.5f, 0.01f) << "ten time constants later";
}

// ---- controllers and jacks from the command line ---------------------------------

class Inputs : public ::testing::Test {
protected:
	// Parameters and CV inputs are numbered separately, each in the panel's order: cut and wave
	// are parameters 0 and 1, while voct, gate and vel are inputs 0 to 2. The cases below count on
	// these numbers.
	void SetUp() override {
		const std::string panel = "rslider bounds(0, 0, 60, 60), channel(\"cut\"), range(100, 900, 500)\n"
								  "combobox bounds(0, 70, 60, 20), channel(\"wave\"), text(\"a\", \"b\", \"c\")\n"
								  "cvinput bounds(0, 100, 20, 20), channel(\"voct\")\n"
								  "cvinput bounds(30, 100, 20, 20), channel(\"gate\")\n"
								  "cvinput bounds(60, 100, 20, 20), channel(\"vel\")\n";
		const std::string orchestra = "sr = 44100\nksmps = 32\nnchnls = 1\n0dbfs = 1\ninstr 1\nendin\n";
		staged.reset(new qtest::StagedPlugin("Inputs", qtest::csd(panel, orchestra, "i 1 0 z")));
		std::string error;
		ASSERT_TRUE(staged->load(&error)) << error;
		module.reset(staged->model->createModule());
		// A borrowed view of the object module owns. The static cast is unchecked and holds
		// because the plug-in's model makes modules of this type.
		m = static_cast<QuorbelRackModule*>(module.get());
	}
	// The names as the options read them before anything compiles.
	quorbel::ControlNames names() const { return quorbel::ControlNames{m->controls, m->hostIds}; }
	// Declared before module so that it is destroyed after it: the module goes first, then the
	// plug-in it came from.
	std::unique_ptr<qtest::StagedPlugin> staged;
	std::unique_ptr<rack::engine::Module> module;
	QuorbelRackModule* m = nullptr;
};

TEST_F(Inputs, OptionsTheModuleCannotTakeAreRefused) {
	struct Case {
		quorbel::live::InputOptions options;
		const char* says;  // empty: accepted
	};
	// Builds a row's options from the defaults, so a row states only the settings that matter to
	// it.
	auto with = [](std::function<void(quorbel::live::InputOptions&)> f) {
		quorbel::live::InputOptions o;
		f(o);
		return o;
	};
	// Jacks may be given by number or by channel name, and the two must meet: "gate,1" names the
	// same jack twice and is refused just as "1,1" is. A jack also can't be shared between the
	// keys and a signal. Numbers are checked against their own kind, so 2 is a good CV input but
	// no parameter, there being two of those. Controller numbers end at 127.
	const Case cases[] = {
		{with([](auto& o) { o.keys = "0,1"; }), ""},
		{with([](auto& o) { o.keys = "0,1,2"; }), ""},
		{with([](auto& o) { o.keys = "voct,gate"; }), ""},
		{with([](auto& o) { o.keys = "voct,1,vel"; }), ""},
		{with([](auto& o) { o.keys = "voct,gat"; }), "did you mean \"gate\""},
		{with([](auto& o) { o.keys = "voct,cut"; }), "no CV input has the channel \"cut\""},
		{with([](auto& o) { o.keys = "0"; }), "VOCT,GATE"},
		{with([](auto& o) { o.keys = "0,1,2,0"; }), "VOCT,GATE"},
		{with([](auto& o) { o.keys = "0,3"; }), "3 CV inputs, numbered from 0"},
		{with([](auto& o) { o.keys = "1,1"; }), "already played"},
		{with([](auto& o) { o.keys = "gate,1"; }), "already played"},
		{with([](auto& o) { o.keys = "0,1"; o.signals = {"1=const:5"}; }), "already played"},
		{with([](auto& o) { o.signals = {"2=sine:2:3"}; }), ""},
		{with([](auto& o) { o.signals = {"vel=sine:2:3"}; }), ""},
		{with([](auto& o) { o.signals = {"2=buzz:2"}; }), "--in"},
		{with([](auto& o) { o.bend = "2"; }), "add --midi"},
		{with([](auto& o) { o.midi = true; o.bend = "2"; o.mod = "1"; }), ""},
		{with([](auto& o) { o.midi = true; o.bend = "vel"; o.mod = "gate"; }), ""},
		{with([](auto& o) { o.midi = true; o.mod = "7"; }), "--mod 7: the instrument has 3 CV inputs"},
		{with([](auto& o) { o.midi = true; o.bend = "cut"; }), "--bend cut: no CV input"},
		{with([](auto& o) { o.midi = true; o.controllers = {"74=param:1"}; }), ""},
		{with([](auto& o) { o.midi = true; o.controllers = {"74=param:wave"}; }), ""},
		{with([](auto& o) { o.midi = true; o.controllers = {"74=param:voct"}; }), "no parameter has the channel"},
		{with([](auto& o) { o.midi = true; o.controllers = {"74=param:2"}; }), "2 parameters"},
		{with([](auto& o) { o.midi = true; o.controllers = {"128=param:0"}; }), "NUMBER=param:ID"},
		{with([](auto& o) { o.midi = true; o.controllers = {"7=0"}; }), "NUMBER=param:ID"},
	};
	for (const Case& c : cases) {
		quorbel::live::LiveInputs inputs;
		std::string error;
		// resolve must come before plan, and plan is skipped when resolve refuses, so the error is
		// that of the step that failed. A refusal by either counts.
		const bool ok = inputs.resolve(c.options, names(), error) && inputs.plan(44100, error);
		if (!*c.says) {
			EXPECT_TRUE(ok) << error;
		}
		else {
			EXPECT_FALSE(ok) << c.says;
			EXPECT_NE(error.find(c.says), std::string::npos) << error;
		}
	}
}

// A controller sweeps the parameter's whole range, as Rack's MIDI-Map
// does; one not mapped moves nothing; the keys reach the jacks they name.
TEST_F(Inputs, ControllersAndKeysReachTheModule) {
	quorbel::live::InputOptions o;
	o.keys = "0,1,2";
	o.midi = true;
	o.controllers = {"74=param:0", "75=param:1"};
	quorbel::live::LiveInputs inputs;
	std::string error;
	ASSERT_TRUE(inputs.resolve(o, names(), error) && inputs.plan(44100, error)) << error;
	// Each entry is a jack and the number of channels its cable carries, here one.
	EXPECT_EQ(inputs.patchedInputs(), (std::vector<quorbel::live::PatchedInput>{{0, 1}, {1, 1}, {2, 1}}));
	struct Step {
		std::vector<unsigned char> message;
		float cut, wave;
	};
	// The steps build on one another: a parameter stays where an earlier row left it. 64 gives 100
	// + 800 * 64 / 127, about 503.1. The row for controller 75 must leave cut there, and the
	// unmapped 76 must move neither.
	const Step steps[] = {
		{{0xb0, 74, 0}, 100.f, 0.f},
		{{0xb0, 74, 127}, 900.f, 0.f},
		{{0xb0, 74, 64}, 100.f + 800.f * 64 / 127, 0.f},
		{{0xb0, 75, 127}, 100.f + 800.f * 64 / 127, 3.f},
		{{0xb0, 76, 0}, 100.f + 800.f * 64 / 127, 3.f},
	};
	for (const Step& s : steps) {
		// cv() hands out a const reference; the cast lets the message in where an open port would
		// deliver it.
		const_cast<MidiCv&>(inputs.cv()).message(s.message.data(), s.message.size());
		// A message by itself only reaches cv, which knows no module. The parameters follow when
		// this is called.
		inputs.applyControllers(m);
		EXPECT_NEAR(m->params[0].getValue(), s.cut, 0.01f);
		EXPECT_NEAR(m->params[1].getValue(), s.wave, 1e-4f);
	}
	// X is D, two semitones over C; with Ctrl held it is a shortcut, no note.
	inputs.key('X', rack::event::ACTION_PRESS, rack::event::MOD_CONTROL);
	EXPECT_EQ(inputs.cv().note(), -1);
	inputs.key('X', rack::event::ACTION_PRESS, 0);
	// Does the audio engine's part by hand: takes one sample from each feed and sets it on the
	// jack the feed names.
	for (const quorbel::live::InputFeed& f : inputs.feeds()) {
		float v;
		f.signal->fill(0, &v, 1);
		m->inputs[f.input].setVoltage(v);
	}
	// X at octave 5 is note 62, so 2 / 12 V. The gate is at 10 V, and so is the velocity, since
	// keys play at 127.
	EXPECT_FLOAT_EQ(m->inputs[0].getVoltage(), 2.f / 12);
	EXPECT_FLOAT_EQ(m->inputs[1].getVoltage(), 10.f);
	EXPECT_FLOAT_EQ(m->inputs[2].getVoltage(), 10.f);
	EXPECT_NE(inputs.describe().find("octave 5, D4 held"), std::string::npos) << inputs.describe();
	inputs.key('X', rack::event::ACTION_RELEASE, 0);
	EXPECT_NE(inputs.describe().find("no note held"), std::string::npos) << inputs.describe();
}

// --voices makes the --keys jacks' cables polyphonic, a channel a voice, as
// MIDI-CV's polyphony setting does; the strip shows each voice.
TEST_F(Inputs, KeysPlayAPolyphonicCableWithVoices) {
	quorbel::live::InputOptions o;
	o.keys = "0,1";
	o.voices = 3;
	// With reset the lowest free voice is taken, so the two keys below land on voices 1 and 2
	// whatever was played before.
	o.polyMode = "reset";
	quorbel::live::LiveInputs inputs;
	std::string error;
	ASSERT_TRUE((inputs.resolve(o, names(), error) && inputs.plan(44100, error))) << error;
	EXPECT_EQ(inputs.patchedInputs(), (std::vector<quorbel::live::PatchedInput>{{0, 3}, {1, 3}}));
	inputs.key('Z', rack::event::ACTION_PRESS, 0);  // C4
	inputs.key('C', rack::event::ACTION_PRESS, 0);  // E4
	inputs.key('Z', rack::event::ACTION_RELEASE, 0);
	for (const quorbel::live::InputFeed& f : inputs.feeds()) {
		float v;
		f.signal->fill(0, &v, 1);
		// A feed carries one voice of one jack. Without the channel, all three voices would be
		// written over one another on the first.
		m->inputs[f.input].setVoltage(v, f.channel);
	}
	// Still the pitch of C4, which happens to be 0 V; only its gate falls when the key is let go.
	EXPECT_FLOAT_EQ(m->inputs[0].getVoltage(0), 0.f);
	EXPECT_FLOAT_EQ(m->inputs[0].getVoltage(1), 4.f / 12);
	EXPECT_FLOAT_EQ(m->inputs[1].getVoltage(0), 0.f) << "C4 let go";
	EXPECT_FLOAT_EQ(m->inputs[1].getVoltage(1), 10.f);
	EXPECT_FLOAT_EQ(m->inputs[1].getVoltage(2), 0.f);
	EXPECT_NE(inputs.describe().find("octave 5, voices - E4 - (reset)"), std::string::npos) << inputs.describe();

	struct Refusal {
		int voices;
		const char* mode;
		const char* keys;
		// Tells --keys given without jacks from --keys not given at all, which are refused for
		// different reasons.
		bool keysGiven;
		const char* says;
	} refusals[] = {{0, "rotate", "0,1", true, "--voices 0: MIDI-CV plays 1 to 16"},
		{17, "rotate", "0,1", true, "--voices 17"},
		{4, "mpe", "0,1", true, "--poly-mode mpe: expected rotate, reuse or reset"},
		{4, "rotate", "", false, "add --keys"},
		{4, "rotate", "", true, "--keys without jacks plays the module's MIDI input"}};
	for (const Refusal& r : refusals) {
		quorbel::live::InputOptions bad;
		bad.keys = r.keys;
		bad.keysGiven = r.keysGiven;
		bad.voices = r.voices;
		bad.polyMode = r.mode;
		quorbel::live::LiveInputs refused;
		// error is shared with the calls above, so a refusal has to write its own message for the
		// check below to find it.
		EXPECT_FALSE((refused.resolve(bad, names(), error) && refused.plan(44100, error))) << r.says;
		EXPECT_NE(error.find(r.says), std::string::npos) << error;
	}
}

// --in takes a jack's voices as run does.
TEST_F(Inputs, SignalsPlayVoicesOfAJack) {
	quorbel::live::InputOptions o;
	o.signals = {"gate.3=const:5", "voct=const:1"};
	quorbel::live::LiveInputs inputs;
	std::string error;
	ASSERT_TRUE((inputs.resolve(o, names(), error) && inputs.plan(44100, error))) << error;
	// Voices count from 1, and the highest one named sets the cable's width: gate.3 makes three
	// channels on jack 1. The jacks come in the order of the options, not of their numbers.
	EXPECT_EQ(inputs.patchedInputs(), (std::vector<quorbel::live::PatchedInput>{{1, 3}, {0, 1}}));
	// The same voice of the same jack, once by name and once by number; the clash shows only after
	// names are resolved.
	o.signals = {"gate.3=const:5", "1.3=const:1"};
	quorbel::live::LiveInputs twice;
	EXPECT_FALSE((twice.resolve(o, names(), error) && twice.plan(44100, error)));
	EXPECT_NE(error.find("voice 3 of CV input 1 is already played"), std::string::npos) << error;
}

// ---- the recorder ---------------------------------------------------------------

TEST(Recorder, WritesWhatWasPushedAndCountsWhatDidNotFit) {
	const std::string dir = qtest::makeTempDir("quorbel-record");
	const std::string path = dir + "/take.wav";
	quorbel::live::Recorder rec;
	std::string error;
	// A ring of 1024 frames (the least it keeps).
	ASSERT_TRUE(rec.open(path, 1000, 2, error, 0.001)) << error;
	// Stereo, interleaved: 300 frames take 600 floats. The right channel is the left one negated,
	// so swapped or shifted channels would show.
	std::vector<float> block(2 * 300);
	for (int i = 0; i < 300; i++) {
		block[2 * i] = (float)i / 300.f;
		block[2 * i + 1] = -(float)i / 300.f;
	}
	rec.push(block.data(), 300);
	rec.push(block.data(), 300);
	// Empties the ring after 600 frames, so the four pushes below start with all 1024 free.
	// Without it they would find room for only 424.
	ASSERT_TRUE(rec.drain(error)) << error;
	for (int i = 0; i < 4; i++)
		rec.push(block.data(), 300);  // 1200 frames into 1024
	// Nothing drained the last pushes, so closing must write what the ring still holds. The block
	// that doesn't fit whole is cut, not dropped: three blocks make 900 frames and 124 of the
	// fourth go in.
	ASSERT_TRUE(rec.close(error)) << error;
	EXPECT_EQ(rec.framesWritten(), 600u + 1024u);
	EXPECT_EQ(rec.framesLost(), 1200u - 1024u);

	// libsndfile wants the format field zero when a file is opened for reading.
	SF_INFO info = {};
	SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
	ASSERT_NE(f, nullptr);
	EXPECT_EQ(info.channels, 2);
	EXPECT_EQ(info.samplerate, 1000);
	std::vector<float> back((size_t)info.frames * 2);
	sf_readf_float(f, back.data(), info.frames);
	sf_close(f);
	ASSERT_EQ(info.frames, 1624);
	EXPECT_FLOAT_EQ(back[2 * 299], 299.f / 300.f);
	EXPECT_FLOAT_EQ(back[2 * 300 + 1], -0.f);
	// Frame 1000 is 400 frames past the first 600, so it is frame 100 of the second later block.
	EXPECT_FLOAT_EQ(back[2 * 1000 + 1], -100.f / 300.f) << "the later blocks in order, the ones that fit";
	qtest::removeTree(dir);

	quorbel::live::Recorder nowhere;
	EXPECT_FALSE(nowhere.open(dir + "/no/such/folder/take.wav", 44100, 2, error));
	EXPECT_NE(error.find("take.wav"), std::string::npos) << error;
}

// ---- the timer's pace -----------------------------------------------------------

// A wake-up late by less than the lead is no gap; one later than that is
// counted once and time starts again from there.
TEST(BlockClock, LateWakeUpsWithinTheLeadAreNoGap) {
	using ms = std::chrono::milliseconds;
	// A made-up start. No real clock is read, so the outcome doesn't depend on how busy the
	// machine is.
	const BlockClock::clock::time_point t0{};
	struct Case {
		const char* name;
		std::vector<int> wakeLateBy;  // ms after each block's start
		int underruns;
	};
	// Blocks of 10 ms with a lead of 30: waking 29 ms late still fits, 35 doesn't. After a gap the
	// count restarts from the late wake-up, so the on-time blocks that follow add nothing, and a
	// second gap counts anew.
	const Case cases[] = {
		{"OnTime", {0, 0, 0, 0, 0}, 0},
		{"LateByOneBlock", {0, 10, 10, 0, 0}, 0},
		{"LateByJustUnderTheLead", {29, 29, 29, 29}, 0},
		{"LateByMoreThanTheLead", {0, 35, 0, 0}, 1},
		{"TwiceLateWithCatchUpBetween", {0, 40, 0, 0, 40, 0}, 2},
	};
	for (const Case& c : cases) {
		// A new clock for each case, so no lateness carries over from the one before.
		BlockClock pace(ms(10), ms(30), t0);
		int underruns = 0;
		for (int late : c.wakeLateBy) {
			// The block renders when the timer wakes, at or after its start.
			underruns += pace.rendered(pace.nextStart() + ms(late)) ? 1 : 0;
		}
		EXPECT_EQ(underruns, c.underruns) << c.name;
	}
}

// Two blocks ahead of the one playing, and never less than 25 ms.
TEST(BlockClock, TheTimersLead) {
	using quorbel::live::AudioDriver;
	auto ms = [](std::chrono::steady_clock::duration d) {
		return std::chrono::duration<double, std::milli>(d).count();
	};
	// Three blocks in all, the playing one included: 3 * 1024 / 44.1 is about 69.7 ms. Three
	// blocks of 256 last about 17.4 ms, so the 25 ms minimum holds there.
	EXPECT_NEAR(ms(AudioDriver::timerLead(1024 / 44100.0)), 3 * 1024 / 44.1, 1e-3);
	EXPECT_NEAR(ms(AudioDriver::timerLead(256 / 44100.0)), 25.0, 1e-3);
	EXPECT_NEAR(ms(AudioDriver::timerLead(64 / 44100.0)), 25.0, 1e-3);
	EXPECT_NEAR(ms(AudioDriver::timerLead(4096 / 48000.0)), 3 * 4096 / 48.0, 1e-3);
}

// The timer keeps time while every processor is kept busy by other threads.
TEST(BlockClock, TimerKeepsUpUnderABusyLoop) {
	// Engine, audio and driver are declared in the order they depend on each other, so they are
	// destroyed with the driver first.
	rack::engine::Engine engine;
	engine.setSampleRate(44100);
	quorbel::live::AudioEngine audio(engine);
	quorbel::live::AudioDriver driver(audio);
	quorbel::live::AudioOptions options;
	// No sound system is opened, so the timer alone calls for the blocks.
	options.api = "none";
	std::vector<std::string> notes;
	std::string error;
	ASSERT_TRUE(driver.open(options, 44100, 0, notes, error)) << error;
	qtest::BusyMachine busy;
	ASSERT_TRUE(driver.start(error)) << error;
	std::this_thread::sleep_for(std::chrono::seconds(2));
	// The driver stops before the load does, so the whole measured run is under load.
	driver.stop();
	busy.stop();
	const quorbel::live::AudioEngine::Stats s = audio.stats();
	// Two seconds at 44.1 kHz in blocks of 256: about 344 blocks.
	EXPECT_GT(s.callbacks, 300u);
	// Two are allowed, since a fully loaded machine can still hold a thread back for longer than
	// the lead now and then.
	EXPECT_LE(s.underruns, 2u) << s.callbacks << " blocks";
}

} // namespace

// ---- the port as a device of the host's -----------------------------------------

// The port --midi opens, registered as Rack registers a sound system's
// driver: a module's MIDI input on it hears what the port receives, and
// saves it by the driver's id and the port's name, as Rack's patches do.
TEST(PortDriver, AModulesMidiInputHearsThePortAsAnyDevice) {
	quorbel::registerMidiDrivers();
	const std::string panel = "light bounds(0, 0, 20, 20), channel(\"note\")\n";
	// By Csound's default a note on MIDI channel 1 starts instr 1, which writes the number it was
	// played with to the light's channel. The light thus shows what reached the orchestra.
	const std::string orchestra = "sr = 44100\nksmps = 32\nnchnls = 1\n0dbfs = 1\n"
								  "instr 1\n  chnset notnum(), \"note\"\nendin\n";
	qtest::StagedPlugin staged("PortDriver", qtest::csd(panel, orchestra, ""));
	std::string error;
	ASSERT_TRUE(staged.load(&error)) << error;
	std::unique_ptr<QuorbelRackModule> module = staged.createModule();
	QuorbelRackModule* m = module.get();
	ASSERT_TRUE(m && m->usesMidi);

	quorbel::live::PortDevice* device = quorbel::live::registerPortDriver(2, "ALSA", "Keystation 49 MIDI 1");
	ASSERT_NE(device, nullptr);
	// Registering the same port again must return the same device and not add a second one, while
	// a different port is refused with null.
	EXPECT_EQ(quorbel::live::registerPortDriver(2, "ALSA", "Keystation 49 MIDI 1"), device);
	EXPECT_EQ(quorbel::live::registerPortDriver(3, "JACK", "other"), nullptr) << "one port a session";
	// The driver comes first, because a device number means something only within its driver.
	m->midiInput.setDriverId(2);
	m->midiInput.setDeviceId(0);
	ASSERT_EQ(m->midiInput.deviceId, 0);

	const uint8_t on[3] = {0x90, 67, 100};
	device->message(on, 3);
	rack::engine::Module::ProcessArgs args;
	args.sampleRate = 44100.f;
	args.sampleTime = 1.f / 44100.f;
	// Csound works in periods of ksmps samples, so three periods (96 samples) give the note time
	// to go in and the light's value time to come out.
	for (int i = 0; i < 3 * m->ksmps; i++) {
#if QUORBEL_HOST_RACK >= 2
		// Rack's ProcessArgs has this field from version 2 on; against version 1 the line would
		// not compile.
		args.frame = i;
#endif
		m->process(args);
	}
	EXPECT_EQ(m->csoundMidi.delivered, 1);
	// The light holds the channel's value as it is, neither scaled nor clipped to 0..1, so the
	// note number can be read back exactly.
	EXPECT_FLOAT_EQ(m->lights[0].getBrightness(), 67.f) << "the orchestra read the port's note";

	// toJson returns a reference the caller must release. The values looked up in it are borrowed,
	// so they are checked before the json_decref below.
	json_t* saved = m->midiInput.toJson();
	EXPECT_EQ(json_integer_value(json_object_get(saved, "driver")), 2);
	EXPECT_STREQ(json_string_value(json_object_get(saved, "deviceName")), "Keystation 49 MIDI 1");
	json_decref(saved);
}
