// quorbel run playing MIDI: a chord from a Standard MIDI File with
// Csound's own voices, single notes from the command line, and files that
// are refused before anything is written.
#include "../tools/tool_fixture.hpp"
#include "signal_figures.hpp"
#include "smf_writer.hpp"

using qtest::SmfTrack;
using qtest::smfFile;
using qtest::Result;
namespace fs = std::filesystem;

namespace {

// Channel 0 of the WAV, as the figures read a signal.
struct Channel0 {
	const qtest::Wav& wav;
	double operator()(size_t i) const { return wav.at(i, 0); }
};

double magnitudeAt(const qtest::Wav& wav, size_t from, size_t to, double hz) {
	return qtest::magnitudeAt(Channel0{wav}, from, to, wav.rate, hz);
}

double peakNear(const qtest::Wav& wav, size_t from, size_t to, double near) {
	return qtest::peakNear(Channel0{wav}, from, to, wav.rate, near);
}

double rms(const qtest::Wav& wav, size_t from, size_t to) {
	double sum = 0;
	for (size_t i = from; i < to; i++)
		sum += (double)wav.at(i, 0) * wav.at(i, 0);
	return std::sqrt(sum / (double)(to - from));
}

// Sine voices, one instance per note as Csound allocates them, each with a
// quarter-second release; a light counts the instances.
const std::string kVoices = qtest::csd(
	"light bounds(10, 80, 20, 20), channel(\"voices\")\n"
	"cvoutput bounds(10, 300, 24, 24), channel(\"out\")\n",
	"sr = 44100\nksmps = 32\nnchnls = 1\n0dbfs = 1\n"
	"chn_a \"mix\", 3\n"
	"instr 1\n  icps cpsmidi\n  iamp ampmidi 1\n  kenv linsegr 0, 0.005, 1, 0.25, 0\n"
	"  chnmix oscili(iamp, icps) * interp(kenv), \"mix\"\nendin\n"
	"instr 99\n  chnset chnget:a(\"mix\"), \"out\"\n  chnclear \"mix\"\n"
	"  kvoices active 1\n  chnset kvoices, \"voices\"\nendin\n",
	"i 99 0 z");

// A3, C#4 and E4 held together, from three tracks, through a tempo map
// that halves the tempo at one second: at 120 beats per minute they start
// at 0.05, 0.3 and 0.55 s, at 60 they end at 1.2, 1.5 and 1.8 s. The last
// ends as files often end notes, by a note-on of velocity 0.
std::string chordFile() {
	// With 480 ticks to the quarter, the first 960 ticks last 1 s, and after that 480 ticks last 1
	// s. A3 starts at tick 48, 0.05 s; its note-off comes 1008 ticks on, at tick 1056, which is 1
	// s plus 96/480 s, or 1.2 s. Deltas count from the previous event of the same track, so
	// changing one moves whatever follows it there.
	SmfTrack tempo, a, c, e;
	tempo.tempo(0, 500000).tempo(960, 1000000).end();
	a.event(48, {0x90, 57, 100}).event(1008, {0x80, 57, 0}).end();
	c.event(288, {0x90, 61, 100}).event(912, {0x80, 61, 0}).end();
	e.event(528, {0x90, 64, 100}).event(816, {0x90, 64, 0}).end();
	return smfFile(1, 480, {tempo, a, c, e});
}

class MidiRun : public qtest::Tool {};

TEST_F(MidiRun, AChordFromAFilePlaysWithCsoundsOwnVoices) {
	const std::string voices = instrument("Voices.csd", kVoices);
	qtest::writeFile(dir + "/chord.mid", chordFile());
	Result r = run({"run", voices, "--midi", dir + "/chord.mid", "--seconds", "2.3", "--volts", "--out",
		dir + "/chord.wav", "--lights", dir + "/voices.csv", "--no-check"});
	ASSERT_EQ(r.exitCode, 0) << r.err;
	qtest::Wav wav;
	ASSERT_TRUE(qtest::readWav(dir + "/chord.wav", wav));
	const auto at = [&](double seconds) { return (size_t)(seconds * wav.rate); };

	// Three instances at once, each at its own pitch.
	const std::string lights = qtest::readFile(dir + "/voices.csv");
	// A row ending in 3 shows all three voices active together. A 4 must not appear, as it could
	// if the velocity-0 note-on that ends E4 started a voice of its own.
	EXPECT_NE(lights.find(",3\n"), std::string::npos);
	EXPECT_EQ(lights.find(",4\n"), std::string::npos);
	const double expected[] = {220.0, 277.1826, 329.6276};
	for (double hz : expected) {
		SCOPED_TRACE(hz);
		// The window lies between the last note-on at 0.55 s and the first note-off at 1.2 s, so
		// all three voices are held throughout.
		const double measured = peakNear(wav, at(0.6), at(1.15), hz);
		EXPECT_NEAR(measured / hz, 1.0, 0.005) << measured;
		RecordProperty("pitch_" + std::to_string((int)hz), std::to_string(measured));
	}
	// Each release follows its note-off: full just before, still sounding
	// just after, gone once a quarter second has passed.
	const double offs[] = {1.2, 1.5, 1.8};
	for (int k = 0; k < 3; k++) {
		SCOPED_TRACE(offs[k]);
		const double hz = expected[k];
		const double held = magnitudeAt(wav, at(offs[k] - 0.08), at(offs[k] - 0.01), hz);
		// The three windows are each 0.07 s long, so their magnitudes compare directly. For the
		// note ending at 1.2 s, the linear release falls from about 0.96 to 0.68 of full level
		// between 1.21 and 1.28 s, inside the limits of 0.3 and 0.95. It is over at 1.45 s, before
		// the last window opens at 1.5 s.
		const double releasing = magnitudeAt(wav, at(offs[k] + 0.01), at(offs[k] + 0.08), hz);
		const double after = magnitudeAt(wav, at(offs[k] + 0.3), at(offs[k] + 0.37), hz);
		EXPECT_GT(held, 0.1);
		EXPECT_GT(releasing, 0.3 * held);
		EXPECT_LT(releasing, 0.95 * held);
		EXPECT_LT(after, 0.02 * held);
	}
	// The last release ends at about 2.05 s, 0.25 s after the note-off at 1.8 s, so this stretch
	// must be silent.
	EXPECT_LT(rms(wav, at(2.15), at(2.3)), 1e-6);
}

TEST_F(MidiRun, TheKeysExamplePlaysTheChord) {
	qtest::writeFile(dir + "/chord.mid", chordFile());
	Result r = run({"run", QUORBEL_EXAMPLES_BUILT "/Keys", "--midi", dir + "/chord.mid", "--seconds", "2.5",
		"--volts", "--out", dir + "/keys.wav", "--lights", dir + "/keys.csv", "--no-check"});
	ASSERT_EQ(r.exitCode, 0) << r.err;
	qtest::Wav wav;
	ASSERT_TRUE(qtest::readWav(dir + "/keys.wav", wav));
	const float held = qtest::peak(wav, 0, (size_t)(0.6 * wav.rate), (size_t)(1.1 * wav.rate));
	EXPECT_GT(held, 1.0f);
	EXPECT_LT(held, 10.0f);
	// Silent before the first note and once the last release has passed.
	EXPECT_EQ(qtest::peak(wav, 0, 0, (size_t)(0.05 * wav.rate)), 0.f);
	EXPECT_LT(qtest::peak(wav, 0, (size_t)(2.4 * wav.rate), wav.frames()), 0.01f);
	EXPECT_NE(qtest::readFile(dir + "/keys.csv").find(",1\n"), std::string::npos);
}

TEST_F(MidiRun, NotesFromTheCommandLine) {
	const std::string voices = instrument("Voices.csd", kVoices);
	Result r = run({"run", voices, "--midi-note", "A4:127@0.1:0.4", "--midi-note", "57:127@0.2:0.4", "--seconds",
		"0.8", "--volts", "--out", dir + "/notes.wav", "--no-check"});
	ASSERT_EQ(r.exitCode, 0) << r.err;
	qtest::Wav wav;
	ASSERT_TRUE(qtest::readWav(dir + "/notes.wav", wav));
	// At 44100 samples a second this reads from 100 samples after the first note's start at 0.1 s
	// up to 0.2 s, where the second note starts, so A4 sounds alone.
	EXPECT_NEAR(qtest::frequency(wav, 0, 4410 + 100, 8820), 440.0, 440.0 * 0.005);
	// Both notes sound in this window, about 0.204 to 0.385 s, so the lower one is looked for
	// around its own pitch. Note 57 is 220 Hz, and 1.1 Hz is again 0.5 percent.
	EXPECT_NEAR(peakNear(wav, 9000, 17000, 220.0), 220.0, 1.1);
	EXPECT_LT(rms(wav, 0, 4410), 1e-9);
}

TEST_F(MidiRun, ADamagedOrTruncatedFileIsRefusedAndNothingIsWritten) {
	const std::string voices = instrument("Voices.csd", kVoices);
	const std::string whole = chordFile();
	struct Case {
		// The cut takes the 4-byte end-of-track event and 3 bytes of the last note, while the
		// track's length field still counts them. The damage hits the second byte of the delta
		// time 960, written 0x87 0x40: 0x99 has its top bit set, so the number runs on into the
		// next event and 0x03 lands where a status byte belongs.
		const char* name;
		std::string bytes;
	} cases[] = {{"truncated.mid", whole.substr(0, whole.size() - 7)},
		{"damaged.mid", whole.substr(0, 30) + std::string(1, '\x99') + whole.substr(31)},
		{"empty.mid", ""}, {"song.wav.mid", "RIFF\x24\0\0\0WAVEfmt "}};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		const std::string path = dir + "/" + c.name;
		qtest::writeFile(path, c.bytes);
		Result r = run({"run", voices, "--midi", path, "--out", dir + "/out.wav", "--lights", dir + "/out.csv"});
		EXPECT_EQ(r.exitCode, 2);
		EXPECT_NE(r.err.find("--midi " + path + ": "), std::string::npos) << r.err;
		EXPECT_FALSE(fs::exists(dir + "/out.wav"));
		EXPECT_FALSE(fs::exists(dir + "/out.csv"));
		// Removing the input lets the last check compare the whole folder: only the instrument may
		// remain, so a partial or temporary output would show.
		fs::remove(path);
	}
	EXPECT_EQ(filesInDir(), std::vector<std::string>{"Voices.csd"});
}

TEST_F(MidiRun, MidiIntoAnInstrumentWithoutMidiOrOntoItselfIsRefused) {
	const std::string sine = instrument("Sine.csd", qtest::kSine);
	const std::string voices = instrument("Voices.csd", kVoices);
	Result r = run({"run", sine, "--midi-note", "C4:100@0:1", "--out", dir + "/x.wav"});
	EXPECT_EQ(r.exitCode, 2);
	EXPECT_NE(r.err.find("does not use MIDI"), std::string::npos) << r.err;
	qtest::writeFile(dir + "/chord.mid", chordFile());
	// Input and output are the same path, so the refusal must come before the output is opened.
	// The file is then compared with a fresh chordFile(), which gives the same bytes on each call.
	r = run({"run", voices, "--midi", dir + "/chord.mid", "--out", dir + "/chord.mid"});
	EXPECT_EQ(r.exitCode, 2);
	EXPECT_NE(r.err.find("is a --midi file, which this command reads"), std::string::npos) << r.err;
	EXPECT_EQ(qtest::readFile(dir + "/chord.mid"), chordFile());
	EXPECT_FALSE(fs::exists(dir + "/x.wav"));
}

} // namespace

namespace {

std::string checked(const std::string& options, const std::string& orchestra) {
	return "<Quorbel>\ncvoutput bounds(0, 0, 24, 24), channel(\"out\")\n</Quorbel>\n<CsoundSynthesizer>\n"
		   "<CsOptions>\n" +
		options + "\n</CsOptions>\n<CsInstruments>\nsr = 44100\nksmps = 32\n0dbfs = 1\n" + orchestra +
		"</CsInstruments>\n<CsScore>\nf 0 z\n</CsScore>\n</CsoundSynthesizer>\n";
}

TEST_F(MidiRun, TheCheckSaysWhereMidiGoesNowhere) {
	// Csound sends MIDI channel n to instr n unless massign says otherwise, so none of the 16
	// channels reaches instr 20. massign 0 moves all channels at once, which leaves instr 1
	// unreached in the second case. A target held in a variable such as gi is known only when the
	// orchestra runs, so no warning is expected there.
	struct Case {
		const char* what;
		std::string file;
		std::vector<std::string> says;  // "LINE:COLUMN: SEVERITY: ... [CODE]" pieces
		std::vector<std::string> saysNot;
	} cases[] = {
		{"an instrument no channel reaches", checked("", "instr 1\n  i1 notnum\nendin\ninstr 20\n  i2 veloc\nendin\n"),
			{":16:6: warning: veloc in instr 20", "[midi-unreached]"}, {"instr 1 reads"}},
		{"every channel sent elsewhere", checked("", "massign 0, 2\ninstr 1\n  i1 notnum\nendin\ninstr 2\nendin\n"),
			{"notnum in instr 1", "[midi-unreached]"}, {"massign-no-instrument"}},
		{"a named instrument by massign",
			checked("", "massign 0, \"Voice\"\ninstr 1\nendin\ninstr Voice\n  i1 cpsmidi\nendin\n"), {},
			{"midi-unreached", "massign-no-instrument"}},
		{"massign to nothing", checked("", "massign 3, 9\ninstr 1\n  i1 notnum\nendin\n"),
			{":12:1: warning: massign sends MIDI channel 3 to instr 9", "[massign-no-instrument]"},
			{"midi-unreached"}},
		{"routing computed at run time", checked("", "gi = 20\nmassign 1, gi\ninstr 1\nendin\ninstr 20\n  i1 veloc\nendin\n"),
			{}, {"midi-unreached"}},
		{"-M in the options", checked("-d -M0", "instr 1\n  i1 notnum\nendin\n"),
			{":6:1: note: -M0 in <CsOptions> is replaced by the module's MIDI input", "[midi-option-replaced]"}, {}},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		const std::string path = instrument("Routed.csd", c.file);
		Result r = run({"check", path});
		const std::string said = r.out + r.err;
		for (const std::string& s : c.says)
			EXPECT_NE(said.find(s), std::string::npos) << said;
		for (const std::string& s : c.saysNot)
			EXPECT_EQ(said.find(s), std::string::npos) << said;
	}
}

TEST_F(MidiRun, InspectSaysWhetherTheInstrumentUsesMidi) {
	Result r = run({"inspect", "--json", QUORBEL_EXAMPLES_BUILT "/Keys"});
	ASSERT_EQ(r.exitCode, 0) << r.err;
	// This is a plain text match, so the single space after the colon in the JSON counts.
	EXPECT_NE(r.out.find("\"midi\": true"), std::string::npos) << r.out;
	r = run({"inspect", "--json", QUORBEL_EXAMPLES_BUILT "/Voice"});
	ASSERT_EQ(r.exitCode, 0) << r.err;
	EXPECT_NE(r.out.find("\"midi\": false"), std::string::npos) << r.out;
}

} // namespace
