// How the command behaves as a command: usage errors, help and version,
// where it stages instruments, what inspect reports, the names it accepts
// and writes, and where Csound's own messages go.
#include "tool_fixture.hpp"

#include <jansson.h>

#include <sstream>

namespace {

using namespace qtest;

struct Usage {
	const char* name;
	// An argument that is exactly `@` stands for the path of the sine instrument, which is known
	// only once the test folder exists.
	std::vector<std::string> args;
	const char* messagePart;
	const char* command;  // whose --help the hint names
};

void PrintTo(const Usage& c, std::ostream* os) {
	*os << c.name;
}

class UsageErrors : public Tool, public ::testing::WithParamInterface<Usage> {};

// A usage error is one line on the error stream: what was wrong, then `; see`, the command and
// `--help`. Standard output stays empty, so a script reading it does not take the complaint for a
// result.
TEST_P(UsageErrors, ExitTwoWithOneLineAndAHelpHint) {
	const Usage& c = GetParam();
	instrument("Sine.csd", kSine);
	std::vector<std::string> args;
	for (std::string a : c.args)
		args.push_back(a == "@" ? dir + "/Sine.csd" : a);
	Result r = run(args);
	EXPECT_EQ(r.exitCode, 2) << r.err;
	// Counting newlines holds the message to one line and also excludes a help text printed after
	// it.
	EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
	EXPECT_NE(r.err.find(c.messagePart), std::string::npos) << r.err;
	EXPECT_NE(r.err.find(std::string("; see ") + c.command + " --help\n"), std::string::npos) << r.err;
	EXPECT_TRUE(r.out.empty()) << r.out;
}

// Suggestions are offered for near misses, such as two swapped letters, and `--jsno=1` shows that
// the name is compared without its value. For `compose` the expected text ends in a semicolon
// right after `command`, so a suggestion in between would fail the row. `0x10` and `inf` are there
// because C's number parsing accepts both.
const Usage kUsages[] = {
	{"UnknownOption", {"run", "@", "--bogus"}, "--bogus is not an option of run", "quorbel run"},
	{"MistypedOption", {"run", "@", "--secnods", "1"}, "(did you mean --seconds?)", "quorbel run"},
	{"OptionWithItsValue", {"inspect", "@", "--jsno=1"}, "(did you mean --json?)", "quorbel inspect"},
	{"SecondsAndSamples", {"run", "@", "--seconds", "0.2", "--samples", "10"},
		"--seconds and --samples cannot be given together", "quorbel run"},
	{"NotANumber", {"run", "@", "--seconds", "soon"}, "--seconds soon: expected a number", "quorbel run"},
	{"MissingValue", {"run", "@", "--out"}, "--out needs a value", "quorbel run"},
	{"MissingRequired", {"panel", "@"}, "--png", "quorbel panel"},
	{"NoCommand", {"--bogus"}, "quorbel", "quorbel"},
	{"MistypedCommand", {"rnu", "@"}, "rnu is not a command (did you mean run?)", "quorbel"},
	{"SwappedLetters", {"inpsect", "@"}, "(did you mean inspect?)", "quorbel"},
	{"FarFromAnyCommand", {"compose", "@"}, "compose is not a command;", "quorbel"},
	{"ExtraArgument", {"inspect", "@", "again"}, "unexpected argument \"again\"", "quorbel inspect"},
	{"LiveUnknownOption", {"live", "@", "--bogus"}, "--bogus is not an option", "quorbel live"},
	{"LiveNotANumber", {"live", "@", "--zoom", "big"}, "--zoom big: expected a number", "quorbel live"},
	// An empty value would silently mean none, a hexadecimal one a number
	// nobody typed.
	{"EmptyOutput", {"run", "@", "--out", ""}, "--out \"\": an empty name names no file", "quorbel run"},
	{"EmptyPreset", {"run", "@", "--save-preset", ""}, "--save-preset \"\": an empty name", "quorbel run"},
	{"EmptyPicture", {"panel", "@", "--png", ""}, "--png \"\": an empty name", "quorbel panel"},
	{"EmptySeconds", {"run", "@", "--seconds", ""}, "--seconds \"\": expected a number", "quorbel run"},
	{"EmptySamples", {"run", "@", "--samples", ""}, "--samples \"\": expected a number", "quorbel run"},
	{"HexadecimalSeconds", {"run", "@", "--seconds", "0x10"}, "--seconds 0x10: expected a number, in decimal",
		"quorbel run"},
	{"InfiniteZoom", {"panel", "@", "--png", "p.png", "--zoom", "inf"}, "--zoom inf: expected a number",
		"quorbel panel"},
	{"LiveBlockBelowZero", {"live", "@", "--block", "-1"},
		"--block -1: expected a whole number of frames from 16 to 8192", "quorbel live"},
	{"LiveEmptyRecording", {"live", "@", "--record", ""}, "--record \"\": an empty name", "quorbel live"},
	{"TimeoutOfZero", {"check", "@", "--timeout", "0"}, "--timeout 0: expected a number of seconds above 0",
		"quorbel check"},
};

// Row names become the last part of the test names, so they must be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Command, UsageErrors, ::testing::ValuesIn(kUsages),
	[](const ::testing::TestParamInfo<Usage>& i) { return std::string(i.param.name); });

// The same help text is printed in both cases, but the status differs: 2 when the user gave
// nothing to do, 0 when help was asked for.
TEST_F(Tool, WithoutArgumentsPrintsHelpAndExitsTwo) {
	Result r = run({});
	EXPECT_EQ(r.exitCode, 2);
	for (const char* command : {"inspect", "run", "panel", "pack", "live"})
		EXPECT_NE(r.out.find(command), std::string::npos) << command << " missing from\n" << r.out;
	Result help = run({"--help"});
	EXPECT_EQ(help.exitCode, 0);
	EXPECT_EQ(help.out, r.out);
}

TEST_F(Tool, VersionIsPrintedAndSucceeds) {
	Result r = run({"--version"});
	EXPECT_EQ(r.exitCode, 0) << r.err;
	// `rfind` with position 0 can match only at the start, which makes this a test for the prefix.
	// Any 1.x release passes.
	EXPECT_EQ(r.out.rfind("quorbel 1.", 0), 0u) << r.out;
	EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1) << r.out;
}

// Two instruments of one stem, each giving its own level: run side by side,
// each must play its own.
std::string levelInstrument(int volts) {
	// The orchestra holds its output at the given number. Under `--volts` the WAV is expected to
	// carry that number unscaled, so a sample read back tells which instrument was played.
	return csd("cvoutput bounds(10, 300, 24, 24), channel(\"out\")\n",
		"sr = 44100\nksmps = 10\nnchnls = 1\n0dbfs = 1\ninstr 1\nchnset a(" + std::to_string(volts) +
			"), \"out\"\nendin\n",
		"i 1 0 z");
}

TEST_F(Tool, InstrumentsOfOneStemAreStagedApartAndRunSideBySide) {
	fs::create_directories(dir + "/a");
	fs::create_directories(dir + "/b");
	writeFile(dir + "/a/Syn.csd", levelInstrument(2));
	writeFile(dir + "/b/Syn.csd", levelInstrument(3));
	// Each run of a pair writes its own WAV; the same file twice as well.
	const std::string script =
		"for i in 1 2 3 4; do "
		"\"$QUORBEL\" run a/Syn.csd --quiet --seconds 0.3 --volts --out a$i.wav & "
		"\"$QUORBEL\" run b/Syn.csd --quiet --seconds 0.3 --volts --out b$i.wav & "
		"\"$QUORBEL\" run a/Syn.csd --quiet --seconds 0.3 --volts --out c$i.wav & "
		"wait; done";
	// A bare `wait` returns 0 whatever its jobs returned, so the script's status does not vouch
	// for the runs. A failed one shows in the loop below as a WAV that is missing or holds the
	// wrong level.
	Result r = shell(script);
	ASSERT_EQ(r.exitCode, 0) << r.err;
	for (int i = 1; i <= 4; i++) {
		// Four rounds of three runs give twelve files. Those named `c` come from the same source
		// as `a`, started alongside it, and so must hold 2 as well.
		for (const auto& [name, volts] : {std::pair<std::string, float>{"a", 2.f}, {"b", 3.f}, {"c", 2.f}}) {
			const std::string path = dir + "/" + name + std::to_string(i) + ".wav";
			Wav wav;
			ASSERT_TRUE(readWav(path, wav)) << path << "\n" << r.err;
			// The last frame is compared so that whatever happens while the instrument starts does
			// not count.
			EXPECT_FLOAT_EQ(wav.at(wav.frames() - 1, 0), volts) << path << " played the other instrument";
		}
	}
	const std::vector<fs::path> staged = stagedFolders("Syn");
	// Twelve runs leave two folders: staging goes by source, so repeated runs of one file share a
	// folder while the two files called `Syn.csd` stay apart.
	EXPECT_EQ(staged.size(), 2u);
	for (const fs::path& f : staged)
		EXPECT_TRUE(fs::exists(f / "Syn.csd"));

	// The module keeps the stem as its name.
	r = run({"inspect", "--json", dir + "/b/Syn.csd"});
	ASSERT_EQ(r.exitCode, 0) << r.err;
	EXPECT_NE(r.out.find("\"Syn\""), std::string::npos) << r.out;

	// A staging folder whose source is gone goes at the next staging.
	fs::remove(dir + "/b/Syn.csd");
	// Staging the surviving source is what triggers the clean-up. Its own folder must remain, and
	// comparing the contents below shows that the right one of the two was kept.
	ASSERT_EQ(run({"run", dir + "/a/Syn.csd", "--samples", "10"}).exitCode, 0);
	const std::vector<fs::path> left = stagedFolders("Syn");
	ASSERT_EQ(left.size(), 1u);
	EXPECT_EQ(readFile((left[0] / "Syn.csd").string()), levelInstrument(2));
}

TEST_F(Tool, InspectJsonNamesTheFigure0dbfs) {
	const std::string file = instrument("Sine.csd", kSine);
	Result r = run({"inspect", "--json", file});
	ASSERT_EQ(r.exitCode, 0) << r.err;
	json_error_t error;
	json_t* root = json_loads(r.out.c_str(), 0, &error);
	ASSERT_NE(root, nullptr) << error.text;
	// jansson returns 0 for the number of a missing key, so an absent `0dbfs` fails here too. Keys
	// are case-sensitive, hence the separate check that the other spelling is not present.
	EXPECT_DOUBLE_EQ(json_number_value(json_object_get(root, "0dbfs")), 1.0) << r.out;
	EXPECT_EQ(json_object_get(root, "0dBFS"), nullptr);
	json_decref(root);
}

TEST_F(Tool, InspectFailsWhereTheInstrumentOrTheFolderDoes) {
	const std::string broken = instrument("Broken.csd",
		csd("rslider channel(\"k\")\n", "sr = 44100\nksmps = 32\ninstr 1\nnot an opcode\nendin\n", "i 1 0 z"));
	// Both forms of the report are tried, since a caller reading JSON depends on the exit status
	// just as much as one reading text.
	for (const char* json : {"", "--json"}) {
		SCOPED_TRACE(json);
		std::vector<std::string> args = {"inspect", broken};
		if (*json)
			args.push_back(json);
		Result r = run(args);
		EXPECT_EQ(r.exitCode, 1) << "an orchestra that does not compile fails inspect as it fails run";
		// The two streams are joined because the message may appear on either, depending on the
		// form of the report.
		EXPECT_NE((r.out + r.err).find("Csound could not compile"), std::string::npos) << r.err;
	}
	fs::create_directories(dir + "/Empty");
	Result r = run({"inspect", dir + "/Empty"});
	// Status 2 marks input that is not a plug-in at all, in contrast to the 1 above for an
	// instrument that was found but does not compile. The raw complaint of the library loader must
	// not show through.
	EXPECT_EQ(r.exitCode, 2);
	EXPECT_NE(r.err.find(dir + "/Empty is not a plug-in folder: it has no plugin.so"), std::string::npos) << r.err;
	EXPECT_EQ(r.err.find("Failed to load library"), std::string::npos) << r.err;
}

// Two lights, one named with a comma, and a knob whose channel also names
// an input; the output sums what the knob and the input give.
const std::string kNamed = csd(
	"form size(150, 380)\n"
	"rslider bounds(10, 10, 80, 80), channel(\"level\"), range(0, 10, 1, 1, 0.001)\n"
	"checkbox bounds(10, 100, 80, 30), channel(\"boost\")\n"
	"light bounds(10, 140, 20, 20), channel(\"lamp, left\")\n"
	"light bounds(40, 140, 20, 20), channel(\"boost\")\n"
	"cvinput bounds(10, 200, 24, 24), channel(\"offset\")\n"
	"cvoutput bounds(10, 300, 24, 24), channel(\"out\")\n",
	"sr = 44100\nksmps = 10\nnchnls = 1\n0dbfs = 1\n"
	"instr 1\nk1 chnget \"level\"\nk2 chnget \"boost\"\na1 chnget \"offset\"\n"
	"chnset a(k1 + 100 * k2) + a1, \"out\"\nchnset k1, \"lamp, left\"\nendin\n",
	"i 1 0 z");

TEST_F(Tool, ChannelNamesStandForIdsAndHeadTheLights) {
	const std::string file = instrument("Named.csd", kNamed);
	const std::string byId = dir + "/id.wav", byName = dir + "/name.wav";
	// The point 50,115 lies inside the checkbox, which covers 10 to 90 across and 100 to 130 down,
	// so this press and the later one by name reach the same control.
	Result r = run({"run", file, "--samples", "2000", "--volts", "--param", "0=4@0.01", "--in", "0=const:0.5",
		"--press", "50,115@0.02", "--out", byId});
	ASSERT_EQ(r.exitCode, 0) << r.err;
	r = run({"run", file, "--samples", "2000", "--volts", "--param", "level=4@0.01", "--in", "offset=const:0.5",
		"--press", "boost@0.02", "--out", byName, "--lights", dir + "/lights.csv"});
	ASSERT_EQ(r.exitCode, 0) << r.err;
	Wav a, b;
	ASSERT_TRUE(readWav(byId, a));
	ASSERT_TRUE(readWav(byName, b));
	EXPECT_EQ(a.samples, b.samples) << "a channel name acts as the id it names";
	// Frame 300 comes before both events, which fall at 0.01 s and 0.02 s, or frames 441 and 882.
	// The sum is therefore 1 for the knob, 0 for the checkbox and 0.5 from the input. By frame
	// 1999 it is 4 + 100 * 1 + 0.5 = 104.5.
	EXPECT_FLOAT_EQ(b.at(300, 0), 1.5f) << "the knob's default and the input";
	EXPECT_FLOAT_EQ(b.at(1999, 0), 104.5f) << "the knob set, the checkbox pressed";

	std::istringstream csv(readFile(dir + "/lights.csv"));
	std::string header;
	std::getline(csv, header);
	// The name containing a comma has to be quoted, or a CSV reader would see four columns instead
	// of three. The lights appear in the order in which the instrument declares them.
	EXPECT_EQ(header, "time,\"lamp, left\",boost");

	// Names are looked up by kind: `level` exists, but as a knob, so `--in` must refuse it just as
	// it would an unknown name.
	struct Bad {
		std::vector<std::string> args;
		const char* messagePart;
	} bad[] = {
		{{"--param", "volume=1"}, "--param volume=1: no parameter has the channel \"volume\""},
		{{"--in", "level=const:1"}, "no CV input has the channel \"level\""},
		{{"--press", "nowhere@0.1"}, "no control has the channel \"nowhere\""},
	};
	for (const Bad& c : bad) {
		SCOPED_TRACE(c.messagePart);
		std::vector<std::string> args = {"run", file, "--samples", "10"};
		args.insert(args.end(), c.args.begin(), c.args.end());
		r = run(args);
		EXPECT_EQ(r.exitCode, 2);
		EXPECT_NE(r.err.find(c.messagePart), std::string::npos) << r.err;
	}
}

TEST_F(Tool, QuietKeepsCsoundSilentAndTheLogHoldsWhatItSaid) {
	const std::string file = instrument("Sine.csd", kSine);
	const char* csoundSays = "SECTION 1";
	Result loud = run({"run", file, "--samples", "100"});
	ASSERT_EQ(loud.exitCode, 0) << loud.err;
	// Guards the checks that follow. If Csound stopped printing this text, looking for its absence
	// would pass without proving anything.
	ASSERT_NE(loud.err.find(csoundSays), std::string::npos) << "the check below would not see Csound's messages";

	Result quiet = run({"run", file, "--samples", "100", "--quiet"});
	EXPECT_EQ(quiet.exitCode, 0);
	// On success `--quiet` silences the tool's own summary as well as Csound, on both streams.
	EXPECT_TRUE(quiet.err.empty()) << quiet.err;
	EXPECT_TRUE(quiet.out.empty()) << quiet.out;

	const std::string log = dir + "/csound.log";
	// Without `--quiet`, a log moves Csound's messages out of the error stream but leaves the
	// tool's summary there.
	Result logged = run({"run", file, "--samples", "100", "--log", log});
	EXPECT_EQ(logged.exitCode, 0);
	EXPECT_EQ(logged.err.find(csoundSays), std::string::npos) << logged.err;
	EXPECT_NE(logged.err.find("wrote " + log), std::string::npos) << "the summary names the log\n" << logged.err;
	EXPECT_NE(readFile(log).find(csoundSays), std::string::npos);

	// A failing instrument's messages, which say why, reach the log too.
	const std::string broken = instrument("Broken.csd",
		csd("cvoutput channel(\"out\")\n", "sr = 44100\nksmps = 10\ninstr 1\nnope\nendin\n", "i 1 0 z"));
	// The log path is used a second time, now together with `--quiet`. The word `nope` occurs only
	// in the broken instrument, so finding it proves that the messages come from this run and that
	// silence on the terminal does not empty the log.
	Result failed = run({"run", broken, "--samples", "100", "--quiet", "--log", log});
	EXPECT_EQ(failed.exitCode, 1);
	EXPECT_NE(readFile(log).find("nope"), std::string::npos) << readFile(log);
}

} // namespace
