// The audio side of quorbel live without a window: the callback allocates
// nothing, modules change hands only between blocks, reloads keep the
// parameter values a user set and leave no memory behind.
#include <gtest/gtest.h>

#include "common/host_session.hpp"
#include "live/live_audio.hpp"
#include "live/live_rack.hpp"
#include "live/output_capture.hpp"
#include "staged_plugin.hpp"

#include <malloc.h>
#include <csound/csound.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <fstream>
#include <sstream>
#include <thread>

// The address sanitizer brings its own allocator and intercepts malloc;
// counting on top of it would hand its pointers to the C library's free.
// There the allocation and heap figures are left to the normal build, and
// the leak checker watches the reloads instead.
#if defined(__SANITIZE_ADDRESS__)
#define QUORBEL_COUNTS_ALLOCATIONS 0
static thread_local bool countHere = false;
static thread_local long countedHere = 0;
#else
#define QUORBEL_COUNTS_ALLOCATIONS 1
// Allocations are counted on the thread that asks for it only: the
// callback's thread is what must not allocate, whatever others do.
extern "C" void* __libc_malloc(size_t);
extern "C" void* __libc_calloc(size_t, size_t);
extern "C" void* __libc_realloc(void*, size_t);
extern "C" void* __libc_memalign(size_t, size_t);
static thread_local bool countHere = false;
static thread_local long countedHere = 0;
extern "C" void* malloc(size_t n) {
	if (countHere)
		countedHere++;
	return __libc_malloc(n);
}
extern "C" void* calloc(size_t a, size_t b) {
	if (countHere)
		countedHere++;
	return __libc_calloc(a, b);
}
extern "C" void* realloc(void* p, size_t n) {
	if (countHere)
		countedHere++;
	return __libc_realloc(p, n);
}
extern "C" void* memalign(size_t a, size_t n) {
	if (countHere)
		countedHere++;
	return __libc_memalign(a, n);
}
extern "C" int posix_memalign(void** out, size_t a, size_t n) {
	if (countHere)
		countedHere++;
	*out = __libc_memalign(a, n);
	return *out ? 0 : 12;
}
extern "C" void* aligned_alloc(size_t a, size_t n) {
	if (countHere)
		countedHere++;
	return __libc_memalign(a, n);
}
#endif

namespace {

using quorbel::live::AudioDriver;
using quorbel::live::AudioEngine;
using quorbel::live::LiveRack;

std::string exampleText(const std::string& name) {
	std::ifstream in(std::string(QUORBEL_EXAMPLES) + "/" + name + "/" + name + ".csd");
	std::ostringstream s;
	s << in.rdbuf();
	return s.str();
}

// One instrument in a plug-in folder, loaded as the live command loads it.
struct LiveFixture {
	explicit LiveFixture(const std::string& instrument, const std::string& name = "Live")
		: staged(name, instrument), file(staged.folder + "/" + name + ".csd"), audio(session.engine),
		  rack(session, audio) {
		std::string error;
		loaded = session.load(staged.folder, error);
		EXPECT_TRUE(loaded) << error;
		if (loaded)
			built = rack.build(error);
		EXPECT_TRUE(built) << error;
	}
	~LiveFixture() { rack.shutdown(); }
	void rewrite(const std::string& text) { qtest::writeFile(file, text); }

	qtest::StagedPlugin staged;
	std::string file;
	quorbel::HostSession session;
	AudioEngine audio;
	LiveRack rack;
	bool loaded = false, built = false;
};


// An orchestra that keeps one light at a level and plays the knob's pitch.
std::string instrument(const std::string& description, double light = 0.25) {
	return qtest::csd(description,
		"sr = 44100\nksmps = 16\nnchnls = 1\n0dbfs = 1\n"
		"instr 1\n  chnset " + std::to_string(light) + ", \"seen\"\n  kf chnget \"freq\"\n"
		"  aout oscili 0.5, kf\n  chnset aout, \"out\"\nendin\n",
		"i 1 0 z\n");
}

const std::string kForm = "form size(120, 380)\n";
const std::string kLight = "light bounds(10, 80, 20, 20), channel(\"seen\")\n";
const std::string kOut = "cvoutput bounds(10, 300, 24, 24), channel(\"out\")\n";
const std::string kCheck = "checkbox bounds(10, 120, 60, 20), channel(\"on\")\n";
std::string knob(const std::string& channel, const std::string& range = "20, 2000, 441, 1, 1") {
	return "rslider bounds(10, 10, 60, 60), channel(\"" + channel + "\"), range(" + range + ")\n";
}

float paramOf(QuorbelRackModule* m, const std::string& type, const std::string& channel) {
	for (const quorbel::live::ParameterControl& p : quorbel::live::parameterControls(*m)) {
		if (p.type == type && p.channel == channel)
			return m->params[p.paramId].getValue();
	}
	return NAN;
}

void blocks(AudioEngine& audio, int count, int frames = 64) {
	std::vector<float> out((size_t)frames * 2);
	for (int i = 0; i < count; i++)
		audio.render(out.data(), 2, nullptr, 0, frames);
}

long heapInUse() {
	const struct mallinfo2 m = mallinfo2();
	return (long)(m.uordblks + m.hblkhd);
}


// The strip shows what Csound and the plug-in say, not the panel's own
// construction lines, and still passes everything on.
TEST(StatusStrip, KeepsMessagesAndLeavesOutThePanelsOwnLines) {
	quorbel::live::OutputCapture capture;
	std::string error;
	ASSERT_TRUE(capture.start(error)) << error;
	const std::string rule(30, '+');
	// A caption without its line end on standard output while Csound writes
	// a whole line on standard error: neither runs into the other.
	std::printf("%s\nCutoff", rule.c_str());
	std::fflush(stdout);
	std::fprintf(stderr, "error: syntax error, unexpected T_IDENT (token \"oscilx\")\n");
	std::printf("%s\n\n100\nCsound could not compile\nwidth 12 + 3\n", rule.c_str());
	std::fflush(stdout);
	capture.stop();
	std::vector<std::string> kept = capture.latest(10);
	// The two streams reach the reader in either order.
	std::sort(kept.begin(), kept.end());
	const std::vector<std::string> want = {"Csound could not compile",
		"error: syntax error, unexpected T_IDENT (token \"oscilx\")", "width 12 + 3"};
	EXPECT_EQ(kept, want);
}

} // namespace

// ---- the callback ---------------------------------------------------------

struct CallbackCase {
	const char* example;
	unsigned block;
	bool sounds;  // plays with nothing at its inputs
};
void PrintTo(const CallbackCase& c, std::ostream* os) {
	*os << c.example << " at " << c.block << " frames";
}

class CallbackAllocations : public ::testing::TestWithParam<CallbackCase> {};

// Everything a device's callback does, the swap to a freshly built module
// included, runs on memory that was there before.
TEST_P(CallbackAllocations, NoneOverManyCallbacksAndASwap) {
	if (!QUORBEL_COUNTS_ALLOCATIONS)
		GTEST_SKIP() << "the sanitizer's allocator cannot be counted; the normal build checks this";
	const CallbackCase c = GetParam();
	LiveFixture f(exampleText(c.example), c.example);
	ASSERT_TRUE(f.built);
	AudioDriver driver(f.audio);
	quorbel::live::AudioOptions options;
	options.api = "none";
	options.block = c.block;
	std::vector<std::string> notes;
	std::string error;
	ASSERT_TRUE(driver.open(options, 44100.0, 0, notes, error)) << error;
	std::vector<float> out((size_t)c.block * 2);
	auto callbacks = [&](int n) {
		for (int i = 0; i < n; i++)
			AudioDriver::callback(out.data(), nullptr, c.block, 0.0, 0, &driver);
	};
	// Csound sets up its instrument's memory in the first control periods.
	callbacks(8);
	const LiveRack::Reload reload = f.rack.reload();
	ASSERT_TRUE(reload.built && reload.compiled) << reload.message;

	const auto before = f.audio.stats();
	countHere = true;
	countedHere = 0;
	callbacks(400);
	const long counted = countedHere;
	countHere = false;
	const auto after = f.audio.stats();

	EXPECT_EQ(counted, 0) << c.example << " at " << c.block << " frames";
	EXPECT_EQ(after.swaps, before.swaps + 1);
	EXPECT_EQ(after.callbacks, before.callbacks + 400);
	EXPECT_EQ(f.audio.playing(), f.rack.panel()->module);
	if (c.sounds)
		EXPECT_GT(after.peak[0], 0.f) << "the new module plays";
}

// A rate set before the audio starts compiles the orchestra again at it; the
// new Csound is played in before the callback meets it, and keeps the knobs.
TEST(RateChange, RecompiledModuleKeepsItsKnobsAndNeedsNoMemoryInTheCallback) {
	LiveFixture f(exampleText("Voice"), "Voice");
	ASSERT_TRUE(f.built);
	AudioDriver driver(f.audio);
	quorbel::live::AudioOptions options;
	options.api = "none";
	std::vector<std::string> notes;
	std::string error;
	ASSERT_TRUE(driver.open(options, 48000.0, 0, notes, error)) << error;
	QuorbelRackModule* m = f.rack.module();
	ASSERT_TRUE(m);
	m->params[0].setValue(30.f);
	Csound* const before = m->csound;
	f.rack.setSampleRate((float)driver.rate());
	EXPECT_NE(m->csound, before);
	EXPECT_EQ(m->csoundSampleRate, 48000.0);
	EXPECT_TRUE(f.rack.moduleCompiled());
	EXPECT_FLOAT_EQ(m->params[0].getValue(), 30.f);

	std::vector<float> out((size_t)options.block * 2);
	countHere = QUORBEL_COUNTS_ALLOCATIONS;
	countedHere = 0;
	for (int i = 0; i < 200; i++)
		AudioDriver::callback(out.data(), nullptr, options.block, 0.0, 0, &driver);
	countHere = false;
	if (QUORBEL_COUNTS_ALLOCATIONS)
		EXPECT_EQ(countedHere, 0);
	EXPECT_GT(f.audio.stats().peak[0], 0.f) << "the Voice plays on its own clock";
}

INSTANTIATE_TEST_SUITE_P(Examples, CallbackAllocations,
	::testing::Values(CallbackCase{"Voice", 64, true}, CallbackCase{"Voice", 1024, true}, CallbackCase{"Echo", 256, false}),
	[](const ::testing::TestParamInfo<CallbackCase>& i) {
		return std::string(i.param.example) + "_" + std::to_string(i.param.block);
	});

// ---- the hand-over ----------------------------------------------------------

// Modules change hands between blocks only, a module overtaken before the
// audio took it comes straight back, and the audio takes no new module while
// the interface still has to collect the one it let go of.
TEST(HandOver, BetweenBlocksOnlyAndNothingLost) {
	rack::engine::Engine engine;
	AudioEngine audio(engine);
	rack::engine::Module a, b, c, d;
	for (rack::engine::Module* m : {&a, &b, &c, &d})
		m->config(0, 0, 1, 0);
	audio.start(&a);
	EXPECT_EQ(audio.offer(&b), nullptr);
	EXPECT_EQ(audio.offer(&c), &b) << "b was overtaken before any block took it";
	EXPECT_EQ(audio.playing(), &a);
	blocks(audio, 1);
	EXPECT_EQ(audio.playing(), &c);
	ASSERT_EQ(engine.getModules().size(), 1u);
	EXPECT_EQ(engine.getModules()[0], &c);

	EXPECT_EQ(audio.offer(&d), nullptr);
	blocks(audio, 3);
	EXPECT_EQ(audio.playing(), &c) << "a is not collected yet, so d waits";
	EXPECT_EQ(audio.takeRetired(), &a);
	EXPECT_EQ(audio.takeRetired(), nullptr);
	blocks(audio, 1);
	EXPECT_EQ(audio.playing(), &d);
	EXPECT_EQ(audio.takeRetired(), &c);
	rack::engine::Module* waiting = &a;
	EXPECT_EQ(audio.stop(&waiting), &d);
	EXPECT_EQ(waiting, nullptr);
	EXPECT_TRUE(engine.getModules().empty());
	EXPECT_EQ(audio.stats().swaps, 2u);
}

// One output plays on both channels at Rack's audio scale; a second output
// has the right channel; the card never sees more than full scale; inputs
// come in at 10 V per full scale.
TEST(HandOver, ChannelsAtRackScale) {
	struct Case {
		std::vector<float> volts;
		float left, right;
	};
	const Case cases[] = {{{5.f}, 0.5f, 0.5f}, {{-2.f, 7.f}, -0.2f, 0.7f}, {{13.f, -40.f}, 1.f, -1.f}, {{}, 0.f, 0.f}};
	for (const Case& c : cases) {
		rack::engine::Engine engine;
		AudioEngine audio(engine);
		rack::engine::Module m;
		m.config(0, 2, (int)c.volts.size(), 0);
		for (size_t i = 0; i < c.volts.size(); i++)
			m.outputs[i].setVoltage(c.volts[i]);
		audio.start(&m);
		std::vector<float> out(8, 99.f);
		const float in[8] = {0.1f, -0.3f, 0.1f, -0.3f, 0.1f, -0.3f, 0.25f, -1.f};
		audio.render(out.data(), 2, in, 2, 4);
		for (int f = 0; f < 4; f++) {
			EXPECT_FLOAT_EQ(out[f * 2], c.left) << c.volts.size() << " output(s)";
			EXPECT_FLOAT_EQ(out[f * 2 + 1], c.right) << c.volts.size() << " output(s)";
		}
		EXPECT_FLOAT_EQ(m.inputs[0].getVoltage(), 2.5f);
		EXPECT_FLOAT_EQ(m.inputs[1].getVoltage(), -10.f);
		audio.stop();
	}
}

// ---- carrying values over a reload --------------------------------------------

struct CarryCase {
	const char* name;
	std::string after;  // the description after the save
	bool wholeModule;
	int carried, fresh;
	float freq;  // the knob's value after the reload, NAN where it has none
};

void PrintTo(const CarryCase& c, std::ostream* os) {
	*os << c.name;
}

class CarryValues : public ::testing::TestWithParam<CarryCase> {};

TEST_P(CarryValues, AsTheFileChanged) {
	const CarryCase c = GetParam();
	LiveFixture f(instrument(kForm + knob("freq") + kCheck + kLight + kOut));
	ASSERT_TRUE(f.built);
	QuorbelRackModule* before = f.rack.module();
	before->params[0].setValue(1234.f);
	before->params[1].setValue(1.f);
	f.rewrite(instrument(c.after, 0.75));
	const LiveRack::Reload r = f.rack.reload();
	ASSERT_TRUE(r.built) << r.message;
	EXPECT_TRUE(r.compiled);
	EXPECT_EQ(r.carry.wholeModule, c.wholeModule);
	EXPECT_EQ(r.carry.carried, c.carried);
	EXPECT_EQ(r.carry.fresh, c.fresh);
	QuorbelRackModule* after = f.rack.module();
	ASSERT_NE(after, before);
	if (std::isnan(c.freq))
		EXPECT_TRUE(std::isnan(paramOf(after, "rslider", "freq")));
	else
		EXPECT_FLOAT_EQ(paramOf(after, "rslider", "freq"), c.freq);
	if (c.carried == 2)
		EXPECT_FLOAT_EQ(paramOf(after, "checkbox", "on"), 1.f);
}

INSTANTIATE_TEST_SUITE_P(Reload, CarryValues,
	::testing::Values(CarryCase{"SameList", kForm + knob("freq") + kCheck + kLight + kOut, true, 2, 0, 1234.f},
		CarryCase{"MovedAndRelabelled",
			kForm + "rslider bounds(40, 40, 50, 50), channel(\"freq\"), text(\"Pitch\"), range(20, 2000, 441, 1, 1)\n" +
				"checkbox bounds(10, 200, 60, 20), channel(\"on\")\n" + kOut,
			true, 2, 0, 1234.f},
		CarryCase{"ControlInsertedBefore", kForm + knob("gain", "0, 1, 0.5, 1, 0.01") + knob("freq") + kCheck + kOut,
			false, 2, 1, 1234.f},
		CarryCase{"OrderSwapped", kForm + kCheck + knob("freq") + kOut, false, 2, 0, 1234.f},
		CarryCase{"ChannelRenamed", kForm + knob("pitch") + kCheck + kOut, false, 1, 1, NAN},
		CarryCase{"TypeChanged", kForm + "checkbox bounds(10, 10, 60, 20), channel(\"freq\")\n" + kCheck + kOut, false, 1, 1,
			NAN},
		CarryCase{"RangeNarrowed", kForm + knob("freq", "20, 1000, 441, 1, 1") + kCheck + kOut, true, 2, 0, 1000.f}),
	[](const ::testing::TestParamInfo<CarryCase>& i) { return std::string(i.param.name); });

// ---- a hundred reloads ----------------------------------------------------------

// Reloads while the engine plays on its own thread, each waited for until
// the old module is gone. What the heap holds after the first ten is the
// baseline. Csound itself keeps a few hundred bytes for every instance made
// while another one lives (measured here the same way, with bare Csound
// objects), and a reload must make the new instance before the old one goes;
// beyond that, a hundred reloads may add next to nothing. A leaked module is
// megabytes.
TEST(Reloads, AHundredLeaveNoGrowth) {
	if (!QUORBEL_COUNTS_ALLOCATIONS)
		GTEST_SKIP() << "the sanitizer's allocator has no heap figures; its leak checker covers the reloads";
	LiveFixture f(instrument(kForm + knob("freq") + kLight + kOut));
	ASSERT_TRUE(f.built);
	AudioDriver driver(f.audio);
	quorbel::live::AudioOptions options;
	options.api = "none";
	options.block = 64;
	std::vector<std::string> notes;
	std::string error;
	ASSERT_TRUE(driver.open(options, 44100.0, 0, notes, error)) << error;
	ASSERT_TRUE(driver.start(error)) << error;
	f.rack.module()->params[0].setValue(777.f);

	auto reloadAndWait = [&]() {
		const LiveRack::Reload r = f.rack.reload();
		ASSERT_TRUE(r.built && r.compiled) << r.message;
		for (int i = 0; i < 5000 && f.rack.panelsWaiting() > 0; i++) {
			std::this_thread::sleep_for(std::chrono::milliseconds(1));
			f.rack.collect();
		}
		ASSERT_EQ(f.rack.panelsWaiting(), 0u) << "the audio thread never let go of the old module";
	};
	for (int i = 0; i < 10; i++)
		reloadAndWait();
	const long baseline = heapInUse();
	for (int i = 0; i < 100; i++)
		reloadAndWait();
	const long growth = heapInUse() - baseline;
	driver.stop();

	auto bareCsound = [&]() {
		Csound* c = new Csound();
		c->SetOption((char*)"-n");
		c->SetOption((char*)"-d");
		c->SetHostImplementedAudioIO(1, 0);
		c->Compile(f.file.c_str());
		for (int k = 0; k < 8; k++)
			c->PerformKsmps();
		return c;
	};
	Csound* previous = bareCsound();
	for (int i = 0; i < 10; i++) {
		Csound* next = bareCsound();
		delete previous;
		previous = next;
	}
	const long bareBaseline = heapInUse();
	for (int i = 0; i < 100; i++) {
		Csound* next = bareCsound();
		delete previous;
		previous = next;
	}
	const long bareGrowth = heapInUse() - bareBaseline;
	delete previous;

	const long oneModule = [&]() {
		const long a = heapInUse();
		std::unique_ptr<rack::app::ModuleWidget> panel(rack::plugin::createModuleWithPanel(f.session.model));
		return heapInUse() - a;
	}();
	RecordProperty("heapGrowthPer100Reloads", std::to_string(growth));
	RecordProperty("csoundGrowthPer100Instances", std::to_string(bareGrowth));
	RecordProperty("oneModuleBytes", std::to_string(oneModule));
	EXPECT_GT(oneModule, 100000) << "a module and its panel are what a leak would lose";
	EXPECT_LT(growth, bareGrowth + 100 * 256)
		<< growth << " bytes more after 100 reloads; Csound alone keeps " << bareGrowth << "; one module is "
		<< oneModule;
	EXPECT_LT(growth, oneModule / 4);
	EXPECT_FLOAT_EQ(f.rack.module()->params[0].getValue(), 777.f);
	EXPECT_EQ(f.rack.reloads(), 110);
	EXPECT_EQ(f.audio.stats().swaps, 110u);
}
