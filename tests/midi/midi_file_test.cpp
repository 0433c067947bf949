// The Standard MIDI File reader: times through the tempo map, tracks
// merged, and every damaged or truncated file refused with its name.
#include "common/midi_file.hpp"
#include "common/midi_play.hpp"
#include "smf_writer.hpp"

#include <gtest/gtest.h>

using qtest::SmfTrack;
using qtest::smfFile;

namespace {

// Takes only the first e.size bytes of the event's array, so comparisons ignore whatever lies
// beyond a shorter message such as a program change.
std::vector<uint8_t> bytesOf(const quorbel::MidiFileEvent& e) {
	return std::vector<uint8_t>(e.bytes, e.bytes + e.size);
}

TEST(MidiFile, FormatZeroWithRunningStatusAtTheDefaultTempo) {
	SmfTrack t;
	// The second and third events carry no status byte: the reader must reuse 0x90 and hand back
	// whole three-byte messages. The velocity-0 note-on must stay 0x90, not be turned into a
	// note-off.
	t.event(0, {0x90, 60, 100}).event(480, {64, 90}).event(240, {60, 0}).event(0, {0xc1, 7}).event(0, {0x81, 64, 0});
	t.end(10);
	quorbel::MidiFileContents file;
	std::string error;
	ASSERT_TRUE(quorbel::parseMidiFile(smfFile(0, 480, {t}), "song.mid", file, error)) << error;
	EXPECT_EQ(file.format, 0);
	ASSERT_EQ(file.events.size(), 5u);
	// With no tempo event a beat lasts half a second, so 480 ticks a beat gives 960 ticks a
	// second: tick 480 is 0.5 s and tick 720 is 0.75 s.
	const double times[] = {0.0, 0.5, 0.75, 0.75, 0.75};
	const std::vector<std::vector<uint8_t>> bytes = {
		{0x90, 60, 100}, {0x90, 64, 90}, {0x90, 60, 0}, {0xc1, 7}, {0x81, 64, 0}};
	for (size_t i = 0; i < file.events.size(); i++) {
		EXPECT_DOUBLE_EQ(file.events[i].seconds, times[i]) << i;
		EXPECT_EQ(bytesOf(file.events[i]), bytes[i]) << i;
	}
	// The file lasts until its end-of-track event, ten ticks after the last message, not until the
	// message itself.
	EXPECT_NEAR(file.seconds, 0.75 + 10 / 960.0, 1e-12);
}

TEST(MidiFile, FormatOneMergesTracksThroughTheTempoMap) {
	SmfTrack tempo, a, b;
	// 120 beats per minute for two beats, then 60; the second change comes
	// from another track, as some writers put it.
	tempo.tempo(0, 500000).tempo(960, 1000000).end();
	a.event(480, {0x90, 57, 80}).event(960, {0x80, 57, 0}).end();
	// The tempo set here, at tick 1440, must also govern what follows in the other tracks. Tick
	// 960 is 1.0 s, tick 1440 one slow beat later is 2.0 s, and tick 1920 one beat of 0.25 s later
	// is 2.25 s.
	b.event(960, {0x91, 61, 70}).event(0, {0xb1, 1, 64}).event(480, {0x81, 61, 0}).tempo(0, 250000);
	b.event(480, {0x91, 62, 70}).end();
	quorbel::MidiFileContents file;
	std::string error;
	ASSERT_TRUE(quorbel::parseMidiFile(smfFile(1, 480, {tempo, a, b}), "song.mid", file, error)) << error;
	EXPECT_EQ(file.tracks, 3);
	// Tracks count from 0, and the tempo track takes number 0 though it yields no events. Events
	// at the same time keep track order, then their order within the track: at 2.0 s track 1 comes
	// before track 2.
	struct Expected {
		double seconds;
		int track;
		uint8_t status;
	} expected[] = {{0.5, 1, 0x90}, {1.0, 2, 0x91}, {1.0, 2, 0xb1}, {2.0, 1, 0x80}, {2.0, 2, 0x81}, {2.25, 2, 0x91}};
	ASSERT_EQ(file.events.size(), sizeof(expected) / sizeof(expected[0]));
	for (size_t i = 0; i < file.events.size(); i++) {
		SCOPED_TRACE(i);
		EXPECT_DOUBLE_EQ(file.events[i].seconds, expected[i].seconds);
		EXPECT_EQ(file.events[i].track, expected[i].track);
		EXPECT_EQ(file.events[i].bytes[0], expected[i].status);
	}
}

TEST(MidiFile, SmpteTimeAndChunksOfOtherKinds) {
	SmfTrack t;
	t.event(40, {0x90, 60, 100}).event(40, {0x80, 60, 0}).end();
	// 25 frames a second, 40 ticks a frame: a millisecond a tick.
	std::string bytes = smfFile(0, (uint16_t)((0x100 - 25) << 8 | 40), {t});
	// Offset 14 is just past the header chunk (8 bytes of name and length, 6 of data), so the
	// unknown chunk stands before the track and must be skipped by its length.
	bytes.insert(14, "XFIH" + qtest::bigEndian(3, 4) + "abc");
	quorbel::MidiFileContents file;
	std::string error;
	ASSERT_TRUE(quorbel::parseMidiFile(bytes, "smpte.mid", file, error)) << error;
	ASSERT_EQ(file.events.size(), 2u);
	EXPECT_DOUBLE_EQ(file.events[0].seconds, 0.04);
	EXPECT_DOUBLE_EQ(file.events[1].seconds, 0.08);
}

std::string validFile() {
	SmfTrack tempo, notes;
	tempo.tempo(0, 600000).end();
	// The delay of 0xffff ticks needs three bytes as a variable-length quantity, and the SysEx
	// carries its own length, so some cuts fall inside each of them.
	notes.event(0, {0x90, 60, 100}).event(0xffff, {0xf0, 0x02, 0x7e, 0xf7}).event(10, {0x80, 60, 64}).end();
	return smfFile(1, 96, {tempo, notes});
}

TEST(MidiFile, EveryTruncationIsRefusedWithTheFilesName) {
	const std::string whole = validFile();
	quorbel::MidiFileContents file;
	std::string error;
	// The whole file has to parse first, or the refusals below would prove nothing about the cuts.
	ASSERT_TRUE(quorbel::parseMidiFile(whole, "cut.mid", file, error)) << error;
	for (size_t n = 0; n < whole.size(); n++) {
		SCOPED_TRACE(n);
		// Cleared so that a message left from the previous length cannot pass for this one's.
		error.clear();
		EXPECT_FALSE(quorbel::parseMidiFile(whole.substr(0, n), "cut.mid", file, error));
		EXPECT_EQ(error.compare(0, 9, "cut.mid: "), 0) << error;
	}
}

TEST(MidiFile, DamageIsRefusedSayingWhatAndWhere) {
	SmfTrack dataAbove127, runningWithoutStatus, sysexPastEnd, badTempo, longQuantity, systemByte;
	dataAbove127.event(0, {0x90, 60, 200}).end();
	runningWithoutStatus.event(0, {60, 100}).end();
	// Declares 32 bytes of SysEx but supplies two.
	sysexPastEnd.event(0, {0xf0, 0x20, 1, 2});
	badTempo.event(0, {0xff, 0x51, 0x02, 1, 2}).end();
	// Four bytes with the high bit set and then a fifth: a quantity may take four at most. It is
	// appended raw, after a valid event.
	longQuantity.event(0, {0x90, 60, 100}).bytes += "\x81\x81\x81\x81\x01";
	systemByte.event(0, {0xf8}).end();
	struct Case {
		const char* what;
		std::string bytes;
		const char* says;
	} cases[] = {
		{"not a MIDI file", "RIFF....WAVEfmt ", "not a Standard MIDI File"},
		{"a data byte above 127", smfFile(0, 96, {dataAbove127}), "track 1, byte"},
		{"running status with no status", smfFile(0, 96, {runningWithoutStatus}), "data byte where an event"},
		{"a SysEx past the end", smfFile(0, 96, {sysexPastEnd}), "SysEx"},
		{"a tempo of two bytes", smfFile(0, 96, {badTempo}), "tempo event of 2 bytes"},
		{"a time of five bytes", smfFile(0, 96, {longQuantity}), "inside an event's time"},
		{"a real-time byte in a file", smfFile(0, 96, {systemByte}), "starts no event"},
		{"format 2", smfFile(2, 96, {SmfTrack().end()}), "format 2"},
		{"format 0 of two tracks", smfFile(0, 96, {SmfTrack().end(), SmfTrack().end()}), "format 0 file has one track"},
		{"no time division", smfFile(0, 0, {SmfTrack().end()}), "time division"},
		{"no track", smfFile(1, 96, {}), "declares no track"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		quorbel::MidiFileContents file;
		std::string error;
		EXPECT_FALSE(quorbel::parseMidiFile(c.bytes, "bad.mid", file, error));
		EXPECT_EQ(error.compare(0, 9, "bad.mid: "), 0) << error;
		EXPECT_NE(error.find(c.says), std::string::npos) << error;
	}
}

TEST(MidiNotes, NamesAndNumbers) {
	// Octaves start at 12 * (octave + 1), so Bb2 is 36 + 10 = 46. G#9 would be 128 and Cb-1 would
	// be -1, both outside 0 to 127.
	struct Case {
		const char* text;
		int note;  // -1: refused
	} cases[] = {{"C4", 60}, {"c4", 60}, {"A4", 69}, {"F#3", 54}, {"Bb2", 46}, {"C-1", 0}, {"G9", 127},
		{"0", 0}, {"127", 127}, {"128", -1}, {"G#9", -1}, {"H4", -1}, {"C", -1}, {"C4.5", -1}, {"", -1},
		{"-1", -1}, {"Cb-1", -1}};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.text);
		int note = -1;
		const bool read = quorbel::parseNoteName(c.text, note);
		EXPECT_EQ(read, c.note >= 0);
		if (c.note >= 0)
			EXPECT_EQ(note, c.note);
	}
}

TEST(MidiNotes, ANoteBecomesANoteOnAndOffAtTheSamplesOfItsTimes) {
	quorbel::MidiPlan plan;
	std::string error;
	// The figures after the @ are start and end in seconds, not start and length: 0.25:0.5 at
	// 48000 gives frames 12000 and 24000.
	ASSERT_TRUE(plan.addNote("E4:90@0.25:0.5", 48000, error)) << error;
	ASSERT_TRUE(plan.addNote("60:100@0.1:1", 48000, error)) << error;
	// The later note was added first, so the order checked below depends on this sort.
	plan.sort();
	ASSERT_EQ(plan.all().size(), 4u);
	EXPECT_EQ(plan.all()[0].frame, 4800);
	EXPECT_EQ(plan.all()[0].bytes[1], 60);
	EXPECT_EQ(plan.all()[1].frame, 12000);
	EXPECT_EQ(plan.all()[1].bytes[0], 0x90);
	EXPECT_EQ(plan.all()[1].bytes[2], 90);
	EXPECT_EQ(plan.all()[2].frame, 24000);
	EXPECT_EQ(plan.all()[2].bytes[0], 0x80);
	EXPECT_EQ(plan.all()[3].frame, 48000);
	// Refused here are a missing time, velocities outside 1 to 127, an end before the start, a
	// negative start, an unknown note name and an infinite end.
	for (const char* bad : {"C4:100", "C4:0@0:1", "C4:128@0:1", "C4:100@1:0.5", "C4:100@-1:1", "X4:100@0:1",
			 "C4:100@0:inf"}) {
		SCOPED_TRACE(bad);
		EXPECT_FALSE(plan.addNote(bad, 48000, error));
		EXPECT_NE(error.find(bad), std::string::npos) << error;
	}
}

} // namespace
