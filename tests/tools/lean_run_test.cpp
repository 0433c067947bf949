// Commands that draw nothing load nothing of OpenGL: no OSMesa (and the LLVM
// it drags in), no libGL. The libraries a command mapped are read from
// /proc/self/maps as it exits, by a small library preloaded into it.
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

class LeanCommands : public Tool, public ::testing::WithParamInterface<Mapped> {};

TEST_P(LeanCommands, MapOpenGlOnlyToDrawAPicture) {
	const Mapped& c = GetParam();
	const std::string file = instrument("Sine.csd", kSine);
	const std::string maps = dir + "/maps.txt";
	std::string command = "QUORBEL_MAPS_AT_EXIT='" + maps + "' LD_PRELOAD='" QUORBEL_MAPS_LIBRARY "' " +
		"ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0\" \"$QUORBEL\"";
	for (std::string a : c.args) {
		if (a == "@")
			a = file;
		else if (!a.empty() && a[0] == '#')
			a = dir + "/" + a.substr(1);
		command += " '" + a + "'";
	}
	Result r = shell(command);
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

} // namespace
