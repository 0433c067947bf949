// Commands that draw nothing load nothing of OpenGL: no OSMesa (and the LLVM
// it drags in), no libGL. The libraries a command mapped are read from
// /proc/self/maps as it exits, by a small library preloaded into it. And a
// command compiles the orchestra once, its check included: another library
// preloaded counts Csound's compiles.
#include "tool_fixture.hpp"

#include <sstream>

namespace {

using namespace qtest;

struct Mapped {
	const char* name;
	std::vector<std::string> args;  // "@" is the instrument; "#" the test folder
	bool drawsAPicture;
};

void PrintTo(const Mapped& c, std::ostream* os) {
	*os << c.name;
}

bool mapsOpenGl(const std::string& maps, std::string& which) {
	std::istringstream lines(maps);
	std::string line;
	while (std::getline(lines, line)) {
		const std::string file = fs::path(line).filename().string();
		if (file.rfind("libOSMesa", 0) == 0 || file.rfind("libGL.", 0) == 0 || file.rfind("libGLX", 0) == 0 ||
			file.rfind("libGLdispatch", 0) == 0) {
			which = line;
			return true;
		}
	}
	return false;
}

// The command line of the tool with a library preloaded that writes to the
// file `report` named by `variable`: "@" in args is the instrument, "#NAME"
// a file of the test folder.
std::string preloaded(const std::string& variable, const std::string& report, const char* library,
	const std::vector<std::string>& args, const std::string& file, const std::string& dir) {
	std::string command = variable + "='" + report + "' LD_PRELOAD='" + library + "' " +
		"ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0\" \"$QUORBEL\"";
	for (std::string a : args) {
		if (a == "@")
			a = file;
		else if (!a.empty() && a[0] == '#')
			a = dir + "/" + a.substr(1);
		command += " '" + a + "'";
	}
	return command;
}

class LeanCommands : public Tool, public ::testing::WithParamInterface<Mapped> {};

TEST_P(LeanCommands, MapOpenGlOnlyToDrawAPicture) {
	const Mapped& c = GetParam();
	const std::string file = instrument("Sine.csd", kSine);
	const std::string maps = dir + "/maps.txt";
	Result r = shell(preloaded("QUORBEL_MAPS_AT_EXIT", maps, QUORBEL_MAPS_LIBRARY, c.args, file, dir));
	ASSERT_EQ(r.exitCode, 0) << r.err;
	const std::string mapped = readFile(maps);
	ASSERT_NE(mapped.find("libc.so"), std::string::npos) << "the maps were not read at exit:\n" << mapped;
	std::string which;
	if (c.drawsAPicture)
		EXPECT_TRUE(mapsOpenGl(mapped, which)) << "a picture is drawn through OSMesa; the check would not see it";
	else
		EXPECT_FALSE(mapsOpenGl(mapped, which)) << which;
}

const Mapped kMapped[] = {
	{"Run", {"run", "@", "--seconds", "0.2", "--out", "#o.wav", "--lights", "#l.csv", "--save-patch", "#p.json"},
		false},
	{"RunPlayingThePanel", {"run", "@", "--seconds", "0.2", "--press", "40,40@0.1"}, false},
	{"Inspect", {"inspect", "@"}, false},
	{"InspectJson", {"inspect", "--json", "@"}, false},
	{"Pack", {"pack", "@", "--out", "#packs"}, false},
	{"Check", {"check", "@"}, false},
	{"CheckJson", {"check", "--json", "@"}, false},
	{"Panel", {"panel", "@", "--png", "#p.png"}, true},
	{"RunWithAPicture", {"run", "@", "--seconds", "0.1", "--panel", "#p.png"}, true},
};

INSTANTIATE_TEST_SUITE_P(Command, LeanCommands, ::testing::ValuesIn(kMapped),
	[](const ::testing::TestParamInfo<Mapped>& i) { return std::string(i.param.name); });

struct Compiles {
	const char* name;
	std::vector<std::string> args;  // "@" is the instrument; "#" the test folder
	bool namedAsItRuns;             // a control's channel is nowhere in the orchestra's text
	int compiles;
};

void PrintTo(const Compiles& c, std::ostream* os) {
	*os << c.name;
}

// The knob's channel made by sprintf as the note starts: only a compile
// without the module's own channels can tell the check that the orchestra
// uses it.
const std::string kNamedAsItRuns = qtest::csd("form size(120, 380)\n"
											  "rslider bounds(10, 10, 60, 60), channel(\"voice1\"), range(0, 1, 0.5)\n"
											  "cvoutput bounds(10, 300, 24, 24), channel(\"out\")\n",
	"sr = 44100\nksmps = 10\nnchnls = 1\n0dbfs = 1\n"
	"instr 1\nkv chnget sprintf(\"voice%d\", 1)\nchnset a(kv), \"out\"\nendin\n",
	"i 1 0 z");

class OneCompile : public Tool, public ::testing::WithParamInterface<Compiles> {};

TEST_P(OneCompile, ForTheCommandAndItsCheck) {
	const Compiles& c = GetParam();
	const std::string file = instrument("Sine.csd", c.namedAsItRuns ? kNamedAsItRuns : kSine);
	const std::string counted = dir + "/compiles.txt";
	const Result r = shell(preloaded("QUORBEL_COMPILES", counted, QUORBEL_COMPILE_COUNTER, c.args, file, dir));
	ASSERT_EQ(r.exitCode, 0) << r.err;
	std::istringstream lines(readFile(counted));
	std::vector<std::string> compiled;
	for (std::string l; std::getline(lines, l);)
		compiled.push_back(l);
	EXPECT_EQ((int)compiled.size(), c.compiles) << readFile(counted) << r.err;
	for (const std::string& f : compiled)
		EXPECT_EQ(fs::path(f).filename(), "Sine.csd") << "compiled something else than the instrument";
}

const Compiles kCompiles[] = {
	{"Run", {"run", "@", "--seconds", "0.2", "--out", "#o.wav", "--lights", "#l.csv"}, false, 1},
	// Fewer samples than the control periods the check reads (a panel
	// plays none unless told): the run's module plays no more than asked,
	// and the check makes its own.
	{"RunShorterThanTheCheck", {"run", "@", "--samples", "5", "--out", "#o.wav"}, false, 2},
	{"RunAsLongAsTheCheck", {"run", "@", "--samples", "21", "--out", "#o.wav"}, false, 1},
	{"RunWithoutCheck", {"run", "@", "--seconds", "0.2", "--no-check"}, false, 1},
	{"RunPlayingThePanel", {"run", "@", "--seconds", "0.2", "--press", "40,40@0.1"}, false, 1},
	{"Panel", {"panel", "@", "--png", "#p.png"}, false, 2},
	{"PanelAfterAWhile", {"panel", "@", "--png", "#p.png", "--after", "0.01"}, false, 1},
	{"Check", {"check", "@"}, false, 1},
	// Pack compiles twice more of its own, the instrument as the user named
	// it: to see which files Csound opens, and before it writes.
	{"Pack", {"pack", "@", "--out", "#packs"}, false, 3},
	// The other case where the check compiles the orchestra a second time.
	{"CheckOfAChannelNamedAsItRuns", {"check", "@"}, true, 2},
	{"RunOfAChannelNamedAsItRuns", {"run", "@", "--seconds", "0.1"}, true, 2},
};

INSTANTIATE_TEST_SUITE_P(Command, OneCompile, ::testing::ValuesIn(kCompiles),
	[](const ::testing::TestParamInfo<Compiles>& i) { return std::string(i.param.name); });

} // namespace
