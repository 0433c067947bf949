// Bad input as an attacker or a careless user gives it, one row each: the
// command, what it must say, how it must end, and afterwards every file of
// the folder as it was (the ones a row may change named), no file made but
// those the row names, and no temporary of any output left behind.
#include "tar_entry.hpp"
#include "tool_fixture.hpp"

#include <jansson.h>
#include <sndfile.h>
#include <zstd.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <map>
#include <set>

namespace {

using namespace qtest;

// A cvinput read, a knob, an image and an include: every kind of file an
// instrument makes the run read.
const std::string kIncluding = csd(
	"form size(120, 380)\n"
	"rslider bounds(10, 10, 60, 60), channel(\"freq\"), range(20, 2000, 441, 1, 1)\n"
	"image bounds(0, 100, 40, 40), file(\"pic.svg\")\n"
	"cvinput bounds(10, 250, 24, 24), channel(\"in\")\n"
	"cvoutput bounds(10, 300, 24, 24), channel(\"out\")\n",
	"sr = 44100\nksmps = 10\nnchnls = 1\n0dbfs = 1\n#include \"inc.orc\"\n", "i 1 0 z");
const char* const kIncluded =
	"instr 1\nkf chnget \"freq\"\nain chnget \"in\"\na1 poscil 5, kf\nchnset a1 + ain, \"out\"\nendin\n";

// An instrument whose header or first note never returns from Csound.
std::string hanging(const std::string& header, const std::string& body) {
	return csd("cvoutput bounds(10, 300, 24, 24), channel(\"out\")\n",
		"sr = 44100\nksmps = 32\n0dbfs = 1\n" + header + "\ninstr 1\n" + body + "\nchnset a(0), \"out\"\nendin\n",
		"i 1 0 z");
}

// A v1 patch of two modules, the instrument's second, as Rack saves one.
const char* const kPatch = R"({
  "version": "1.1.6",
  "modules": [
    {"id": 1, "plugin": "Core", "version": "1.1.6", "model": "AudioInterface", "params": [], "pos": [0, 0]},
    {"id": 7, "plugin": "Inc", "version": "1.0.0", "model": "Inc", "params": [{"id": 0, "value": 880.0}],
     "pos": [10, 0]}
  ],
  "cables": []
})";

// A Rack 2 archive whose first entry says it holds `size` bytes, and does:
// a few kilobytes that unpack to hundreds of megabytes.
void writeBomb(const std::string& path, const std::string& entry, size_t size) {
	ZSTD_CStream* z = ZSTD_createCStream();
	ZSTD_initCStream(z, 3);
	std::string out;
	std::string chunk(ZSTD_CStreamOutSize(), '\0');
	auto feed = [&](const std::string& data) {
		ZSTD_inBuffer in = {data.data(), data.size(), 0};
		while (in.pos < in.size) {
			ZSTD_outBuffer o = {&chunk[0], chunk.size(), 0};
			ZSTD_compressStream(z, &o, &in);
			out.append(chunk.data(), o.pos);
		}
	};
	feed(tarHeader(entry, size));
	const std::string block(1 << 20, ' ');
	for (size_t left = size; left > 0; left -= std::min(left, block.size()))
		feed(block.substr(0, std::min(left, block.size())));
	for (size_t remaining = 1; remaining != 0;) {
		ZSTD_outBuffer o = {&chunk[0], chunk.size(), 0};
		remaining = ZSTD_endStream(z, &o);
		out.append(chunk.data(), o.pos);
	}
	ZSTD_freeCStream(z);
	writeFile(path, out);
}

// What is made once for every row: a packed plug-in and the archives.
struct Template {
	std::string dir;
	Template() {
		dir = makeTempDir("quorbel-nothing-lost");
		setenv("XDG_CACHE_HOME", (dir + "/cache").c_str(), 1);
		writeFile(dir + "/Sine.csd", kSine);
		const ToolResult r = runTool(QUORBEL_TOOL, {"pack", dir + "/Sine.csd", "--out", dir, "--no-check"}, dir);
		EXPECT_EQ(r.exitCode, 0) << r.err;
		writeBomb(dir + "/bomb.vcv", "./patch.json", (size_t)300 << 20);
		writeBomb(dir + "/flood.vcv", "./modules/1/sample.raw", (size_t)300 << 20);
	}
	~Template() { removeTree(dir); }
};

const Template& sharedTemplate() {
	static Template t;
	return t;
}

struct BadInput {
	const char* name;
	const char* setup;     // shell, before the folder is looked at ("" for none)
	std::string command;   // shell, run in the folder; "$QUORBEL" is the tool
	const char* reported;  // what standard error (or output) must hold
	int exitCode;
	std::vector<std::string> mayChange;  // files the row may change or make
};

// Within 400 MB of address space, four times what the tool needs to run an
// instrument: a reader that held what it refuses would not fit. The
// address sanitizer reserves terabytes, so its builds run without.
std::string within400MB(const std::string& command) {
#if defined(__SANITIZE_ADDRESS__)
	return command;
#else
	return "ulimit -v 400000 && " + command;
#endif
}

void PrintTo(const BadInput& c, std::ostream* os) {
	*os << c.name;
}

struct Entry {
	char kind;  // f(ile), d(irectory), l(ink), o(ther)
	std::string content;
};

class NothingLost : public Tool, public ::testing::WithParamInterface<BadInput> {
protected:
	void SetUp() override {
		Tool::SetUp();
		const Template& t = sharedTemplate();
		setenv("XDG_CACHE_HOME", (dir + "/cache").c_str(), 1);
		fs::copy(t.dir + "/Sine", dir + "/Sine", fs::copy_options::recursive | fs::copy_options::copy_symlinks);
		fs::copy(t.dir + "/bomb.vcv", dir + "/bomb.vcv");
		fs::copy(t.dir + "/flood.vcv", dir + "/flood.vcv");
		fs::copy(std::string(QUORBEL_EXAMPLES) + "/Echo", dir + "/Echo", fs::copy_options::recursive);
		instrument("Inc.csd", kIncluding);
		instrument("inc.orc", kIncluded);
		instrument("pic.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"4\" height=\"4\"/>");
		instrument("song.vcv", kPatch);
		fs::create_symlink("song.vcv", dir + "/link.vcv");
		writeWav(dir + "/in.wav");
		// A Standard MIDI File of one empty track.
		instrument("song.mid", std::string("MThd\0\0\0\x06\0\0\0\x01\0\x60MTrk\0\0\0\x04\0\xff\x2f\0", 26));
		instrument("Ihang.csd", hanging("", "while 1 == 1 do\nod"));
		instrument("Zhang.csd", hanging("while 1 == 1 do\nod", ""));
		instrument("Khang.csd", hanging("", "k1 = 0\nwhile k1 < 1e30 do\nk1 += 1\nod"));
		instrument("Self.csd", hanging("", "schedule 1, 0, 1\nturnoff"));
		instrument("DevInc.csd", hanging("#include \"/dev/zero\"", ""));
		instrument("FifoInc.csd", hanging("#include \"fifo.orc\"", ""));
		instrument("DirInc.csd", hanging("#include \"Echo\"", ""));
		instrument("Img.csd",
			csd("image bounds(0, 0, 40, 40), file(\"/dev/zero\")\nimage bounds(0, 50, 40, 40), file(\"Echo\")\n"
				"cvoutput bounds(10, 300, 24, 24), channel(\"out\")\n",
				"sr = 44100\nksmps = 32\ninstr 1\nendin\n", "i 1 0 z"));
		instrument("Big.csd",
			csd("image bounds(0, 0, 40, 40), file(\"big.svg\")\ncvoutput bounds(10, 300, 24, 24), channel(\"out\")\n",
				"sr = 44100\nksmps = 32\ninstr 1\nendin\n", "i 1 0 z"));
		instrument("utf16.csd", std::string("\xff\xfe<\0Q\0", 6));
		fs::create_symlink("loop.csd", dir + "/loop.csd");
		fs::create_directories(dir + "/Sub");
		fs::create_directories(dir + "/Lib");
		instrument("Sub/Inner.csd", hanging("#include \"../Lib/inc.orc\"", ""));
		instrument("Lib/inc.orc", "gi1 = 1\n");
	}

	void writeWav(const std::string& path) {
		SF_INFO info = {};
		info.samplerate = 44100;
		info.channels = 1;
		info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
		SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
		ASSERT_NE(f, nullptr);
		std::vector<float> samples(4410, 0.25f);
		sf_writef_float(f, samples.data(), (sf_count_t)samples.size());
		sf_close(f);
	}

	// Every entry under the folder but the fixture's own, by its relative
	// path; a temporary anywhere shows as a name holding ".quorbel-".
	std::map<std::string, Entry> snapshot() {
		std::map<std::string, Entry> entries;
		for (auto it = fs::recursive_directory_iterator(dir); it != fs::recursive_directory_iterator(); ++it) {
			const std::string rel = it->path().lexically_relative(dir).string();
			const fs::file_status s = it->symlink_status();
			if (rel == "cache" || rel == "stderr.txt") {
				if (fs::is_directory(s))
					it.disable_recursion_pending();
				continue;
			}
			Entry e;
			if (fs::is_symlink(s)) {
				e.kind = 'l';
				e.content = fs::read_symlink(it->path()).string();
			}
			else if (fs::is_directory(s)) {
				e.kind = 'd';
			}
			else if (fs::is_regular_file(s)) {
				e.kind = 'f';
				e.content = readFile(it->path().string());
			}
			else {
				e.kind = 'o';
			}
			entries[rel] = e;
		}
		return entries;
	}
};

TEST_P(NothingLost, IsRefusedOrReportedAndLeavesEveryFileAsItWas) {
	const BadInput& c = GetParam();
	if (*c.setup)
		ASSERT_EQ(shell(c.setup).exitCode, 0) << c.setup;
	const std::map<std::string, Entry> before = snapshot();
	Result r = shell(std::string("exec 3>&1\n") + c.command);
	EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
	EXPECT_NE((r.err + r.out).find(c.reported), std::string::npos) << r.err << r.out;
	const std::map<std::string, Entry> after = snapshot();
	const std::set<std::string> mayChange(c.mayChange.begin(), c.mayChange.end());
	for (const auto& [path, entry] : before) {
		if (mayChange.count(path))
			continue;
		auto it = after.find(path);
		ASSERT_NE(it, after.end()) << path << " is gone";
		EXPECT_EQ(it->second.kind, entry.kind) << path;
		EXPECT_TRUE(it->second.content == entry.content) << path << " changed";
	}
	for (const auto& [path, entry] : after) {
		EXPECT_EQ(path.find(".quorbel-"), std::string::npos) << "a temporary is left: " << path;
		EXPECT_TRUE(before.count(path) || mayChange.count(path)) << path << " was made";
	}
}

const BadInput kBadInputs[] = {
	// An output over a file the run reads: refused, the file as it was.
	{"LogOverTheInstrumentOfASourceFolder", "", "\"$QUORBEL\" run Echo --samples 100 --log Echo/Echo.csd",
		"--log Echo/Echo.csd is the instrument", 2, {}},
	{"LogOverTheManifest", "", "\"$QUORBEL\" run Sine --samples 100 --log Sine/plugin.json",
		"is the plug-in's manifest", 2, {}},
	{"LogOverTheLibrary", "", "\"$QUORBEL\" run Sine --samples 100 --log Sine/plugin.so", "is the plug-in's library",
		2, {}},
	{"LightsOverTheManifest", "", "\"$QUORBEL\" run Sine --samples 100 --lights Sine/plugin.json",
		"is the plug-in's manifest", 2, {}},
	{"PanelOverTheJackArtwork", "", "\"$QUORBEL\" run Sine --samples 100 --panel Sine/res/Port.svg",
		"is a file of the plug-in's res/ folder", 2, {}},
	{"LogOverTheJackArtwork", "", "\"$QUORBEL\" run Sine --samples 100 --log Sine/res/Port.svg",
		"is a file of the plug-in's res/ folder", 2, {}},
	{"WavOverAnInclude", "", "\"$QUORBEL\" run Inc.csd --samples 100 --out inc.orc",
		"--out inc.orc is a file the instrument #includes", 2, {}},
	{"LogOverAnInclude", "", "\"$QUORBEL\" run Inc.csd --samples 100 --log inc.orc",
		"--log inc.orc is a file the instrument #includes", 2, {}},
	{"LightsOverAnImage", "", "\"$QUORBEL\" run Inc.csd --samples 100 --lights pic.svg",
		"--lights pic.svg is an image of the panel", 2, {}},
	{"PictureOverTheInstrument", "", "\"$QUORBEL\" panel Inc.csd --png Inc.csd", "--png Inc.csd is the instrument", 2,
		{}},
	{"WavOverAHardLinkToTheInstrument", "ln Inc.csd hard.csd", "\"$QUORBEL\" run Inc.csd --samples 10 --out hard.csd",
		"--out hard.csd is the instrument", 2, {}},
	{"WavOverThePatch", "", "\"$QUORBEL\" run Inc.csd --samples 100 --patch song.vcv --out song.vcv",
		"--out song.vcv is the patch --patch loads", 2, {}},
	{"SavePatchOverThePatch", "", "\"$QUORBEL\" run Inc.csd --samples 100 --patch song.vcv --save-patch song.vcv",
		"pass --overwrite to save the whole patch over it", 2, {}},
	{"SavePatchOverThePatchThroughALink", "",
		"\"$QUORBEL\" run Inc.csd --samples 100 --patch song.vcv --save-patch link.vcv",
		"pass --overwrite to save the whole patch over it", 2, {}},
	{"OverwriteOfAnotherFile", "",
		"\"$QUORBEL\" run Inc.csd --samples 10 --patch song.vcv --save-patch other.vcv --overwrite",
		"--overwrite saves a patch over the one --patch loads", 2, {}},
	{"WavOverAnInputFile", "", "\"$QUORBEL\" run Inc.csd --samples 100 --in in=wav:in.wav --out in.wav",
		"--out in.wav is an --in file", 2, {}},
	{"WavOverAMidiFile", "", "\"$QUORBEL\" run Inc.csd --samples 100 --midi song.mid --out song.mid",
		"--out song.mid is a --midi file", 2, {}},
	{"PresetOverThePreset", "\"$QUORBEL\" run Inc.csd --samples 10 --save-preset p.vcvm --quiet",
		"\"$QUORBEL\" run Inc.csd --samples 10 --preset p.vcvm --save-preset p.vcvm",
		"--save-preset p.vcvm is the preset --preset loads", 2, {}},
	{"PackOverAFolderHoldingAnInclude", "", "\"$QUORBEL\" pack Sub/Inner.csd --slug Lib --out . --force --no-check",
		"Lib holds a file the instrument #includes", 2, {}},
	{"OutputIntoTheKernel", "", "\"$QUORBEL\" run Inc.csd --samples 10 --out /proc/self/mem",
		"it is one of the kernel's files", 2, {}},
	{"OutputThatIsALinkLoop", "ln -s loopout loopout", "\"$QUORBEL\" run Inc.csd --samples 10 --out loopout",
		"too many levels of symbolic links", 2, {}},
	{"InstrumentThatIsALinkLoop", "", "\"$QUORBEL\" run loop.csd --samples 10", "too many levels of symbolic links",
		2, {}},
	{"ImagesThatAreADeviceAndAFolder", "", "\"$QUORBEL\" check Img.csd", "the image \"/dev/zero\" is a device", 0, {}},
	{"InstrumentInUtf16", "", "\"$QUORBEL\" run utf16.csd --samples 10", "the file is UTF-16; save it as UTF-8", 2,
		{}},
	// Orchestras that never return: stopped, saying what Csound was doing.
	{"InitLoopInANote", "", "\"$QUORBEL\" run Ihang.csd --seconds 1 --out o.wav --timeout 3",
		"while initialising instr 1", 2, {}},
	{"InitLoopInTheHeader", "", "\"$QUORBEL\" run Zhang.csd --seconds 1 --out o.wav --log run.log --timeout 3",
		"while initialising the orchestra's header", 2, {}},
	{"LoopInAControlPeriodKeepsTheLog", "", "\"$QUORBEL\" run Khang.csd --seconds 1 --log run.log --timeout 3",
		"kept the log run.log", 2, {"run.log"}},
	{"LoopInAControlPeriod", "", "\"$QUORBEL\" run Khang.csd --seconds 1 --out o.wav --lights l.csv --timeout 3",
		"removed the unfinished o.wav and l.csv", 2, {}},
	{"NoteThatStartsItselfAtOnce", "", "\"$QUORBEL\" run Self.csd --seconds 1 --out o.wav --timeout 3",
		"while performing instr 1", 2, {}},
	{"PanelOfALoopingOrchestra", "", "\"$QUORBEL\" panel Khang.csd --png p.png --after 1 --timeout 3",
		"Csound has not returned for 3 s while performing instr 1", 2, {}},
	{"InspectOfALoopingHeader", "", "\"$QUORBEL\" inspect Zhang.csd --timeout 3", "Csound has not returned", 2, {}},
	{"CheckOfAnInitLoop", "", "\"$QUORBEL\" check Ihang.csd --timeout 3",
		"Ihang.csd:12:1: error: instr 1 never finishes its init pass", 1, {}},
	{"CheckOfALoopInAControlPeriod", "", "\"$QUORBEL\" check Khang.csd --timeout 3 --json", "\"perf-hang\"", 1, {}},
	{"IncludeOfADevice", "", "\"$QUORBEL\" run DevInc.csd --samples 10 --out o.wav",
		"DevInc.csd:11: #include \"/dev/zero\" names a device", 2, {}},
	{"IncludeOfAFifo", "mkfifo fifo.orc", "\"$QUORBEL\" check FifoInc.csd", "#include \"fifo.orc\" names a FIFO", 2,
		{}},
	{"IncludeOfAFolder", "", "\"$QUORBEL\" inspect DirInc.csd", "#include \"Echo\" names a folder", 2, {}},
	// Inputs beyond the documented limits: refused before they are read.
	{"SvgBeyondTheLimit", "printf '<svg ' > big.svg && truncate -s 17M big.svg", within400MB("\"$QUORBEL\" check Big.csd"),
		"the image \"big.svg\" is 17 MB, more than the 16 MB an SVG document may be", 0, {}},
	{"SvgBeyondTheLimitDrawn", "printf '<svg ' > big.svg && truncate -s 17M big.svg",
		"\"$QUORBEL\" panel Big.csd --png p.png --no-check", "big.svg is 17 MB, more than the 16 MB an SVG document may "
		"be: it is not read", 0, {"p.png"}},
	{"PatchBeyondTheLimit", "printf '{' > big.json && truncate -s 65M big.json",
		within400MB("\"$QUORBEL\" run Inc.csd --samples 10 --patch big.json"),
		"big.json: it is 65 MB, more than the 64 MB such a file may be", 2, {}},
	{"ArchiveWhosePatchJsonIsHuge", "", within400MB("\"$QUORBEL\" run Inc.csd --samples 10 --patch bomb.vcv"),
		"its patch.json is 300 MB, more than the 64 MB", 2, {}},
	{"ArchiveThatUnpacksForEver", "", within400MB("\"$QUORBEL\" run Inc.csd --samples 10 --patch flood.vcv"),
		"it unpacks to more than 256 MB", 2, {}},
	// Options that would be lost or mean nothing.
	{"ParameterAfterTheEnd", "", "\"$QUORBEL\" run Inc.csd --seconds 1 --param freq=100@5",
		"--param freq=100@5: 5 s is after the end, at 1 s", 2, {}},
	{"PressOutsideThePanel", "", "\"$QUORBEL\" run Inc.csd --seconds 1 --press 500,20@0.5",
		"500,20 lies outside the panel, which is 120 x 380 pixels", 2, {}},
	{"LiveFramesBelowOne", "", "\"$QUORBEL\" live Inc.csd --frames -1", "--frames must be 1 or more", 2, {}},
	{"LiveRateOfZero", "", "\"$QUORBEL\" live Inc.csd --rate 0", "--rate must be between 1000 and 768000 Hz", 2, {}},
	// Standard output: Csound's messages are not there, and a reader that
	// goes away ends the run cleanly.
	{"CsoundSaysNothingOnStandardOutput", "",
		"\"$QUORBEL\" run Inc.csd --samples 100 --out o.wav > out.txt && test ! -s out.txt && echo fine",
		"fine", 0, {"o.wav", "out.txt"}},
	{"LightsIntoAPipeClosedEarly", "mkfifo pipe",
		"head -c 1000 pipe > /dev/null & \"$QUORBEL\" run Inc.csd --seconds 100 --lights pipe",
		"stopped by SIGPIPE", 141, {}},
	{"WavIntoAPipe", "mkfifo pipe", "cat pipe > /dev/null & \"$QUORBEL\" run Inc.csd --seconds 1 --out pipe",
		"a WAV file holds its length in its header, written last, which a pipe cannot take", 2, {}},
};

INSTANTIATE_TEST_SUITE_P(Tools, NothingLost, ::testing::ValuesIn(kBadInputs),
	[](const ::testing::TestParamInfo<BadInput>& i) { return std::string(i.param.name); });

// Waits in the folder until the outputs exist under their temporary names,
// then sends the signals in `kill`.
std::string whenWriting(const std::string& run, const std::string& kill) {
	return run + " & p=$!\n"
				 "for i in $(seq 400); do ls -a | grep -q '^\\.l\\.csv\\.quorbel-' && break; sleep 0.05; done\n"
				 "sleep 0.3\n" +
		kill + "\nwait $p";
}

struct Stop {
	const char* signal;
	int exitCode;
};

class Signals : public Tool, public ::testing::WithParamInterface<Stop> {};

// Every signal that would end the process: the run stops at its next block,
// the unfinished outputs go, the log stays, and the exit says which signal.
TEST_P(Signals, EndTheRunWithNothingHalfWrittenAndTheLogKept) {
	const Stop& c = GetParam();
	instrument("Sine.csd", kSine);
	writeFile(dir + "/o.wav", "an earlier take");
	Result r = shell(whenWriting(
		"\"$QUORBEL\" run Sine.csd --seconds 10000 --out o.wav --lights l.csv --log run.log", std::string("kill -") +
			c.signal + " $p"));
	EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
	EXPECT_NE(r.err.find(std::string("stopped by SIG") + c.signal +
				  "; removed the unfinished o.wav and l.csv (a file that was there before is as it was); kept the log "
				  "run.log"),
		std::string::npos)
		<< r.err;
	EXPECT_EQ(readFile(dir + "/o.wav"), "an earlier take");
	EXPECT_NE(readFile(dir + "/run.log").find("SECTION 1:"), std::string::npos) << "the log holds Csound's messages";
	EXPECT_EQ(filesInDir(), (std::vector<std::string>{"Sine.csd", "o.wav", "run.log"}));
}

const Stop kStops[] = {{"HUP", 129}, {"INT", 130}, {"QUIT", 131}, {"USR1", 138}, {"USR2", 140}, {"PIPE", 141},
	{"ALRM", 142}, {"TERM", 143}, {"XCPU", 152}};

INSTANTIATE_TEST_SUITE_P(Run, Signals, ::testing::ValuesIn(kStops),
	[](const ::testing::TestParamInfo<Stop>& i) { return std::string(i.param.signal); });

// Csound stuck in an init pass never reaches the run's next block: a
// second signal ends the process there and then, its temporaries removed.
TEST_F(Tool, SecondSignalEndsAtOnceWhateverCsoundIsDoing) {
	instrument("Hang.csd", hanging("", "while 1 == 1 do\nod"));
	Result r = shell("\"$QUORBEL\" run Hang.csd --seconds 1 --out o.wav --lights l.csv --timeout 1000 & p=$!\n"
					 "for i in $(seq 400); do ls -a | grep -q '^\\.l\\.csv\\.quorbel-' && break; sleep 0.05; done\n"
					 "sleep 1; kill -INT $p; sleep 0.5; kill -TERM $p; wait $p");
	EXPECT_EQ(r.exitCode, 143) << r.err;
	EXPECT_NE(r.err.find("stopped at once by a second signal, SIGTERM; removed the unfinished o.wav and l.csv"),
		std::string::npos)
		<< r.err;
	EXPECT_EQ(filesInDir(), (std::vector<std::string>{"Hang.csd"}));
}

// SIGKILL cannot be caught: the temporaries stay, named for the process,
// and the next output made in that folder removes them; a live process's
// are left alone.
TEST_F(Tool, TemporariesOfAKilledRunGoWithTheNextRun) {
	instrument("Sine.csd", kSine);
	Result r = shell(whenWriting(
		"\"$QUORBEL\" run Sine.csd --seconds 10000 --out o.wav --lights l.csv --quiet", "kill -KILL $p"));
	EXPECT_EQ(r.exitCode, 137);
	std::vector<std::string> left = filesInDir();
	ASSERT_EQ(left.size(), 3u) << "the instrument and two temporaries";
	writeFile(dir + "/.other.wav.quorbel-1-abcdef.wav", "pid 1 is alive: not ours to remove");
	r = run({"run", dir + "/Sine.csd", "--samples", "10", "--out", dir + "/fresh.wav", "--quiet"});
	ASSERT_EQ(r.exitCode, 0) << r.err;
	EXPECT_EQ(filesInDir(), (std::vector<std::string>{".other.wav.quorbel-1-abcdef.wav", "Sine.csd", "fresh.wav"}));
}

} // namespace
