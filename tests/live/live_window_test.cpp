// quorbel live as a user runs it: a window on a private X server (Xvfb),
// played by scripted mouse actions, its file replaced mid-session as an
// editor saves it, and its sound on a private PulseAudio server's null sink.
#include <gtest/gtest.h>
#include <jansson.h>

#include "gfx/png_image.hpp"

#include <sndfile.h>

#include "private_servers.hpp"
#include "rack_flavour.hpp"
#include "signal_figures.hpp"
#include "run_tool.hpp"
#include "staged_plugin.hpp"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

namespace fs = std::filesystem;

namespace {

using Result = qtest::ToolResult;

using qtest::ChildServer;
using qtest::onPath;

ChildServer xvfb;
std::string xvfbProblem;

class Live : public ::testing::Test {
protected:
	static void SetUpTestSuite() { qtest::startXvfb(xvfb, xvfbProblem); }
	static void TearDownTestSuite() { xvfb.stop(); }

	void SetUp() override {
		if (!xvfbProblem.empty())
			GTEST_SKIP() << xvfbProblem;
		dir = qtest::makeTempDir("quorbel-live");
		setenv("XDG_CACHE_HOME", (dir + "/cache").c_str(), 1);
	}
	void TearDown() override {
		if (!dir.empty())
			qtest::removeTree(dir);
	}

	Result run(const std::vector<std::string>& args) {
		return qtest::runTool(QUORBEL_TOOL, args, dir);
	}

	std::string file(const std::string& name, const std::string& text) {
		const std::string path = dir + "/" + name;
		qtest::writeFile(path, text);
		return path;
	}

	std::string dir;
};

json_t* loadJson(const std::string& path) {
	json_error_t e;
	return json_load_file(path.c_str(), 0, &e);
}

double number(json_t* object, const char* key) {
	json_t* j = json_object_get(object, key);
	return json_is_number(j) ? json_number_value(j) : NAN;
}

double paramValue(const std::string& patch, int id) {
	json_t* root = loadJson(patch);
	double value = NAN;
	size_t i;
	json_t* p;
	json_array_foreach(json_object_get(root, "params"), i, p) {
		if (number(p, "id") == id)
			value = number(p, "value");
	}
	json_decref(root);
	return value;
}

double lightValue(const std::string& report, size_t index) {
	json_t* root = loadJson(report);
	json_t* j = json_array_get(json_object_get(root, "lights"), index);
	const double v = json_is_number(j) ? json_number_value(j) : NAN;
	json_decref(root);
	return v;
}

// Nothing in this panel moves or lights up on its own, so a picture of it
// is the same whenever it is taken.
const std::string kStill =
	"form size(120, 380), colour(40, 44, 60)\n"
	"label bounds(0, 8, 120, 20), text(\"STILL\"), fontcolour(230, 230, 240)\n"
	"rslider bounds(10, 40, 60, 60), channel(\"freq\"), text(\"Freq\"), range(20, 2000, 441, 1, 1), trackercolour(240, 170, 60)\n"
	"checkbox bounds(10, 120, 70, 20), channel(\"on\"), text(\"On\"), value(1)\n"
	"groupbox bounds(6, 150, 108, 90), text(\"Box\"), outlinecolour(120, 120, 140)\n"
	"cvoutput bounds(48, 330, 24, 24), channel(\"out\")\n";

std::string orchestra(double light) {
	return "sr = 44100\nksmps = 16\nnchnls = 1\n0dbfs = 1\n"
		   "instr 1\n  chnset " +
		std::to_string(light) +
		", \"seen\"\n  kf chnget \"freq\"\n  aout oscili 0.5, kf\n  chnset aout, \"out\"\nendin\n";
}

// The knob of kStill and kLit, centred at (40, 70).
const std::string kLit = kStill + "light bounds(90, 120, 20, 20), channel(\"seen\")\n";

} // namespace

// ---- the picture ------------------------------------------------------------

struct PictureCase {
	double zoom;
};
void PrintTo(const PictureCase& c, std::ostream* os) {
	*os << "zoom " << c.zoom;
}
class LivePicture : public Live, public ::testing::WithParamInterface<PictureCase> {};

// The window's panel is the offscreen picture, the strip below it. Both go
// through NanoVG's GL2 back end on Mesa's llvmpipe, one through GLX under
// Xvfb and one through OSMesa. Measured at zooms 1 to 3: no pixel differs by
// more than 8 levels and the mean difference is about 0.002 levels, a few
// antialiased edge pixels one or two levels apart (the two drivers round
// blending differently). The bounds leave room for another Mesa's rounding,
// not for a shifted or rescaled panel, which moves thousands of pixels.
TEST_P(LivePicture, PanelAsTheOffscreenPictureDrawsIt) {
	const double zoom = GetParam().zoom;
	const std::string inst = file("Still.csd", qtest::csd(kStill, orchestra(0.5), "i 1 0 z\n"));
	const std::string z = std::to_string(zoom);
	Result panel = run({"panel", inst, "--zoom", z, "--png", dir + "/panel.png", "--quiet"});
	ASSERT_EQ(panel.exitCode, 0) << panel.err;
	Result live = run({"live", inst, "--audio", "none", "--zoom", z, "--frames", "8", "--screenshot",
		dir + "/live.png", "--quiet"});
	ASSERT_EQ(live.exitCode, 0) << live.err;

	quorbel::gfx::RgbaImage a, b;
	std::string error;
	ASSERT_TRUE(quorbel::gfx::readPng(dir + "/panel.png", &a, &error)) << error;
	ASSERT_TRUE(quorbel::gfx::readPng(dir + "/live.png", &b, &error)) << error;
	ASSERT_EQ(b.width, a.width);
	ASSERT_GT(b.height, a.height) << "the status strip is below the panel";
	long compared = 0, differing = 0;
	double total = 0;
	for (int y = 0; y < a.height; y++) {
		for (int x = 0; x < a.width; x++) {
			const uint8_t* p = &a.pixels[((size_t)y * a.width + x) * 4];
			const uint8_t* q = &b.pixels[((size_t)y * b.width + x) * 4];
			// The window is opaque; the picture is transparent only where
			// the panel leaves room, which the window fills with its own
			// background.
			if (p[3] != 255)
				continue;
			compared++;
			int d = 0;
			for (int c = 0; c < 3; c++)
				d = std::max(d, std::abs((int)p[c] - (int)q[c]));
			total += d;
			differing += d > 8;
		}
	}
	ASSERT_GT(compared, (long)a.width * a.height * 9 / 10);
	RecordProperty("differingPixels", std::to_string(differing));
	RecordProperty("meanDifference", std::to_string(total / compared));
	EXPECT_LT(differing, compared / 1000) << differing << " of " << compared << " pixels differ";
	EXPECT_LT(total / compared, 0.2);

	// The strip is drawn, not left as the clear colour: its text has light
	// pixels.
	long bright = 0;
	for (int y = a.height; y < b.height; y++) {
		for (int x = 0; x < b.width; x++)
			bright += b.pixels[((size_t)y * b.width + x) * 4] > 160;
	}
	EXPECT_GT(bright, 50);
}

INSTANTIATE_TEST_SUITE_P(Zooms, LivePicture, ::testing::Values(PictureCase{1.0}, PictureCase{2.0}, PictureCase{3.0}));

// ---- the mouse --------------------------------------------------------------

struct DragCase {
	const char* name;
	double dy;
};
void PrintTo(const DragCase& c, std::ostream* os) {
	*os << c.name;
}
class LiveDrag : public Live, public ::testing::WithParamInterface<DragCase> {};

// A drag in the window moves the knob as the same drag in the headless
// engine does: Rack's knobs follow the mouse's travel on the screen, so
// DY screen pixels in the window at zoom 2 are DY panel pixels at zoom 1.
TEST_P(LiveDrag, MovesTheKnobAsInTheRack) {
	const DragCase c = GetParam();
	const std::string inst = file("Still.csd", qtest::csd(kStill, orchestra(0.5), "i 1 0 z\n"));
	const std::string drag = "40,70," + std::to_string(c.dy);
	Result live = run({"live", inst, "--audio", "none", "--frames", "40", "--drag", drag + "@0.1", "--save-patch",
		dir + "/live.json", "--quiet"});
	ASSERT_EQ(live.exitCode, 0) << live.err;
	Result headless = run({"run", inst, "--seconds", "0.5", "--drag", drag, "--save-patch", dir + "/run.json",
		"--quiet"});
	ASSERT_EQ(headless.exitCode, 0) << headless.err;
	const double moved = paramValue(dir + "/live.json", 0), expected = paramValue(dir + "/run.json", 0);
	EXPECT_NEAR(moved, expected, 0.5) << "live " << moved << ", run " << expected;
	EXPECT_GT(std::fabs(moved - 441.0), 20.0) << "the knob did not move";
	EXPECT_EQ(moved > 441.0, c.dy < 0) << "up turns the knob up";
}

INSTANTIATE_TEST_SUITE_P(Directions, LiveDrag, ::testing::Values(DragCase{"Up", -80}, DragCase{"Down", 60}),
	[](const ::testing::TestParamInfo<DragCase>& i) { return std::string(i.param.name); });

// ---- saving the file ----------------------------------------------------------

struct ReloadCase {
	const char* name;
	std::string after;  // the description after the save
	int knobId;         // the knob's parameter id after it
};
void PrintTo(const ReloadCase& c, std::ostream* os) {
	*os << c.name;
}
class LiveReload : public Live, public ::testing::WithParamInterface<ReloadCase> {};

// A save rebuilds the module: the knob keeps where the mouse left it, and
// the orchestra's new light level shows.
TEST_P(LiveReload, KeepsTheKnobAndPlaysTheNewOrchestra) {
	const ReloadCase c = GetParam();
	const std::string inst = file("Lit.csd", qtest::csd(kLit, orchestra(0.25), "i 1 0 z\n"));
	const std::string saved = file("saved.csd", qtest::csd(c.after, orchestra(0.75), "i 1 0 z\n"));
	Result before = run({"live", inst, "--audio", "none", "--frames", "20", "--drag", "40,70,-80@0.05", "--report",
		dir + "/before.json", "--save-patch", dir + "/before-patch.json", "--quiet"});
	ASSERT_EQ(before.exitCode, 0) << before.err;
	EXPECT_NEAR(lightValue(dir + "/before.json", 0), 0.25, 1e-6);
	const double dragged = paramValue(dir + "/before-patch.json", 0);

	qtest::writeFile(inst, qtest::csd(kLit, orchestra(0.25), "i 1 0 z\n"));
	Result after = run({"live", inst, "--audio", "none", "--frames", "110", "--drag", "40,70,-80@0.05",
		"--replace-at", saved + "@0.4", "--report", dir + "/after.json", "--save-patch", dir + "/after-patch.json"});
	ASSERT_EQ(after.exitCode, 0) << after.err;
	EXPECT_NE(after.err.find("reloaded " + fs::path(inst).string()), std::string::npos) << after.err;
	EXPECT_NEAR(lightValue(dir + "/after.json", 0), 0.75, 1e-6) << after.err;
	EXPECT_NEAR(paramValue(dir + "/after-patch.json", c.knobId), dragged, 1e-3);
	json_t* report = loadJson(dir + "/after.json");
	EXPECT_EQ(number(report, "reloads"), 1);
	EXPECT_GE(number(report, "swaps"), 1);
	json_decref(report);
}

INSTANTIATE_TEST_SUITE_P(Saves, LiveReload,
	::testing::Values(ReloadCase{"SameControls", kLit, 0},
		ReloadCase{"KnobAddedBefore",
			"rslider bounds(10, 200, 60, 60), channel(\"gain\"), range(0, 1, 0.5, 1, 0.01)\n" + kLit, 1}),
	[](const ::testing::TestParamInfo<ReloadCase>& i) { return std::string(i.param.name); });

// The rate given reaches Csound whatever sr the orchestra declares, and the
// module a save builds runs at it too.
TEST_F(Live, CsoundRunsAtTheRateGivenBeforeAndAfterASave) {
	const std::string lamp = kStill + "light bounds(90, 120, 20, 20), channel(\"rate\")\n";
	auto orchestraAt = [](int declared, int mark) {
		return "sr = " + std::to_string(declared) + "\nksmps = 16\nnchnls = 1\n0dbfs = 1\ninstr 1\n  chnset sr + " +
			std::to_string(mark) + ", \"rate\"\nendin\n";
	};
	const std::string inst = file("Rate.csd", qtest::csd(lamp, orchestraAt(44100, 0), "i 1 0 z\n"));
	const std::string saved = file("RateSaved.csd", qtest::csd(lamp, orchestraAt(96000, 1), "i 1 0 z\n"));
	Result r = run({"live", inst, "--audio", "none", "--rate", "48000", "--frames", "20", "--report",
		dir + "/first.json"});
	ASSERT_EQ(r.exitCode, 0) << r.err;
	EXPECT_EQ(r.err.find("detuned"), std::string::npos) << r.err;
	EXPECT_NEAR(lightValue(dir + "/first.json", 0), 48000.0, 1e-3) << r.err;

	r = run({"live", inst, "--audio", "none", "--rate", "48000", "--frames", "110", "--replace-at", saved + "@0.3",
		"--report", dir + "/saved.json"});
	ASSERT_EQ(r.exitCode, 0) << r.err;
	json_t* report = loadJson(dir + "/saved.json");
	ASSERT_NE(report, nullptr);
	EXPECT_EQ(number(report, "rate"), 48000.0);
	EXPECT_EQ(number(report, "reloads"), 1) << r.err;
	json_decref(report);
	EXPECT_NEAR(lightValue(dir + "/saved.json", 0), 48001.0, 1e-3) << r.err;
}

// A save that does not compile leaves the module silent and says why; the
// next good save brings the orchestra back.
TEST_F(Live, BrokenSaveIsReportedAndTheNextOneRecovers) {
	const std::string inst = file("Lit.csd", qtest::csd(kLit, orchestra(0.25), "i 1 0 z\n"));
	const std::string broken =
		file("broken.csd", qtest::csd(kLit, "sr = 44100\nksmps = 16\ninstr 1\n  aout nosuchopcode 1\n", "i 1 0 z\n"));
	const std::string fixed = file("fixed.csd", qtest::csd(kLit, orchestra(0.5), "i 1 0 z\n"));
	Result r = run({"live", inst, "--audio", "none", "--frames", "160", "--replace-at", broken + "@0.3",
		"--replace-at", fixed + "@1.3", "--report", dir + "/report.json"});
	ASSERT_EQ(r.exitCode, 0) << r.err;
	const size_t failed = r.err.find("did not compile; the module is silent");
	const size_t recovered = r.err.find("which compiles again");
	ASSERT_NE(failed, std::string::npos) << r.err;
	ASSERT_NE(recovered, std::string::npos) << r.err;
	EXPECT_LT(failed, recovered);
	// Csound's own reason reaches the user too.
	EXPECT_NE(r.err.find("nosuchopcode"), std::string::npos) << r.err;
	json_t* report = loadJson(dir + "/report.json");
	EXPECT_EQ(number(report, "reloads"), 2);
	EXPECT_EQ(number(report, "failedReloads"), 1);
	EXPECT_TRUE(json_is_true(json_object_get(report, "compiled")));
	json_decref(report);
	EXPECT_NEAR(lightValue(dir + "/report.json", 0), 0.5, 1e-6);
}

// A save whose orchestra never returns from its init pass is left to its
// thread: the module before it plays on, the strip says why, and the next
// save that works is taken.
TEST_F(Live, SaveThatHangsLeavesTheOldModulePlaying) {
	const std::string inst = file("Lit.csd", qtest::csd(kLit, orchestra(0.25), "i 1 0 z\n"));
	const std::string hangs = file("hangs.csd",
		qtest::csd(kLit, "sr = 44100\nksmps = 16\ninstr 1\n  while 1 == 1 do\n  od\nendin\n", "i 1 0 z\n"));
	const std::string fixed = file("fixed.csd", qtest::csd(kLit, orchestra(0.5), "i 1 0 z\n"));
	auto stripSays = [](json_t* report, const std::string& words) {
		bool said = false;
		size_t i;
		json_t* line;
		json_array_foreach(json_object_get(report, "strip"), i, line)
			said = said || std::string(json_string_value(line)).find(words) != std::string::npos;
		return said;
	};
	Result r = run({"live", inst, "--audio", "none", "--frames", "200", "--replace-at", hangs + "@0.3", "--timeout",
		"3", "--report", dir + "/hung.json"});
	ASSERT_EQ(r.exitCode, 0) << r.err;
	EXPECT_NE(r.err.find("was not reloaded: Csound has not returned for 3 s while initialising instr 1"),
		std::string::npos)
		<< r.err;
	json_t* report = loadJson(dir + "/hung.json");
	EXPECT_EQ(number(report, "reloads"), 0);
	EXPECT_EQ(number(report, "failedReloads"), 1);
	EXPECT_TRUE(stripSays(report, "the module before it keeps playing")) << "the strip says why";
	json_decref(report);
	EXPECT_NEAR(lightValue(dir + "/hung.json", 0), 0.25, 1e-6) << "the old module's light";

	qtest::writeFile(inst, qtest::csd(kLit, orchestra(0.25), "i 1 0 z\n"));
	r = run({"live", inst, "--audio", "none", "--frames", "260", "--replace-at", hangs + "@0.3", "--replace-at",
		fixed + "@2.8", "--timeout", "3", "--report", dir + "/fixed.json"});
	ASSERT_EQ(r.exitCode, 0) << r.err;
	report = loadJson(dir + "/fixed.json");
	EXPECT_EQ(number(report, "reloads"), 1) << "the save that works is taken";
	json_decref(report);
	EXPECT_NEAR(lightValue(dir + "/fixed.json", 0), 0.5, 1e-6);
}

// SIGTERM closes the window as its close button does: the session ends,
// saving what it was asked to, with the status a signal gives.
TEST_F(Live, TerminationRequestEndsTheWindow) {
	const std::string inst = file("Still.csd", qtest::csd(kStill, orchestra(0.5), "i 1 0 z\n"));
	const std::string patch = dir + "/patch.json";
	Result r = qtest::runTool("sh",
		{"-c", "\"" + std::string(QUORBEL_TOOL) + "\" live '" + inst + "' --audio none --save-patch '" + patch +
				"' & p=$!; sleep 3; kill -TERM $p; wait $p"},
		dir);
	EXPECT_EQ(r.exitCode, 143) << r.err;
	EXPECT_NEAR(paramValue(patch, 0), 441.0, 1e-3) << "the session ended as it should, saving the patch";
}

// An X server that goes away (stopped, the user logged out) ends the
// session as a signal would, and what was recorded is a whole WAV: its
// header gives the length the file holds.
TEST_F(Live, LostDisplayEndsTheSessionWithTheRecordingWhole) {
	const std::string inst = file("Still.csd", qtest::csd(kStill, orchestra(0.5), "i 1 0 z\n"));
	const std::string rec = dir + "/rec.wav";
	Result r = qtest::runTool("sh",
		{"-c", "Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp 3>display 2>/dev/null & x=$!\n"
			   "for i in $(seq 100); do [ -s display ] && break; sleep 0.05; done\n"
			   "DISPLAY=:$(cat display) \"" + std::string(QUORBEL_TOOL) + "\" live '" + inst +
				"' --audio none --record '" + rec + "' & p=$!\n"
				"sleep 3; kill -TERM $x; wait $p"},
		dir);
	EXPECT_EQ(r.exitCode, 2) << r.err;
	EXPECT_NE(r.err.find("quorbel live: the X display went away"), std::string::npos) << r.err;
	const std::string wav = qtest::readFile(rec);
	ASSERT_GT(wav.size(), 44u);
	uint32_t riffSize = 0;
	std::memcpy(&riffSize, wav.data() + 4, 4);
	EXPECT_EQ(riffSize, wav.size() - 8) << "the header says how long the file is";
	SF_INFO info = {};
	SNDFILE* f = sf_open(rec.c_str(), SFM_READ, &info);
	ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
	EXPECT_GT(info.frames, 44100) << "seconds were recorded";
	sf_close(f);
}

TEST_F(Live, ShowsTheChecksWarningsBeforeItStarts) {
	const std::string inst = file("Short.csd", qtest::csd(kStill, orchestra(0.5), "i 1 0 1\n"));
	for (const bool checked : {true, false}) {
		std::vector<std::string> args = {"live", inst, "--audio", "none", "--frames", "2", "--quiet"};
		if (!checked)
			args.push_back("--no-check");
		Result r = run(args);
		EXPECT_EQ(r.exitCode, 0) << r.err;
		EXPECT_EQ(r.err.find("Short.csd:") != std::string::npos && r.err.find("[score-ends]") != std::string::npos,
			checked)
			<< r.err;
	}
	// Each save is checked again, and its own findings follow the reload.
	const std::string longer = file("Longer.csd", qtest::csd(kStill, orchestra(0.5), "i 1 0 2\n"));
	Result r = run({"live", inst, "--audio", "none", "--frames", "60", "--replace-at", longer + "@0.3", "--quiet"});
	EXPECT_EQ(r.exitCode, 0) << r.err;
	const size_t reloaded = r.err.find("reloaded ");
	ASSERT_NE(reloaded, std::string::npos) << r.err;
	EXPECT_EQ(r.err.find("the score ends after 2 s"), r.err.find("the score ends after 2 s", reloaded)) << r.err;
	EXPECT_NE(r.err.find("the score ends after 2 s", reloaded), std::string::npos) << r.err;
	EXPECT_LT(r.err.find("the score ends after 1 s"), reloaded) << r.err;
}

// ---- input it cannot use ---------------------------------------------------------

TEST_F(Live, BadInputEndsWithAMessage) {
	const std::string inst = file("Still.csd", qtest::csd(kStill, orchestra(0.5), "i 1 0 z\n"));
	struct Case {
		std::vector<std::string> args;
		std::string says;
	};
	const Case cases[] = {
		{{"live", dir + "/missing.csd", "--audio", "none", "--frames", "2"}, "missing.csd: no such file"},
		{{"live", inst, "--audio", "bogus", "--frames", "2"}, "--audio bogus"},
		{{"live", inst, "--audio", "none", "--zoom", "0"}, "--zoom"},
		{{"live", inst, "--audio", "none", "--block", "3"}, "--block"},
		{{"live", inst, "--audio", "none", "--drag", "1,2"}, "--drag 1,2"},
		{{"live", inst, "--audio", "none", "--replace-at", dir + "/nothing.csd@1"}, "nothing.csd"},
	};
	for (const Case& c : cases) {
		Result r = run(c.args);
		EXPECT_EQ(r.exitCode, 2) << c.says << "\n" << r.err;
		EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
	}
}

// ---- playing it from the keyboard, menus, the strip ---------------------------

// A sine at the V/OCT jack's pitch while the GATE jack is high.
const std::string kKeyed =
	"form size(200, 200)\n"
	"rslider bounds(10, 10, 60, 60), channel(\"level\"), range(0, 10, 2, 1, 0.01)\n"
	"cvinput bounds(10, 150, 24, 24), channel(\"voct\")\n"
	"cvinput bounds(60, 150, 24, 24), channel(\"gate\")\n"
	"cvoutput bounds(150, 150, 24, 24), channel(\"out\")\n";
const std::string kKeyedOrchestra =
	"sr = 44100\nksmps = 16\nnchnls = 1\n0dbfs = 1\n"
	"instr 1\n  kv downsamp chnget:a(\"voct\")\n  kg downsamp chnget:a(\"gate\")\n"
	"  kamp = kg > 1 ? 5 : 0\n  aout oscili kamp, cpsoct(8 + kv)\n  chnset aout, \"out\"\nendin\n";

std::vector<float> readChannel(const std::string& path, int& rate) {
	SF_INFO info = {};
	SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
	std::vector<float> mono;
	if (!f)
		return mono;
	std::vector<float> frames((size_t)info.frames * info.channels);
	sf_readf_float(f, frames.data(), info.frames);
	sf_close(f);
	for (sf_count_t i = 0; i < info.frames; i++)
		mono.push_back(frames[(size_t)i * info.channels]);
	rate = info.samplerate;
	return mono;
}

// The stretches that sound, as [begin, end) sample indexes.
std::vector<std::pair<size_t, size_t>> soundingStretches(const std::vector<float>& x) {
	std::vector<std::pair<size_t, size_t>> out;
	size_t quiet = 0, begin = 0;
	bool on = false;
	for (size_t i = 0; i < x.size(); i++) {
		if (std::fabs(x[i]) > 1e-4f) {
			if (!on)
				begin = i;
			on = true;
			quiet = 0;
		}
		else if (on && ++quiet > 2000) {
			out.push_back({begin, i - quiet});
			on = false;
		}
	}
	if (on)
		out.push_back({begin, x.size()});
	return out;
}

// From the rising zero crossings of the middle of a stretch.
double frequency(const std::vector<float>& x, std::pair<size_t, size_t> s, int rate) {
	const size_t len = s.second - s.first;
	const size_t from = s.first + len / 5, to = s.second - len / 5;
	double first = -1, last = -1;
	int crossings = 0;
	for (size_t i = from + 1; i < to; i++) {
		if (x[i - 1] < 0.f && x[i] >= 0.f) {
			const double t = (double)(i - 1) + x[i - 1] / (x[i - 1] - x[i]);
			if (first < 0)
				first = t;
			last = t;
			crossings++;
		}
	}
	return crossings > 1 ? (crossings - 1) * rate / (last - first) : 0.0;
}

// Keys played as Rack's computer keyboard plays them: Z is C4, X two
// semitones up, 1 an octave up; silence while none is held. Heard in what
// the session would send to the card.
TEST_F(Live, KeysPlayTheVoiceAtTheirPitches) {
	const std::string inst = file("Keyed.csd", qtest::csd(kKeyed, kKeyedOrchestra, "i 1 0 z\n"));
	Result r = run({"live", inst, "--audio", "none", "--frames", "150", "--keys", "0,1", "--record",
		dir + "/take.wav", "--report", dir + "/report.json", "--key-down", "z@0.2", "--key-up", "z@0.8",
		"--key-down", "x@1.0", "--key-up", "x@1.5", "--key-down", "1@1.6", "--key-up", "1@1.65", "--key-down",
		"z@1.7", "--key-up", "z@2.2", "--quiet"});
	ASSERT_EQ(r.exitCode, 0) << r.err;
	int rate = 0;
	const std::vector<float> x = readChannel(dir + "/take.wav", rate);
	ASSERT_EQ(rate, 44100);
	const auto stretches = soundingStretches(x);
	ASSERT_EQ(stretches.size(), 3u) << "three notes with silence between";
	const double c4 = frequency(x, stretches[0], rate), d4 = frequency(x, stretches[1], rate),
				 c5 = frequency(x, stretches[2], rate);
	EXPECT_NEAR(c4, 261.626, 261.626 * 0.005);
	EXPECT_NEAR(d4 / c4, std::pow(2.0, 2.0 / 12), 0.005);
	EXPECT_NEAR(c5 / c4, 2.0, 0.01);
	float peak = 0.f;
	for (float v : x)
		peak = std::max(peak, std::fabs(v));
	EXPECT_NEAR(peak, 0.5f, 0.01f) << "5 V at Rack's audio scale";
	json_t* report = loadJson(dir + "/report.json");
	json_t* played = json_object_get(report, "played");
	EXPECT_EQ(number(played, "keysPressed"), 4) << "three notes and the octave key";
	EXPECT_EQ(number(played, "notesOn"), 3);
	EXPECT_EQ(number(played, "octave"), 6);
	EXPECT_EQ(number(report, "recordLost"), 0);
	json_decref(report);
}

// An orchestra of Csound's MIDI voices: the keys play the module's own MIDI
// input, and Csound starts an instance per key held, each with a quarter
// second's release.
const std::string kMidiVoices =
	"cvoutput bounds(10, 150, 24, 24), channel(\"out\")\n";
const std::string kMidiVoicesOrchestra =
	"sr = 44100\nksmps = 32\nnchnls = 1\n0dbfs = 1\nchn_a \"mix\", 3\n"
	"instr 1\n  icps cpsmidi\n  kenv linsegr 0, 0.005, 1, 0.25, 0\n"
	"  chnmix oscili(1, icps) * interp(kenv), \"mix\"\nendin\n"
	"instr 99\n  chnset chnget:a(\"mix\"), \"out\"\n  chnclear \"mix\"\nendin\n";

// Z, C and B held together (C4, E4, G4), released in turn: three pitches at
// once, and each gone a little after its own key.
TEST_F(Live, KeysPlayTheModulesMidiInputWithCsoundsVoices) {
	const std::string inst = file("Voices.csd", qtest::csd(kMidiVoices, kMidiVoicesOrchestra, "i 99 0 z\n"));
	Result r = run({"live", inst, "--audio", "none", "--frames", "150", "--keys", "--record", dir + "/take.wav",
		"--report", dir + "/report.json", "--key-down", "z@0.2", "--key-down", "c@0.4", "--key-down", "b@0.6",
		"--key-up", "z@1.2", "--key-up", "c@1.5", "--key-up", "b@1.8", "--quiet"});
	ASSERT_EQ(r.exitCode, 0) << r.err;
	int rate = 0;
	const std::vector<float> x = readChannel(dir + "/take.wav", rate);
	ASSERT_EQ(rate, 44100);
	const auto stretches = soundingStretches(x);
	ASSERT_EQ(stretches.size(), 1u) << "one stretch of overlapping notes";
	const auto at = [&](size_t i) { return (double)x[i]; };
	// From the first key on: all three held from 0.4 s to 1.0 s.
	const size_t start = stretches[0].first;
	const auto sample = [&](double seconds) { return start + (size_t)(seconds * rate); };
	const double pitches[] = {261.6256, 329.6276, 391.9954};
	for (double hz : pitches) {
		SCOPED_TRACE(hz);
		const double measured = qtest::peakNear(at, sample(0.5), sample(0.9), rate, hz);
		EXPECT_NEAR(measured / hz, 1.0, 0.005) << measured;
	}
	// C4 is gone (its release over) while G4 is still held.
	const double c4Late = qtest::magnitudeAt(at, sample(1.35), sample(1.45), rate, pitches[0]);
	const double g4Late = qtest::magnitudeAt(at, sample(1.35), sample(1.45), rate, pitches[2]);
	EXPECT_LT(c4Late, 0.02 * g4Late);
	json_t* report = loadJson(dir + "/report.json");
	json_t* played = json_object_get(report, "played");
	EXPECT_EQ(number(played, "keysPressed"), 3);
	EXPECT_EQ(number(played, "moduleMidiMessages"), 6) << "three note-ons and three note-offs";
	json_decref(report);
}

// --keys without jacks needs a MIDI input; with jacks, one that has its own
// is refused the jacks.
TEST_F(Live, KeysGoWhereTheInstrumentTakesThem) {
	const std::string midi = file("Voices.csd", qtest::csd(kMidiVoices, kMidiVoicesOrchestra, "i 99 0 z\n"));
	const std::string jacks = file("Keyed.csd", qtest::csd(kKeyed, kKeyedOrchestra, "i 1 0 z\n"));
	Result r = run({"live", midi, "--audio", "none", "--frames", "2", "--keys", "0,1", "--quiet"});
	EXPECT_EQ(r.exitCode, 2);
	EXPECT_NE(r.err.find("has a MIDI input of its own"), std::string::npos) << r.err;
	r = run({"live", jacks, "--audio", "none", "--frames", "2", "--keys", "--quiet"});
	EXPECT_EQ(r.exitCode, 2);
	EXPECT_NE(r.err.find("has no MIDI input"), std::string::npos) << r.err;
}

// Menus stay within the window as Rack keeps them within its own: a menu
// opened at a narrow panel's right edge, and the Preset submenu beside it,
// lie wholly inside the window, which grows wider than the panel for them.
TEST_F(Live, MenusAtANarrowPanelsEdgeLieInsideTheWindow) {
	const std::string inst = file("Narrow.csd",
		qtest::csd("form size(60, 380)\nrslider bounds(5, 10, 50, 50), channel(\"level\"), range(0, 1, 0.5)\n",
			"sr = 44100\nksmps = 16\nnchnls = 1\n0dbfs = 1\ninstr 1\nendin\n", "i 1 0 z\n"));
	qtest::writeFile(dir + "/saved.vcvm", "{\"plugin\": \"Narrow\", \"model\": \"Narrow\", \"params\": []}");
	struct Case {
		const char* name;
		std::vector<std::string> actions;
		size_t menus;
	};
	const Case cases[] = {
		{"module menu and Preset", {"--right-click", "57,300@0.1", "--menu-choose", "Preset@0.2"}, 2},
		{"Preset and Open", {"--right-click", "57,300@0.1", "--menu-choose", "Preset@0.2", "--menu-choose", "Open@0.3"},
			3},
		{"parameter menu", {"--right-click", "level@0.1"}, 1},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		std::vector<std::string> args = {"live", inst, "--audio", "none", "--zoom", "2", "--frames", "30", "--report",
			dir + "/report.json", "--quiet"};
		args.insert(args.end(), c.actions.begin(), c.actions.end());
		Result r = run(args);
		ASSERT_EQ(r.exitCode, 0) << r.err;
		json_t* report = loadJson(dir + "/report.json");
		ASSERT_NE(report, nullptr);
		json_t* window = json_object_get(report, "window");
		const double width = number(window, "width"), height = number(window, "height");
		json_t* menus = json_object_get(window, "menus");
		ASSERT_EQ(json_array_size(menus), c.menus) << r.err;
		double right = 0;
		for (size_t i = 0; i < json_array_size(menus); i++) {
			json_t* box = json_array_get(menus, i);
			const double x = json_number_value(json_array_get(box, 0)), y = json_number_value(json_array_get(box, 1)),
						 w = json_number_value(json_array_get(box, 2)), h = json_number_value(json_array_get(box, 3));
			EXPECT_GE(x, 0);
			EXPECT_GE(y, 0);
			EXPECT_LE(x + w, width) << "menu " << i;
			EXPECT_LE(y + h, height) << "menu " << i;
			right = std::max(right, x + w);
			if (i > 0) {
				const double parentRight = json_number_value(json_array_get(json_array_get(menus, i - 1), 0)) +
					json_number_value(json_array_get(json_array_get(menus, i - 1), 2));
				EXPECT_NEAR(x, parentRight, 0.5) << "a submenu beside its menu, not over it";
			}
		}
		EXPECT_GT(width, 120) << "wider than the panel, for its menus";
		EXPECT_NEAR(width, std::ceil(right), 1.0);
		json_decref(report);
	}
}

// Scripted keys are timed on the audio timeline: each applies at its own
// sample, so a recording of the script is the same sample for sample in
// every run, notes last as long as the script says, and the recording ends
// at the sample --frames gives.
TEST_F(Live, RecordedScriptIsTheSameInEveryRun) {
	const std::string inst = file("Keyed.csd", qtest::csd(kKeyed, kKeyedOrchestra, "i 1 0 z\n"));
	const int rate = 48000;
	std::vector<std::vector<float>> takes;
	for (int run_ = 0; run_ < 2; run_++) {
		const std::string take = dir + "/take" + std::to_string(run_) + ".wav";
		Result r = run({"live", inst, "--audio", "none", "--rate", std::to_string(rate), "--block",
			run_ == 0 ? "256" : "64", "--frames", "120", "--keys", "voct,gate", "--record", take, "--key-down",
			"z@0", "--key-up", "z@0.4", "--key-down", "x@0.5", "--key-up", "x@0.9", "--key-down", "c@1.0",
			"--key-up", "c@1.6", "--quiet"});
		ASSERT_EQ(r.exitCode, 0) << r.err;
		int got = 0;
		takes.push_back(readChannel(take, got));
		ASSERT_EQ(got, rate);
	}
	ASSERT_EQ(takes[0].size(), (size_t)(2 * rate)) << "120 frames are 2 s of audio";
	EXPECT_TRUE(takes[0] == takes[1]) << "the same samples in both runs, whatever the block";
	EXPECT_EQ(qtest::readFile(dir + "/take0.wav"), qtest::readFile(dir + "/take1.wav")) << "and the same file";
	const auto stretches = soundingStretches(takes[0]);
	ASSERT_EQ(stretches.size(), 3u) << "the first note too";
	const double lengths[] = {0.4, 0.4, 0.6};
	for (size_t i = 0; i < 3; i++) {
		const double seconds = (double)(stretches[i].second - stretches[i].first) / rate;
		EXPECT_NEAR(seconds, lengths[i], 2.0 * 16 / rate) << "note " << i << ", within a control period";
	}
}

// The menus as the mouse and keys use them: a typed value, Initialize from
// either menu or Ctrl+I, and presets saved and started from.
TEST_F(Live, MenusSetTheParameter) {
	const std::string inst = file("Keyed.csd", qtest::csd(kKeyed, kKeyedOrchestra, "i 1 0 z\n"));
	struct Case {
		const char* name;
		std::vector<std::string> actions;
		double level;
	};
	const Case cases[] = {
		{"Typed", {"--right-click", "40,40@0.1", "--type", "7.25@0.2"}, 7.25},
		{"TypedWithASuffix", {"--right-click", "40,40@0.1", "--type", "20m@0.2"}, 0.02},
		{"TypedInTheFrameTheMenuOpened", {"--right-click", "40,40@0.1", "--type", "3.5@0.1"}, 3.5},
		{"TypedPastTheRange", {"--right-click", "40,40@0.1", "--type", "1k@0.2"}, 10},
		{"ParameterInitialize",
			{"--right-click", "40,40@0.1", "--type", "9@0.2", "--right-click", "40,40@0.3", "--menu-choose",
				"Initialize@0.4"},
			2},
		{"ModuleInitialize",
			{"--right-click", "40,40@0.1", "--type", "9@0.2", "--right-click", "150,100@0.3", "--menu-choose",
				"Initialize@0.4"},
			2},
		{"ControlI",
			{"--right-click", "40,40@0.1", "--type", "9@0.2", "--key-down", "left_control@0.3", "--key-down",
				"i@0.35", "--key-up", "i@0.4", "--key-up", "left_control@0.45"},
			2},
		{"EscapeKeepsTheValue", {"--right-click", "40,40@0.1", "--key-down", "escape@0.2", "--type", "5@0.3"}, -1},
	};
	for (const Case& c : cases) {
		std::vector<std::string> args = {"live", inst, "--audio", "none", "--frames", "40", "--save-patch",
			dir + "/patch.json", "--quiet"};
		args.insert(args.end(), c.actions.begin(), c.actions.end());
		std::remove((dir + "/patch.json").c_str());
		Result r = run(args);
		if (c.level < 0) {
			// Escape closed the menu, so there is no field to type into.
			EXPECT_EQ(r.exitCode, 2) << c.name;
			EXPECT_NE(r.err.find("no field has the keyboard"), std::string::npos) << r.err;
			continue;
		}
		ASSERT_EQ(r.exitCode, 0) << c.name << "\n" << r.err;
		EXPECT_NEAR(paramValue(dir + "/patch.json", 0), c.level, 1e-5) << c.name;
	}

	Result saved = run({"live", inst, "--audio", "none", "--frames", "20", "--right-click", "40,40@0.1", "--type",
		"6.5@0.2", "--save-preset", dir + "/bright", "--quiet"});
	ASSERT_EQ(saved.exitCode, 0) << saved.err;
	Result started = run({"live", inst, "--audio", "none", "--frames", "3", "--preset", dir + "/bright.vcvm",
		"--save-patch", dir + "/patch.json", "--quiet"});
	ASSERT_EQ(started.exitCode, 0) << started.err;
	EXPECT_NEAR(paramValue(dir + "/patch.json", 0), 6.5, 1e-5);

	Result missing = run({"live", inst, "--audio", "none", "--frames", "20", "--right-click", "150,100@0.1",
		"--menu-choose", "Delete@0.2", "--quiet"});
	EXPECT_EQ(missing.exitCode, 2);
	EXPECT_NE(missing.err.find("--menu-choose Delete@0.2: the open menus have \"Preset\", \"Initialize\""),
		std::string::npos)
		<< missing.err;
	const std::string patch = file("whole.vcv", "{\"modules\": []}");
	Result notPreset = run({"live", inst, "--audio", "none", "--frames", "3", "--preset", patch});
	EXPECT_EQ(notPreset.exitCode, 2);
	EXPECT_NE(notPreset.err.find("--preset " + patch + ": a whole patch, not a module preset"), std::string::npos)
		<< notPreset.err;
}

// A packed plug-in's factory presets in the window's Preset menu, by the
// names the Rack it is built for gives them, and by name at the start; the
// module menu says Rack's word for Ctrl+E.
TEST_F(Live, FactoryPresetsFromTheMenuAndByName) {
	const std::string inst = file("Keyed.csd", qtest::csd(kKeyed, kKeyedOrchestra, "i 1 0 z\n"));
	Result saved = run({"live", inst, "--audio", "none", "--frames", "20", "--right-click", "40,40@0.1", "--type",
		"6.5@0.2", "--save-preset", dir + "/warm", "--quiet"});
	ASSERT_EQ(saved.exitCode, 0) << saved.err;
	fs::create_directories(dir + "/presets/Keyed");
	fs::rename(dir + "/warm.vcvm", dir + "/presets/Keyed/01_Warm.vcvm");
	Result packed =
		run({"pack", inst, "--license", "MIT", "--presets", dir + "/presets", "--out", dir + "/packs", "--no-check"});
	ASSERT_EQ(packed.exitCode, 0) << packed.err;

	const std::string name = qtest::kRack2 ? "Warm" : "01_Warm";
	Result chosen = run({"live", dir + "/packs/Keyed", "--audio", "none", "--frames", "40", "--right-click",
		"150,100@0.1", "--menu-choose", "Preset@0.2", "--menu-choose", name + "@0.3", "--save-patch",
		dir + "/patch.json", "--quiet"});
	ASSERT_EQ(chosen.exitCode, 0) << chosen.err;
	EXPECT_NEAR(paramValue(dir + "/patch.json", 0), 6.5, 1e-5);
	Result started = run({"live", dir + "/packs/Keyed", "--audio", "none", "--frames", "3", "--preset", name,
		"--save-patch", dir + "/patch.json", "--quiet"});
	ASSERT_EQ(started.exitCode, 0) << started.err;
	EXPECT_NEAR(paramValue(dir + "/patch.json", 0), 6.5, 1e-5);

	Result word = run({"live", dir + "/packs/Keyed", "--audio", "none", "--frames", "20", "--right-click",
		"150,100@0.1", "--menu-choose", "Delete@0.2", "--quiet"});
	EXPECT_NE(word.err.find(std::string("\"Randomize\", \"") + qtest::kBypassItem + "\""), std::string::npos)
		<< word.err;
}

// On a 120-pixel panel at zoom 1 the strip's lines wrap and the strip grows
// to hold them; twice as wide, nothing wraps and it keeps its height. A
// reload clears the old module's messages and says when it happened.
TEST_F(Live, StripWrapsAndAReloadClearsIt) {
	auto csd = [](const std::string& mark) {
		return qtest::csd(kStill,
			"sr = 44100\nksmps = 16\nnchnls = 1\n0dbfs = 1\ninstr 1\n  prints \"" + mark + "\\n\"\nendin\n",
			"i 1 0 z\n");
	};
	const std::string inst = file("Still.csd", csd("OLD-MARK"));
	const std::string next = file("next.csd", csd("NEW-MARK"));
	int heights[2] = {0, 0};
	const double zooms[2] = {1, 2.5};
	for (int i = 0; i < 2; i++) {
		Result r = run({"live", inst, "--audio", "none", "--frames", "4", "--zoom", std::to_string(zooms[i]),
			"--screenshot", dir + "/strip.png", "--quiet"});
		ASSERT_EQ(r.exitCode, 0) << r.err;
		quorbel::gfx::RgbaImage picture;
		std::string why;
		ASSERT_TRUE(quorbel::gfx::readPng(dir + "/strip.png", &picture, &why)) << why;
		EXPECT_EQ(picture.width, (int)std::lround(120 * zooms[i]));
		heights[i] = picture.height - (int)std::lround(380 * zooms[i]);
	}
	EXPECT_GT(heights[0], 132) << "the narrow strip grew";
	EXPECT_EQ(heights[1], 132);

	Result r = run({"live", inst, "--audio", "none", "--frames", "60", "--replace-at", next + "@0.2", "--report",
		dir + "/report.json", "--quiet"});
	ASSERT_EQ(r.exitCode, 0) << r.err;
	EXPECT_NE((r.out + r.err).find("OLD-MARK"), std::string::npos) << "the old module did print";
	json_t* report = loadJson(dir + "/report.json");
	std::string strip;
	size_t i;
	json_t* line;
	json_array_foreach(json_object_get(report, "strip"), i, line) strip += std::string(json_string_value(line)) + "\n";
	json_decref(report);
	EXPECT_EQ(strip.find("OLD-MARK"), std::string::npos) << strip;
	EXPECT_EQ(strip.find("errors in performance"), std::string::npos) << "the old module's goodbye\n" << strip;
	const size_t at = strip.find("reloaded " + inst + " at ");
	ASSERT_NE(at, std::string::npos) << strip;
	const std::string time = strip.substr(at + ("reloaded " + inst + " at ").size(), 8);
	EXPECT_TRUE(time.size() == 8 && time[2] == ':' && time[5] == ':') << time;
}

// Without a MIDI device the window still starts; the user reads one line.
TEST_F(Live, MidiWithoutADeviceIsOneMessage) {
	const std::string inst = file("Keyed.csd", qtest::csd(kKeyed, kKeyedOrchestra, "i 1 0 z\n"));
	Result r = run({"live", inst, "--audio", "none", "--frames", "3", "--keys", "0,1", "--midi=NoSuchKeyboard",
		"--quiet"});
	ASSERT_EQ(r.exitCode, 0) << r.err;
	size_t lines = 0;
	for (size_t p = r.err.find("MIDI"); p != std::string::npos; p = r.err.find("MIDI", p + 1))
		lines++;
	EXPECT_EQ(lines, 1u) << r.err;
	Result bad = run({"live", inst, "--audio", "none", "--frames", "3", "--bend", "1"});
	EXPECT_EQ(bad.exitCode, 2);
	EXPECT_NE(bad.err.find("add --midi"), std::string::npos) << bad.err;
}

// ---- the sound card ---------------------------------------------------------------

// A PulseAudio server of the test's own, with only a null sink: nothing is
// heard, but the server takes blocks at the card's pace.
class LivePulse : public Live {
protected:
	static void SetUpTestSuite() {
		Live::SetUpTestSuite();
		if (!onPath("pulseaudio")) {
			pulseProblem = "pulseaudio is not installed (Debian package pulseaudio)";
			return;
		}
		runtime = qtest::makeTempDir("quorbel-pulse");
		fs::create_directories(runtime + "/home");
		const std::string socket = runtime + "/native";
		pulse.pid = fork();
		if (pulse.pid == 0) {
			setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
			setenv("HOME", (runtime + "/home").c_str(), 1);
			const std::string native = "socket=" + socket;
			freopen("/dev/null", "w", stderr);
			execlp("pulseaudio", "pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--disallow-exit",
				"--use-pid-file=no", "-L", "module-null-sink", "-L", ("module-native-protocol-unix " + native).c_str(),
				(char*)nullptr);
			_exit(127);
		}
		for (int i = 0; i < 100; i++) {
			struct stat st;
			if (stat(socket.c_str(), &st) == 0)
				break;
			std::this_thread::sleep_for(std::chrono::milliseconds(50));
		}
		struct stat st;
		if (stat(socket.c_str(), &st) != 0) {
			pulseProblem = "pulseaudio did not start";
			return;
		}
		setenv("PULSE_SERVER", ("unix:" + socket).c_str(), 1);
	}
	static void TearDownTestSuite() {
		pulse.stop();
		if (!runtime.empty())
			qtest::removeTree(runtime);
		Live::TearDownTestSuite();
	}
	void SetUp() override {
		Live::SetUp();
		if (!IsSkipped() && !pulseProblem.empty())
			GTEST_SKIP() << pulseProblem;
	}
	static ChildServer pulse;
	static std::string runtime, pulseProblem;
};
ChildServer LivePulse::pulse;
std::string LivePulse::runtime, LivePulse::pulseProblem;

// The engine runs in the server's callback, block after block, and what it
// plays reaches the card.
TEST_F(LivePulse, BlocksReachTheServer) {
	struct Case {
		unsigned block;
	};
	for (const Case c : {Case{256}, Case{1024}}) {
		Result r = run({"live", std::string(QUORBEL_EXAMPLES) + "/Voice", "--audio", "pulse", "--block",
			std::to_string(c.block), "--frames", "90", "--report", dir + "/report.json"});
		ASSERT_EQ(r.exitCode, 0) << r.err;
		json_t* report = loadJson(dir + "/report.json");
		ASSERT_NE(report, nullptr);
		EXPECT_TRUE(json_is_true(json_object_get(report, "onDevice"))) << r.err;
		const std::string audio = json_string_value(json_object_get(report, "audio")) ? json_string_value(json_object_get(report, "audio")) : "";
		EXPECT_EQ(audio.rfind("pulse", 0), 0u) << audio;
		const double rate = number(report, "rate"), frames = number(report, "frames");
		EXPECT_EQ(rate, 44100.0) << "the engine's own rate, which the server offers";
		EXPECT_EQ(number(report, "block"), c.block);
		// 90 window frames are 1.5 s. The null sink takes blocks at its own
		// pace after a start-up that varies with the machine's load (0.5 to
		// 1 s of sound measured here), so only a steady stream is asked for.
		EXPECT_GT(frames, 0.2 * rate) << r.err;
		RecordProperty("seconds" + std::to_string(c.block), std::to_string(frames / rate));
		EXPECT_EQ(number(report, "callbacks") * c.block, frames);
		json_t* peak = json_object_get(report, "peak");
		EXPECT_GT(json_number_value(json_array_get(peak, 0)), 0.01) << "the Voice plays on its own clock";
		RecordProperty("underruns" + std::to_string(c.block), std::to_string((long)number(report, "underruns")));
		json_decref(report);
		EXPECT_NE(r.err.find("playing on pulse"), std::string::npos) << r.err;
	}
}
