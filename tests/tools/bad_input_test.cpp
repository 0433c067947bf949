// Input a user can get wrong without meaning to: each must end in a message
// naming what was wrong, exit status 2 and nothing half-written, and never
// cost the user a file or hang the tool.
#include "tool_fixture.hpp"

#include <jansson.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

namespace {

using namespace qtest;

// Writes a marker file when its first note starts, that is on the run's
// first control period: no marker means the run never began.
std::string markingInstrument(const std::string& marker, int outputs) {
	// The light gives the panel something besides its outputs, so the `--lights` and `--panel`
	// cases have something to write.
	std::string description = "light bounds(10, 80, 20, 20), channel(\"seen\")\n";
	// Every output gets a channel of its own, `o0`, `o1` and so on, but the orchestra drives just
	// `o0`. The rest are there to be counted: asking for 1025 puts the instrument one past the
	// 1024 channels that its test expects a WAV to allow.
	for (int i = 0; i < outputs; i++)
		description += "cvoutput bounds(10, 300, 24, 24), channel(\"o" + std::to_string(i) + "\")\n";
	// The marker path goes into a quoted Csound string as it is, so it must hold no quote or
	// backslash. The score's `z` holds the note open, so the instrument does not end before the
	// run does.
	return csd(description,
		"sr = 44100\nksmps = 10\nnchnls = 1\n0dbfs = 1\ninstr 1\nfprints \"" + marker +
			"\", \"ran\"\nchnset a(1), \"o0\"\nendin\n",
		"i 1 0 z");
}

// A plug-in folder made by quorbel pack, so that a test can put something
// odd where one of its files belongs.
class PackedTool : public Tool {
protected:
	// Packs into `packs` under the test folder and returns the folder that pack is expected to
	// make there. A failed pack is recorded with `EXPECT_EQ`, because `ASSERT_EQ` cannot be used
	// in a function that returns a value; the path comes back either way.
	std::string pack(const std::string& instrumentFile) {
		Result r = run({"pack", instrumentFile, "--out", dir + "/packs"});
		EXPECT_EQ(r.exitCode, 0) << r.err;
		// The plug-in folder is named after the file without its extension: `Sine.csd` ends up in
		// `packs/Sine`.
		return dir + "/packs/" + fs::path(instrumentFile).stem().string();
	}
};

// A staged copy named in Csound's messages is the file a user opens and
// edits; running it must neither delete it nor replace it.
TEST_F(Tool, StagedCopyRunsFromWhereItIsAndKeepsItsEdits) {
	const std::string file = instrument("Sine.csd", kSine);
	// This first run is what creates the staged copy; everything after it depends on there being
	// exactly one staging folder for the stem.
	ASSERT_EQ(run({"run", file, "--samples", "10"}).exitCode, 0);
	const std::vector<fs::path> staged = stagedFolders("Sine");
	ASSERT_EQ(staged.size(), 1u);
	const std::string copy = (staged[0] / "Sine.csd").string();
	// The edit only has to change the bytes, so that a copy staged afresh from the source would
	// differ from it in the comparisons below.
	const std::string edited = readFile(copy) + "; my edit\n";
	writeFile(copy, edited);

	Result r = run({"run", copy, "--samples", "10"});
	EXPECT_EQ(r.exitCode, 0) << r.err;
	// The run succeeds but must still say that the file is a staged copy, so the user knows which
	// file is being played.
	EXPECT_NE(r.err.find("staged copy"), std::string::npos) << r.err;
	EXPECT_EQ(readFile(copy), edited);

	// Staging the source again would overwrite the edit: refused instead.
	r = run({"run", file, "--samples", "10"});
	EXPECT_EQ(r.exitCode, 2);
	EXPECT_NE(r.err.find("was edited after it was staged"), std::string::npos) << r.err;
	// Checked again after the refusal: an exit status of 2 would be worth little if the copy had
	// been replaced before the tool noticed the edit.
	EXPECT_EQ(readFile(copy), edited);

	// A file in the staging area that is no staged instrument is not run.
	writeFile(staged[0] / "Other.csd", kSine);
	r = run({"run", (staged[0] / "Other.csd").string(), "--samples", "10"});
	EXPECT_EQ(r.exitCode, 2);
	EXPECT_NE(r.err.find("staging area"), std::string::npos) << r.err;
	// Refusing to run the file must not go along with tidying it away.
	EXPECT_TRUE(fs::exists(staged[0] / "Other.csd"));
}

struct FailingWrite {
	const char* name;
	const char* script;  // run in the test folder, which holds Sine/, a packed sine
	const char* file;    // the output that failed
};

// GoogleTest finds this by argument-dependent lookup and uses it to describe a failing case;
// without it the report would show the bytes of the struct. The other parameter types here have
// one for the same reason.
void PrintTo(const FailingWrite& c, std::ostream* os) {
	*os << c.name;
}

class WriteFailures : public PackedTool, public ::testing::WithParamInterface<FailingWrite> {};

// Each row's script must fail on its output and leave the folder listing as it was. In the row
// with two outputs the small patch would fit under the limit, yet it may not appear either: the
// outputs of a run arrive together or not at all.
TEST_P(WriteFailures, AreReportedAndLeaveNoFile) {
	const FailingWrite& c = GetParam();
	const std::string folder = pack(instrument("Sine.csd", kSine));
	// The scripts name the plug-in as plain `Sine`, relative to the test folder, so it is moved up
	// out of `packs` first. The listing is taken after the move and the removal, so that any
	// difference later comes from the script.
	fs::rename(folder, dir + "/Sine");
	fs::remove_all(dir + "/packs");
	const std::vector<std::string> before = filesInDir();
	Result r = shell(c.script);
	EXPECT_EQ(r.exitCode, 2) << r.err;
	EXPECT_NE(r.err.find(std::string("cannot write ") + c.file), std::string::npos) << r.err;
	// A success line for one output would mislead when the run as a whole has failed, so no
	// `wrote` may appear at all.
	EXPECT_EQ(r.err.find("wrote"), std::string::npos) << r.err;
	EXPECT_EQ(filesInDir(), before) << "neither the output nor a temporary of it is left";
}

// 8 KB of file size: the WAV of 2 s and the lights of 8820 periods are both
// larger.
const FailingWrite kFailingWrites[] = {
	{"LightsToAFullDevice", "\"$QUORBEL\" run Sine --seconds 0.1 --lights /dev/full", "/dev/full"},
	{"WavToAFullDevice", "\"$QUORBEL\" run Sine --seconds 0.1 --out /dev/full", "/dev/full"},
	{"WavPastTheFileSizeLimit", "ulimit -f 8 && \"$QUORBEL\" run Sine --quiet --seconds 2 --out big.wav", "big.wav"},
	{"LightsPastTheFileSizeLimit", "ulimit -f 8 && \"$QUORBEL\" run Sine --quiet --seconds 2 --lights big.csv",
		"big.csv"},
	{"OneOfTwoOutputsPastTheLimit",
		"ulimit -f 8 && \"$QUORBEL\" run Sine --quiet --seconds 2 --out big.wav --save-patch small.json", "big.wav"},
};

// The lambda turns each row's name into the end of the test's name, as in
// `Runs/WriteFailures.AreReportedAndLeaveNoFile/WavToAFullDevice`. GoogleTest requires these names
// to be unique and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(Runs, WriteFailures, ::testing::ValuesIn(kFailingWrites),
	[](const ::testing::TestParamInfo<FailingWrite>& i) { return std::string(i.param.name); });

// A run that fails or is stopped halfway leaves the files it would have
// replaced as they were.
TEST_F(Tool, FailedOrInterruptedRunLeavesEarlierFilesAsTheyWere) {
	const std::string file = instrument("Sine.csd", kSine);
	// Neither text is a real WAV or CSV; the tool has no need to read them, and plain words make
	// any replacement obvious.
	writeFile(dir + "/o.wav", "an earlier take");
	writeFile(dir + "/l.csv", "earlier lights");
	const std::vector<std::string> before = filesInDir();

	// Only the lights fail here, on a device that is always full. The WAV by itself could have
	// been finished, so this shows that it does not replace the earlier take when another output
	// of the same run fails.
	Result r = run({"run", file, "--seconds", "0.5", "--out", dir + "/o.wav", "--lights", "/dev/full"});
	EXPECT_EQ(r.exitCode, 2) << r.err;
	EXPECT_EQ(readFile(dir + "/o.wav"), "an earlier take");

	// Stopped once its outputs exist under their temporary names.
	for (const auto& [signal, status] : {std::make_pair("INT", 130), std::make_pair("TERM", 143)}) {
		// A shell reports a process ended by a signal as 128 plus its number, and the tool is held
		// to the same figures: SIGINT is 2, giving 130, and SIGTERM is 15, giving 143. The closing
		// `wait $p` hands that status on as the script's own.
		SCOPED_TRACE(signal);
		// The loop polls for the hidden temporary of `l.csv` up to 200 times, 0.05 s apart, so
		// about 10 s at most, then allows 0.3 s more before the signal. A run of 10000 s is meant
		// to be still going by then; a short one could finish and replace the files.
		r = shell(std::string("\"$QUORBEL\" run Sine.csd --quiet --seconds 10000 --out o.wav --lights l.csv & p=$!; "
							  "for i in $(seq 200); do ls -a | grep -q '^\\.l\\.csv\\.quorbel-' && break; sleep 0.05; "
							  "done; sleep 0.3; kill -") +
			signal + " $p; wait $p");
		EXPECT_EQ(r.exitCode, status) << r.err;
		EXPECT_NE(r.err.find(std::string("stopped by SIG") + signal + "; removed the unfinished o.wav and l.csv"),
			std::string::npos)
			<< r.err;
		EXPECT_EQ(readFile(dir + "/o.wav"), "an earlier take");
		EXPECT_EQ(readFile(dir + "/l.csv"), "earlier lights");
		// The listing includes no temporary once the tool has stopped, and both signals start from
		// the same state because the first leaves nothing behind.
		EXPECT_EQ(filesInDir(), before);
	}
}

struct RefusedBeforeTheRun {
	const char* name;
	std::vector<std::string> args;  // after "run INSTRUMENT"; "@" is the test folder
	const char* messagePart;
	int outputs;  // of the instrument
};

void PrintTo(const RefusedBeforeTheRun& c, std::ostream* os) {
	*os << c.name;
}

class OutputsCheckedFirst : public Tool, public ::testing::WithParamInterface<RefusedBeforeTheRun> {};

// Every row pairs a good instrument with outputs or settings that cannot work. The refusal must
// come before Csound starts, which the absent marker shows, and before any output is created,
// which the unchanged listing shows.
TEST_P(OutputsCheckedFirst, BeforeTheRunBeginsAndWithNothingLeft) {
	const RefusedBeforeTheRun& c = GetParam();
	const std::string marker = dir + "/marker";
	const std::string file = instrument("Mark.csd", markingInstrument(marker, c.outputs));
	// No row names this file; it stands by to show that a refused command leaves its neighbours'
	// contents alone.
	writeFile(dir + "/Sine.csd", kSine);
	std::vector<std::string> args = {"run", file};
	for (std::string a : c.args) {
		// Rows are built before the test folder exists, so they write `@` for it: `@o.wav` becomes
		// `o.wav` in that folder, and a bare `@` becomes the folder itself. Options such as
		// `--out` pass through unchanged.
		if (!a.empty() && a[0] == '@')
			a = dir + "/" + a.substr(1);
		args.push_back(a);
	}
	const std::vector<std::string> before = filesInDir();
	Result r = run(args);
	EXPECT_EQ(r.exitCode, 2) << r.err;
	EXPECT_NE(r.err.find(c.messagePart), std::string::npos) << r.err;
	EXPECT_FALSE(fs::exists(marker)) << "the run began before the outputs were checked";
	EXPECT_EQ(filesInDir(), before);
	EXPECT_EQ(readFile(dir + "/Sine.csd"), kSine);
}

// Most rows include a good `--out` beside the bad item, to catch a tool that creates one file
// before checking the next. `nodir` is never made, so `nodir/../x.wav` matches `x.wav` only if the
// paths are compared after normalising their spelling. Two outputs for 2,000,000,000 frames make
// 4,000,000,000 values, beyond 4 GB at two bytes or more each.
const RefusedBeforeTheRun kRefusedBeforeTheRun[] = {
	{"PanelInAMissingFolder", {"--out", "@o.wav", "--panel", "@nodir/p.png"}, "cannot write", 1},
	{"PatchInAMissingFolder", {"--out", "@o.wav", "--save-patch", "@nodir/p.json"}, "cannot write", 1},
	{"LightsInAMissingFolder", {"--lights", "@nodir/l.csv", "--out", "@o.wav"}, "cannot write", 1},
	{"PanelIntoAFolder", {"--out", "@o.wav", "--panel", "@"}, "it is a folder", 1},
	{"WavAndLightsOnOneFile", {"--out", "@x.wav", "--lights", "@x.wav"}, "--out and --lights both name", 1},
	{"OneFileSpelledTwoWays", {"--out", "@x.wav", "--save-patch", "@nodir/../x.wav"}, "both name", 1},
	{"OverTheInstrument", {"--lights", "@Mark.csd"}, "the instrument", 1},
	{"MoreChannelsThanAWav", {"--out", "@o.wav"}, "at most 1024 channels", 1025},
	{"LongerThanAWavHolds", {"--out", "@o.wav", "--samples", "2000000000"}, "4 GB", 2},
	{"ZoomThatDrawsNothing", {"--out", "@o.wav", "--panel", "@p.png", "--zoom", "0.0001"}, "--zoom 0.0001", 1},
};

INSTANTIATE_TEST_SUITE_P(Runs, OutputsCheckedFirst, ::testing::ValuesIn(kRefusedBeforeTheRun),
	[](const ::testing::TestParamInfo<RefusedBeforeTheRun>& i) { return std::string(i.param.name); });

struct OutOfRange {
	const char* name;
	std::vector<std::string> args;
	const char* messagePart;
};

void PrintTo(const OutOfRange& c, std::ostream* os) {
	*os << c.name;
}

class NumbersOutOfRange : public Tool, public ::testing::WithParamInterface<OutOfRange> {};

// Number parsing that clamps would turn these values into the largest allowed one and run with it.
// The message must instead quote the option at fault, and the WAV requested in each case must not
// exist afterwards.
TEST_P(NumbersOutOfRange, AreRefusedNotSaturated) {
	const OutOfRange& c = GetParam();
	const std::string file = instrument("Sine.csd", kSine);
	std::vector<std::string> args = {"run", file, "--out", dir + "/o.wav"};
	args.insert(args.end(), c.args.begin(), c.args.end());
	Result r = run(args);
	EXPECT_EQ(r.exitCode, 2) << r.err;
	EXPECT_NE(r.err.find(c.messagePart), std::string::npos) << r.err;
	EXPECT_FALSE(fs::exists(dir + "/o.wav"));
}

// The values sit just past different limits. A float ends near 3.4e38, so 1e39 and 1e300 fit a
// double but not a float. The seed has 20 digits and exceeds 18446744073709551615, the largest
// unsigned 64-bit number. Seconds come back as `1e+300`, formatted from the parsed number, while
// the sample counts are quoted as typed.
const OutOfRange kOutOfRange[] = {
	{"SecondsBeyondAnyRun", {"--seconds", "1e300"}, "--seconds 1e+300 is longer than a run can be"},
	{"SecondsNegative", {"--seconds", "-1"}, "--seconds"},
	{"SamplesBeyondALong", {"--samples", "99999999999999999999999"}, "--samples 99999999999999999999999"},
	{"SamplesNegative", {"--samples", "-5"}, "--samples -5"},
	{"SamplesFractional", {"--samples", "1.5"}, "--samples 1.5"},
	{"SeedBeyond64Bits", {"--seed", "99999999999999999999"}, "--seed 99999999999999999999"},
	{"ParameterBeyondAFloat", {"--param", "0=1e300"}, "--param 0=1e300"},
	{"ConstantBeyondAFloat", {"--in", "0=const:1e39"}, "const:1e39"},
	{"AmplitudeBeyondAFloat", {"--in", "0=sine:10:1e39"}, "sine:10:1e39"},
	{"RateBeyondAnyDevice", {"--rate", "1e300"}, "--rate"},
};

INSTANTIATE_TEST_SUITE_P(Runs, NumbersOutOfRange, ::testing::ValuesIn(kOutOfRange),
	[](const ::testing::TestParamInfo<OutOfRange>& i) { return std::string(i.param.name); });

// A FIFO where a file belongs: opening it for reading waits for a writer
// that never comes. `timeout` turns a hang into status 124.
struct Fifo {
	const char* name;
	const char* place;    // in the packed folder of the image instrument
	const char* command;  // "run" or "inspect"
	// Artwork and fonts are optional, so a FIFO in their place is passed over and the run ends
	// with 0. The instrument, the manifest and the library are essential, and there the expected
	// status is 2.
	int exitCode;
	const char* messagePart;
};

void PrintTo(const Fifo& c, std::ostream* os) {
	*os << c.name;
}

class Fifos : public PackedTool, public ::testing::WithParamInterface<Fifo> {};

const std::string kPictured = csd(
	"form size(120, 380)\n"
	"image bounds(0, 0, 40, 40), file(\"art.svg\")\n"
	"cvoutput bounds(10, 300, 24, 24), channel(\"out\")\n",
	"sr = 44100\nksmps = 10\nnchnls = 1\n0dbfs = 1\ninstr 1\nchnset a(1), \"out\"\nendin\n", "i 1 0 z");

TEST_P(Fifos, AreRefusedOrSkippedNeverWaitedOn) {
	const Fifo& c = GetParam();
	// The picture has to exist before packing, since pack puts it in the plug-in folder beside the
	// instrument. `instrument` serves here as a plain way to write a named file.
	instrument("art.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"4\" height=\"4\"/>");
	const std::string folder = pack(instrument("Pictured.csd", kPictured));
	const std::string place = folder + "/" + c.place;
	// `remove` returns false when nothing was there, so this also proves that pack really supplies
	// the file the row names. The place must be free in any case, because `mkfifo` fails on an
	// existing path.
	ASSERT_TRUE(fs::remove(place)) << place;
	ASSERT_EQ(mkfifo(place.c_str(), 0644), 0);
	std::vector<std::string> args = {"60", QUORBEL_TOOL, c.command, folder};
	// Asking for a panel picture makes the run draw the image, the port artwork and the font,
	// which are the files that three of the rows replace.
	if (std::string(c.command) == "run")
		args.insert(args.end(), {"--samples", "100", "--panel", dir + "/p.png"});
	Result r = runTool("timeout", args, dir);
	// Checked ahead of the expected status so that a hang is reported as one; otherwise `timeout`
	// passes on the tool's own status.
	ASSERT_NE(r.exitCode, 124) << "the tool waited on the FIFO at " << c.place;
	EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
	EXPECT_NE(r.err.find(c.messagePart), std::string::npos) << r.err;
}

const Fifo kFifos[] = {
	// Rack draws a missing document as nothing, and so does the tool.
	{"ImageDocument", "art.svg", "run", 0, "wrote"},
	{"PortArtwork", "res/Port.svg", "run", 0, "wrote"},
	{"PanelFont", "res/Vera-Bold.ttf", "run", 0, "wrote"},
	{"Instrument", "Pictured.csd", "run", 2, "is a FIFO"},
	{"InstrumentInspected", "Pictured.csd", "inspect", 2, "is a FIFO"},
	{"Manifest", "plugin.json", "run", 2, "FIFO"},
	{"Library", "plugin.so", "inspect", 2, "not a regular file"},
};

INSTANTIATE_TEST_SUITE_P(Runs, Fifos, ::testing::ValuesIn(kFifos),
	[](const ::testing::TestParamInfo<Fifo>& i) { return std::string(i.param.name); });

TEST_F(Tool, FifosGivenAsInputsAreRefused) {
	const std::string file = instrument("Sine.csd", kSine);
	// `--in` needs a CV input to feed, which this instrument declares. Its instrument body is
	// empty because the refusal is expected before any sound matters.
	const std::string through = instrument("In.csd",
		csd("cvinput channel(\"in\")\ncvoutput channel(\"out\")\n", "sr = 44100\nksmps = 10\ninstr 1\nendin\n",
			"i 1 0 z"));
	const std::string fifo = dir + "/pipe";
	ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
	const std::vector<std::vector<std::string>> cases = {
		{"run", through, "--in", "0=wav:" + fifo},
		{"run", file, "--patch", fifo},
	};
	for (std::vector<std::string> args : cases) {
		// Index 3 holds the argument with the FIFO in both cases. It is read before the insertion
		// below, which shifts it to index 5.
		SCOPED_TRACE(args[3]);
		args.insert(args.begin(), {"60", QUORBEL_TOOL});
		Result r = runTool("timeout", args, dir);
		ASSERT_NE(r.exitCode, 124);
		EXPECT_EQ(r.exitCode, 2) << r.err;
		EXPECT_NE(r.err.find("FIFO"), std::string::npos) << r.err;
	}
}

TEST_F(Tool, PatchValueBeyondAFloatKeepsTheParameterAndSavesALoadablePatch) {
	const std::string file = instrument("Sine.csd", kSine);
	writeFile(dir + "/huge.json",
		"{\"plugin\": \"Sine\", \"model\": \"Sine\", \"version\": \"1.0.0\", \"params\": "
		"[{\"id\": 0, \"value\": 1e300}]}");
	// 1e300 is a valid JSON number and fits a double, so the patch parses; the trouble only starts
	// when the value is narrowed to the float of a parameter.
	Result r = run({"run", file, "--samples", "100", "--patch", dir + "/huge.json", "--save-patch",
		dir + "/saved.json", "--out", dir + "/o.wav"});
	ASSERT_EQ(r.exitCode, 0) << r.err;
	const std::string note = "the value of parameter 0 is beyond what a float holds";
	ASSERT_NE(r.err.find(note), std::string::npos) << r.err;
	// The first and last positions are equal exactly when the note occurs once.
	EXPECT_EQ(r.err.find(note), r.err.rfind(note)) << "one message";

	json_error_t error;
	json_t* saved = json_load_file((dir + "/saved.json").c_str(), 0, &error);
	ASSERT_NE(saved, nullptr) << error.text;
	// These jansson getters return borrowed references and accept null, so a missing `params` or
	// an empty array ends as a null `value`, which the next check catches. Only the root is
	// released.
	json_t* value = json_object_get(json_array_get(json_object_get(saved, "params"), 0), "value");
	ASSERT_TRUE(json_is_number(value)) << "the parameter is saved with its value";
	EXPECT_DOUBLE_EQ(json_number_value(value), 441.0) << "the knob's default, which it kept";
	json_decref(saved);
	Wav wav;
	ASSERT_TRUE(readWav(dir + "/o.wav", wav));
	EXPECT_GT(peak(wav, 0, 0, wav.frames()), 0.1f);

	// JSON has no way to write infinity, so a value that had overflowed could not survive saving.
	// Loading the saved patch without the note closes the circle.
	r = run({"run", file, "--samples", "10", "--patch", dir + "/saved.json"});
	EXPECT_EQ(r.exitCode, 0) << r.err;
	EXPECT_EQ(r.err.find("beyond"), std::string::npos) << r.err;
}

TEST_F(Tool, InstrumentThatCannotBeReadIsNamedAsSuch) {
	fs::create_directories(dir + "/Folder.csd");
	const std::string packed = dir + "/packs/Sine";
	// Two plug-ins are packed from the same source so that each can be damaged differently: in one
	// the instrument is replaced by a folder of the same name, in the other it is deleted. The
	// rest of each plug-in stays as packed.
	ASSERT_EQ(run({"pack", instrument("Sine.csd", kSine), "--out", dir + "/packs"}).exitCode, 0);
	fs::remove(packed + "/Sine.csd");
	fs::create_directories(packed + "/Sine.csd");
	const std::string gone = dir + "/gone/Sine";
	ASSERT_EQ(run({"pack", dir + "/Sine.csd", "--out", dir + "/gone"}).exitCode, 0);
	fs::remove(gone + "/Sine.csd");
	struct Case {
		std::string target, messagePart;
	} cases[] = {
		{dir + "/Missing.csd", "no such file"},
		{dir + "/Folder.csd", "not a plug-in folder"},
		{packed, "the instrument " + packed + "/Sine.csd cannot be read: is a folder"},
		{gone, "the instrument " + gone + "/Sine.csd cannot be read: No such file"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.target);
		Result r = run({"run", c.target, "--out", dir + "/o.wav"});
		EXPECT_EQ(r.exitCode, 2);
		EXPECT_NE(r.err.find(c.messagePart), std::string::npos) << r.err;
		// A file that could not be read, if treated as empty text, would look like an instrument
		// without outputs. That message would send the user to the wrong problem.
		EXPECT_EQ(r.err.find("no CV outputs"), std::string::npos) << r.err;
		EXPECT_FALSE(fs::exists(dir + "/o.wav"));
	}
	// Root reads files whatever their permission bits say, so the locked file proves something
	// only for an ordinary user.
	if (geteuid() != 0) {
		const std::string locked = instrument("Locked.csd", kSine);
		fs::permissions(locked, fs::perms::none);
		Result r = run({"run", locked, "--out", dir + "/o.wav"});
		EXPECT_EQ(r.exitCode, 2);
		EXPECT_EQ(r.err.find("no CV outputs"), std::string::npos) << r.err;
		fs::permissions(locked, fs::perms::owner_all);
	}
}

// An editor's "Unicode" save: neither the module nor Csound reads it, so
// every command refuses it by the name the user gave, and pack makes no
// plug-in that would load and play nothing.
TEST_F(Tool, Utf16InstrumentIsRefusedByEveryCommand) {
	// Builds little-endian UTF-16 by hand: the byte order mark FF FE, then each ASCII byte
	// followed by a zero, so `A` becomes 41 00. The zero is appended as a character, since a
	// string literal holding just a zero would add nothing.
	std::string text = "\xFF\xFE";
	for (char c : kSine) {
		text += c;
		text += '\0';
	}
	const std::string file = instrument("Wide.csd", text);
	const std::vector<std::vector<std::string>> commands = {{"run", file, "--out", dir + "/o.wav"},
		{"inspect", file}, {"check", file}, {"panel", file, "--png", dir + "/o.png"},
		{"pack", file, "--out", dir + "/packs"}};
	for (const std::vector<std::string>& command : commands) {
		SCOPED_TRACE(command[0]);
		const Result r = run(command);
		EXPECT_EQ(r.exitCode, 2) << r.err;
		EXPECT_NE(r.err.find(file), std::string::npos) << r.err;
		EXPECT_NE(r.err.find("the file is UTF-16; save it as UTF-8"), std::string::npos) << r.err;
	}
	EXPECT_FALSE(fs::exists(dir + "/o.wav"));
	EXPECT_FALSE(fs::exists(dir + "/o.png"));
	EXPECT_FALSE(fs::exists(dir + "/packs/Wide"));
}

// The WAV input is read a block at a time: each sample must still arrive at
// its own frame across the blocks, from a file longer and shorter than the
// run, and from the channel asked for.
TEST_F(Tool, WaveInputArrivesSampleForSampleAcrossBlocks) {
	// With `ksmps` at 1 each control period is a single sample, so the input can be followed frame
	// by frame and the delay through the instrument is one frame.
	const std::string through = instrument("Through.csd",
		csd("cvinput channel(\"in\")\ncvoutput channel(\"out\")\n",
			"sr = 44100\nksmps = 1\nnchnls = 1\n0dbfs = 1\ninstr 1\na1 chnget \"in\"\nchnset a1, \"out\"\nendin\n",
			"i 1 0 z"));
	const std::string source = dir + "/ramp.wav";
	const long frames = 20000;
	SF_INFO info = {};
	info.samplerate = 44100;
	info.channels = 2;
	info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
	SNDFILE* f = sf_open(source.c_str(), SFM_WRITE, &info);
	ASSERT_NE(f, nullptr);
	std::vector<float> samples((size_t)frames * 2);
	// The left channel is a constant -0.5, which the ramp never reaches, so reading the wrong
	// channel shows at once. The right one climbs by about 0.0001 a frame, a hundred times the
	// tolerance below, so even a slip of one frame is seen. Its period of 9973 is odd, so a slip
	// by a block of, say, 4096 frames cannot hide in the repetition.
	for (long i = 0; i < frames; i++) {
		samples[(size_t)i * 2] = -0.5f;
		samples[(size_t)i * 2 + 1] = (float)(i % 9973) / 9973.f;
	}
	ASSERT_EQ(sf_writef_float(f, samples.data(), frames), frames);
	// Closing completes the WAV header, so it must come before the tool opens the file.
	sf_close(f);

	// With 20000 frames in the file, the first run stops inside it and the second goes 10000
	// frames beyond its end.
	for (long length : {9000L, 30000L}) {
		SCOPED_TRACE(length);
		const std::string out = dir + "/out.wav";
		// The trailing `:1` picks the second channel, counted from 0, which is the ramp.
		Result r = run({"run", through, "--samples", std::to_string(length), "--in", "0=wav:" + source + ":1",
			"--out", out});
		ASSERT_EQ(r.exitCode, 0) << r.err;
		Wav wav;
		ASSERT_TRUE(readWav(out, wav));
		ASSERT_EQ((long)wav.frames(), length);
		long wrong = 0;
		for (long i = 1; i < length; i++) {
			// Output frame `i` carries source frame `i - 1`, so the comparison starts at 1. In the
			// longer run, output frame 20000 still carries the last source frame, 19999, and from
			// 20001 on silence is expected.
			const float expected = i - 1 < frames ? samples[(size_t)(i - 1) * 2 + 1] : 0.f;
			// Through 10 V and back: a rounding, no more.
			wrong += std::fabs(wav.at((size_t)i, 0) - expected) > 1e-6f;
		}
		EXPECT_EQ(wrong, 0) << "frames whose input is not the file's sample one frame before";
	}
}

} // namespace
