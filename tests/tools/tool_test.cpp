// The quorbel command as a user runs it: its JSON, its WAV and CSV files,
// and its messages and exit codes for input it cannot use.
#include <gtest/gtest.h>
#include <jansson.h>
#include <sndfile.h>

#include "gfx/png_image.hpp"

#include <QuorbelParser.hpp>

#include "rack_flavour.hpp"
#include "tool_fixture.hpp"

#include <sys/wait.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <sstream>

namespace fs = std::filesystem;

namespace {

using namespace qtest;

// The form counts as a control as well, so the description yields five records. Ids are numbered
// by kind and not by position: the knob at index 1 is parameter 0, the combobox at index 2 is
// parameter 1, and the CV input at index 3 is input 0.
TEST_F(Tool, InspectJsonIsOneDocumentWithEveryControlInFileOrder) {
	const std::string file = instrument("Meter.csd",
		qtest::csd("form size(200, 380), colour(1, 2, 3)\n"
				   "rslider bounds(10, 20, 60, 60), channel(\"gain\"), range(0, 1, 0.5, 1, 0.01), text(\"Gain\")\n"
				   "combobox bounds(0, 0, 80, 20), channel(\"mode\"), text(\"a\", \"b\", \"c\")\n"
				   "cvinput channel(\"in\")\n"
				   "light channel(\"lamp\"), colour(300, -1, 5)\n",
			"sr = 44100\nksmps = 32\nnchnls = 1\n0dbfs = 1\ninstr 1\nendin\n", "i 1 0 z"));
	Result r = run({"inspect", "--json", file});
	ASSERT_EQ(r.exitCode, 0) << r.err;
	json_error_t error;
	// json_loads with flags 0 rejects anything but white space after the document, so a log line
	// printed to standard output would make this fail as surely as broken JSON.
	json_t* root = json_loads(r.out.c_str(), 0, &error);
	ASSERT_NE(root, nullptr) << "standard output is not one JSON document: " << error.text << "\n" << r.out;
	EXPECT_TRUE(json_is_true(json_object_get(root, "compiled")));
	EXPECT_EQ(json_integer_value(json_object_get(root, "ksmps")), 32);
	EXPECT_STREQ(json_string_value(json_object_get(root, "model")), "Meter");
	json_t* controls = json_object_get(root, "controls");
	ASSERT_EQ(json_array_size(controls), 5u);

	// The order is that of the description's lines; the loop below compares by index, so a new
	// control there needs its entry here at the same place.
	const char* types[] = {"form", "rslider", "combobox", "cvinput", "light"};
	// A record must carry these keys even when the description never names them. json_object_get
	// returns a null pointer for an absent key, but a JSON null is a real value and would pass, so
	// this tests presence and not content.
	const char* keys[] = {"type", "bounds", "range", "width", "height", "corners", "value", "channel", "caption",
		"textItems", "isParameter", "isLight", "file", "colour", "trackerColour", "outlineColour", "fontColour",
		"textColour", "colour0", "colour1"};
	for (size_t i = 0; i < 5; i++) {
		json_t* c = json_array_get(controls, i);
		EXPECT_STREQ(json_string_value(json_object_get(c, "type")), types[i]);
		for (const char* key : keys)
			EXPECT_NE(json_object_get(c, key), nullptr) << types[i] << " lacks " << key;
		EXPECT_EQ(json_array_size(json_object_get(c, "bounds")), 4u);
		EXPECT_EQ(json_array_size(json_object_get(c, "range")), 5u);
	}
	// The getters of jansson hand out borrowed references, valid while root lives. Nothing taken
	// from root is released by itself, and root is released once, after the last look at its
	// parts.
	json_t* knob = json_array_get(controls, 1);
	EXPECT_EQ(json_integer_value(json_object_get(knob, "paramId")), 0);
	EXPECT_EQ(json_integer_value(json_array_get(json_object_get(knob, "bounds"), 1)), 20);
	json_t* menu = json_array_get(controls, 2);
	EXPECT_EQ(json_integer_value(json_object_get(menu, "paramId")), 1);
	// The combobox has no range of its own; its maximum comes from its three texts.
	EXPECT_EQ(json_number_value(json_array_get(json_object_get(menu, "range"), 1)), 3);
	EXPECT_EQ(json_array_size(json_object_get(menu, "textItems")), 3u);
	EXPECT_EQ(json_integer_value(json_object_get(json_array_get(controls, 3), "inputId")), 0);
	json_t* lamp = json_array_get(controls, 4);
	EXPECT_TRUE(json_is_true(json_object_get(lamp, "isLight")));
	json_t* colour = json_object_get(lamp, "colour");
	// Components keep their low byte: 300 - 256 is 44 and -1 becomes 255. The fourth was not given
	// and comes out as 255, fully opaque.
	const int bytes[] = {44, 255, 5, 255};
	for (int k = 0; k < 4; k++)
		EXPECT_EQ(json_integer_value(json_array_get(colour, k)), bytes[k]) << "component " << k;
	json_decref(root);

	// The shortest text that reads back: 0.01, not its float's long expansion.
	EXPECT_NE(r.out.find("0.01"), std::string::npos) << r.out;
	// As a float, 0.01 is about 0.00999999978, so a printer that writes out too many digits would
	// leave this text in the output.
	EXPECT_EQ(r.out.find("0.0099999"), std::string::npos);

	// Whole numbers are written out, not as exponents that %g would pick.
	const std::string wide = instrument("Wide.csd",
		qtest::csd("rslider channel(\"f\"), range(20, 44100, 1500, 1, 0.001), value(2e7)\n",
			"sr = 44100\nksmps = 32\nnchnls = 1\n0dbfs = 1\ninstr 1\nendin\n", "i 1 0 z"));
	// 20000000 is the telling number here: %g with its six digits would print 2e+07. It also lies
	// far above the range's maximum of 44100 and still comes out whole, so inspect reports the
	// value as written and does not clamp it.
	r = run({"inspect", "--json", wide});
	ASSERT_EQ(r.exitCode, 0) << r.err;
	EXPECT_NE(r.out.find("\"range\": [20, 44100, 1500, 1, 0.001]"), std::string::npos) << r.out;
	EXPECT_NE(r.out.find("\"value\": 20000000"), std::string::npos) << r.out;
	EXPECT_EQ(r.out.find("e+"), std::string::npos) << r.out;
}

// Csound runs at the engine's rate, not the sr the orchestra declares, and
// inspect says so in both of its forms.
TEST_F(Tool, InspectShowsTheRateCsoundRunsAt) {
	// The declared 48000 differs from the engine's 44100 on purpose of the comparison: a tool that
	// echoed the orchestra's sr would be caught. The ksmps, in contrast, is taken over as
	// declared.
	const std::string file = instrument("Declared.csd",
		qtest::csd("rslider channel(\"k\")\n", "sr = 48000\nksmps = 16\nnchnls = 1\n0dbfs = 1\ninstr 1\nendin\n",
			"i 1 0 z"));
	Result r = run({"inspect", "--json", file});
	ASSERT_EQ(r.exitCode, 0) << r.err;
	json_error_t error;
	json_t* root = json_loads(r.out.c_str(), 0, &error);
	ASSERT_NE(root, nullptr) << error.text << "\n" << r.out;
	EXPECT_EQ(json_number_value(json_object_get(root, "sampleRate")), 44100.0) << r.out;
	EXPECT_EQ(json_integer_value(json_object_get(root, "ksmps")), 16);
	json_decref(root);
	r = run({"inspect", file});
	ASSERT_EQ(r.exitCode, 0) << r.err;
	EXPECT_NE(r.out.find("ksmps 16, sample rate 44100 Hz"), std::string::npos) << r.out;
}

// Every control type with every identifier: each record comes out of the
// JSON exactly as the reader made it, numbers and colours included.
TEST_F(Tool, InspectJsonHoldsEveryRecordOfEveryTypeAsTheReaderMadeIt) {
	// One record is made for each name, and its position in this list is worked into its numbers
	// and texts below.
	const char* types[] = {"form", "rslider", "cslider", "button", "checkbox", "combobox", "label", "groupbox", "image",
		"light", "cvinput", "cvoutput", "screw"};
	std::string description;
	int n = 0;
	for (const char* t : types) {
		const std::string k = std::to_string(n++);
		// The index varies the fields so that records swapped or mixed up would show. Type 3, the
		// button, gets bounds(3, 2.7, 30, 40), a default of 3.25, the colour 30, 2, 3 and
		// size(200, 380). Some lists are left short, such as outlinecolour(8, 9) and colour:1(21),
		// to bring in the components the reader fills in.
		description += std::string(t) + " bounds(" + k + ", 2.7, 30, 40), channel(\"c" + k + "\"), range(-1, 1e3, " + k +
			".25, 0.5, 0.01), value(0.1), text(\"a" + k + "\", \"b\", \"c\"), caption(\"Cap " + k +
			"\"), colour(" + k + "0, 2, 3), trackercolour(4, 5, 6, 7), outlinecolour(8, 9), fontcolour(300, -1, 11, 12), " +
			"textcolour(13, 14, 15, 16), colour:0(17, 18, 19, 20), colour:1(21), file(\"res/x" + k +
			".svg\"), corners(" + k + "), size(200, " + k + "80)\n";
	}
	const std::string file = instrument("Every.csd",
		qtest::csd(description, "sr = 44100\nksmps = 32\nnchnls = 1\n0dbfs = 1\ninstr 1\nendin\n", "i 1 0 z"));
	// The expected records come from calling the parser directly on the same file. The test
	// therefore ties the JSON to the parser's result and says nothing about what the parser should
	// make of the text.
	const std::vector<QuorbelControl> want = QuorbelParser::getQuorbelControlVector(file);
	ASSERT_EQ(want.size(), 13u);

	Result r = run({"inspect", "--json", file});
	ASSERT_EQ(r.exitCode, 0) << r.err;
	json_error_t error;
	json_t* root = json_loads(r.out.c_str(), 0, &error);
	ASSERT_NE(root, nullptr) << error.text;
	json_t* controls = json_object_get(root, "controls");
	ASSERT_EQ(json_array_size(controls), want.size());
	// The JSON holds a short decimal that jansson reads as a double. 0.1 as a double is not equal
	// to 0.1f widened to a double, so the number must go back to float before an exact comparison
	// can hold.
	auto number = [](json_t* v) { return (float)json_number_value(v); };
	for (size_t i = 0; i < want.size(); i++) {
		const QuorbelControl& w = want[i];
		json_t* c = json_array_get(controls, i);
		// Failures inside this loop are printed with the control's type; otherwise they would show
		// a key but not which record it belongs to.
		SCOPED_TRACE(w.type);
		// The right side is a std::string, so this compares the text and not the pointers.
		EXPECT_EQ(json_string_value(json_object_get(c, "type")), w.type);
		for (size_t b = 0; b < 4; b++)
			EXPECT_EQ(json_integer_value(json_array_get(json_object_get(c, "bounds"), b)), w.bounds[b]);
		for (size_t k = 0; k < 5; k++)
			EXPECT_EQ(number(json_array_get(json_object_get(c, "range"), k)), w.range[k]) << "range " << k;
		EXPECT_EQ(json_integer_value(json_object_get(c, "width")), w.width);
		EXPECT_EQ(json_integer_value(json_object_get(c, "height")), w.height);
		EXPECT_EQ(json_integer_value(json_object_get(c, "corners")), w.corners);
		EXPECT_EQ(number(json_object_get(c, "value")), w.value);
		EXPECT_EQ(json_string_value(json_object_get(c, "channel")), w.channel);
		EXPECT_EQ(json_string_value(json_object_get(c, "caption")), w.caption);
		EXPECT_EQ(json_string_value(json_object_get(c, "file")), w.file);
		EXPECT_EQ(json_is_true(json_object_get(c, "isParameter")), w.isParameter);
		EXPECT_EQ(json_is_true(json_object_get(c, "isLight")), w.isLight);
		json_t* items = json_object_get(c, "textItems");
		// The sizes must agree before the loop walks the texts by index, hence an assertion that
		// ends the test here.
		ASSERT_EQ(json_array_size(items), w.textItems.size());
		for (size_t t = 0; t < w.textItems.size(); t++)
			EXPECT_EQ(json_string_value(json_array_get(items, t)), w.textItems[t]);
		// The parser keeps colours as floats from 0 to 1 while the JSON holds bytes, so the loop
		// below converts with rounding. Byte 44 is stored as 44 / 255, which times 255 may land
		// just under 44; cutting off the fraction could then give 43.
		const std::pair<const char*, NVGcolor> colours[] = {{"colour", w.colour}, {"trackerColour", w.trackerColour},
			{"outlineColour", w.outlineColour}, {"fontColour", w.fontColour}, {"textColour", w.textColour},
			{"colour0", w.colour0}, {"colour1", w.colour1}};
		for (const auto& colour : colours)
			for (int k = 0; k < 4; k++)
				EXPECT_EQ(json_integer_value(json_array_get(json_object_get(c, colour.first), k)),
					std::lround(colour.second.rgba[k] * 255.f))
					<< colour.first << " component " << k;
	}
	json_decref(root);
}

// The controls come from the description, which can be read without Csound, so inspect still lists
// the one knob. What went wrong is told twice: as a false \"compiled\" in the JSON and as a
// message on standard error, where it cannot spoil the document.
TEST_F(Tool, InspectJsonStaysCleanWhenTheInstrumentFailsToCompile) {
	const std::string file = instrument("Broken.csd",
		qtest::csd("rslider channel(\"k\")\n", "sr = 44100\nksmps = 32\ninstr 1\nnot an opcode\nendin\n", "i 1 0 z"));
	Result r = run({"inspect", "--json", file});
	json_error_t error;
	json_t* root = json_loads(r.out.c_str(), 0, &error);
	ASSERT_NE(root, nullptr) << error.text << "\n" << r.out;
	EXPECT_TRUE(json_is_false(json_object_get(root, "compiled")));
	EXPECT_EQ(json_array_size(json_object_get(root, "controls")), 1u);
	json_decref(root);
	EXPECT_NE(r.err.find("Csound could not compile"), std::string::npos) << r.err;
}

// The instrument has two outputs, a sine of 5 V and a steady 2 V, so the scale can be read from a
// peak and from a plain level. By default a volt is written as 0.1; with --volts the samples are
// the voltages themselves.
TEST_F(Tool, RunWritesEachOutputAtRacksAudioScale) {
	const std::string file = instrument("Sine.csd", kSine);
	const std::string wavPath = dir + "/out.wav";
	Result r = run({"run", file, "--seconds", "0.5", "--out", wavPath});
	ASSERT_EQ(r.exitCode, 0) << r.err;
	Wav wav;
	ASSERT_TRUE(readWav(wavPath, wav));
	EXPECT_EQ(wav.rate, 44100);
	ASSERT_EQ(wav.channels, 2);
	// Half a second at 44100 Hz is 22050 frames; a frame holds one sample for each of the two
	// outputs.
	EXPECT_EQ(wav.frames(), 22050u);
	// Measuring starts at frame 1000, so the start of the sound cannot disturb the count of
	// crossings or the peak.
	EXPECT_NEAR(frequency(wav, 0, 1000, wav.frames()), 441.0, 0.5);
	EXPECT_NEAR(peak(wav, 0, 1000, wav.frames()), 0.5f, 0.001f) << "5 V is 0.5 at 10 V per full scale";
	// The second output is constant, so one sample, here the last, is enough: 2 V times 0.1 is
	// 0.2.
	EXPECT_NEAR(wav.at(wav.frames() - 1, 1), 0.2f, 1e-6f);

	Result volts = run({"run", file, "--samples", "1000", "--volts", "--out", wavPath});
	ASSERT_EQ(volts.exitCode, 0) << volts.err;
	ASSERT_TRUE(readWav(wavPath, wav));
	// The second run writes to the same path. 1000 frames in place of 22050 show that the old file
	// was replaced and not added to.
	EXPECT_EQ(wav.frames(), 1000u);
	EXPECT_FLOAT_EQ(wav.at(999, 1), 2.f);
}

TEST_F(Tool, ParameterChangesTakeEffectAtTheirTime) {
	const std::string file = instrument("Sine.csd", kSine);
	const std::string wavPath = dir + "/out.wav";
	const std::string csvPath = dir + "/lights.csv";
	// 5000 is beyond the knob's range: the quantity clamps it to 2000.
	Result r = run({"run", file, "--seconds", "1", "--param", "0=220", "--param", "0=5000@0.5", "--out", wavPath,
		"--lights", csvPath});
	ASSERT_EQ(r.exitCode, 0) << r.err;
	Wav wav;
	ASSERT_TRUE(readWav(wavPath, wav));
	// The change at 0.5 s falls on frame 22050. The first window stops 50 frames before it and the
	// second starts 950 frames after it, so neither pitch is measured across the change.
	EXPECT_NEAR(frequency(wav, 0, 1000, 22000), 220.0, 0.5);
	EXPECT_NEAR(frequency(wav, 0, 23000, 44100), 2000.0, 2.0);

	std::istringstream csv(qtest::readFile(csvPath));
	std::string line;
	std::getline(csv, line);
	EXPECT_EQ(line, "time,seen") << "each column is headed by its light's channel";
	std::vector<std::pair<double, double>> rows;
	while (std::getline(csv, line)) {
		double t, v;
		ASSERT_EQ(std::sscanf(line.c_str(), "%lf,%lf", &t, &v), 2) << line;
		rows.push_back({t, v});
	}
	// One second is 44100 samples, and 44100 / 10 is 4410.
	EXPECT_EQ(rows.size(), 4410u) << "one row per control period of 10 samples";
	// EXPECT_DOUBLE_EQ allows a difference of 4 units in the last place, so the CSV has to write
	// its times with nearly the full precision of a double. Rounded to six decimals, 0.000227,
	// this time would fail.
	EXPECT_DOUBLE_EQ(rows[1].first, 10 / 44100.0);
	// The light is read after each pass; the first pass still saw the
	// channel's initial value, the knob's value reaches the second.
	EXPECT_EQ(rows[1].second, 0);
	EXPECT_EQ(rows[2].second, 220);
	EXPECT_EQ(rows.back().second, 2000);
}

TEST_F(Tool, ConstantAndWaveInputsDriveTheCvInputs) {
	// With ksmps = 1 a control period is a single sample. The instrument copies input to output,
	// so what remains between the two is the shortest delay of the module, which the loop further
	// down pins to one sample.
	const std::string through = instrument("Through.csd",
		qtest::csd("cvinput channel(\"in\")\ncvoutput channel(\"out\")\n",
			"sr = 44100\nksmps = 1\nnchnls = 1\n0dbfs = 1\ninstr 1\na1 chnget \"in\"\nchnset a1, \"out\"\nendin\n",
			"i 1 0 z"));
	const std::string wavPath = dir + "/out.wav";
	// With --volts the constant 3 V should arrive in the file as 3, not 0.3. The last of the 100
	// frames is read, well after the delay.
	Result r = run({"run", through, "--samples", "100", "--in", "0=const:3", "--volts", "--out", wavPath});
	ASSERT_EQ(r.exitCode, 0) << r.err;
	Wav wav;
	ASSERT_TRUE(readWav(wavPath, wav));
	EXPECT_FLOAT_EQ(wav.at(99, 0), 3.f);

	// Its own output fed back in, at the same 10 V scale: one sample later.
	const std::string sine = instrument("Sine.csd", kSine);
	const std::string source = dir + "/source.wav";
	// The source is written without --volts and played back without it, so the factor of 0.1 on
	// the way out is undone on the way in. It has two channels, of which the single input is
	// expected to get the first.
	ASSERT_EQ(run({"run", sine, "--samples", "2000", "--out", source}).exitCode, 0);
	r = run({"run", through, "--samples", "3000", "--in", "0=wav:" + source, "--out", wavPath});
	ASSERT_EQ(r.exitCode, 0) << r.err;
	Wav in, out;
	ASSERT_TRUE(readWav(source, in));
	ASSERT_TRUE(readWav(wavPath, out));
	// Starting at 1 keeps i - 1 in range. The step of 97 samples 21 frames: output frame 98 must
	// equal source frame 97, frame 195 must equal frame 194, and so on to frame 1941.
	for (size_t i = 1; i < 2000; i += 97)
		EXPECT_FLOAT_EQ(out.at(i, 0), in.at(i - 1, 0)) << "frame " << i;
	// The source has 2000 frames and the run 3000, so frame 2500 tells silence apart from a file
	// that loops or holds its last sample.
	EXPECT_EQ(out.at(2500, 0), 0.f) << "after the file's end the input is 0 V";
}

// Given --slug, the name of the instrument file no longer counts: the folder, the .csd inside it,
// the plug-in and its module must agree on Other_Name-2, and Sine appears in none of them. The run
// matters here only because it stages the instrument.
TEST_F(Tool, InstrumentFileIsStagedAsAPluginFolderNamedAfterIt) {
	const std::string file = instrument("Sine.csd", kSine);
	qtest::writeFile(dir + "/include.orc", "; beside the instrument\n");
	Result r = run({"run", file, "--samples", "10", "--slug", "Other_Name-2"});
	ASSERT_EQ(r.exitCode, 0) << r.err;
	const std::vector<fs::path> folders = stagedFolders("Other_Name-2");
	// The folder is indexed next, so the test must stop if the search found none; two would mean
	// that one source was staged twice.
	ASSERT_EQ(folders.size(), 1u);
	const fs::path staged = folders[0];
	EXPECT_TRUE(fs::exists(staged / "Other_Name-2.csd"));
	EXPECT_TRUE(fs::exists(staged / "plugin.so"));
	EXPECT_TRUE(fs::exists(staged / "res/Vera-Bold.ttf"));
	EXPECT_TRUE(fs::exists(staged / "include.orc")) << "files beside the instrument stay reachable";
	json_error_t error;
	json_t* manifest = json_load_file((staged / "plugin.json").c_str(), 0, &error);
	ASSERT_NE(manifest, nullptr) << error.text;
	EXPECT_STREQ(json_string_value(json_object_get(manifest, "slug")), "Other_Name-2");
	// A missing \"modules\" list or an empty one gives a null pointer here, which the jansson
	// getters pass on; the comparison after it then fails without a crash.
	json_t* module = json_array_get(json_object_get(manifest, "modules"), 0);
	EXPECT_STREQ(json_string_value(json_object_get(module, "slug")), "Other_Name-2");
	json_decref(manifest);
}

// One command line that must be refused. The name becomes part of the test's name, so it has to be
// unique and made of letters, digits and underscores, as GoogleTest requires. messagePart is
// searched for anywhere in standard error and need not be the whole message.
struct BadRun {
	const char* name;
	std::vector<std::string> args;  // "@" is replaced by the instrument's path
	const char* messagePart;
};

// GoogleTest finds this through argument-dependent lookup, so it must stay in the namespace of
// BadRun. Without it a failing case would be shown as a dump of the struct's bytes.
void PrintTo(const BadRun& c, std::ostream* os) {
	*os << c.name;
}

// Tool already derives from testing::Test, so only the parameter interface is added. PackErrors
// further down derives from this class to run other cases through a body of its own.
class ToolErrors : public Tool, public ::testing::WithParamInterface<BadRun> {};

TEST_P(ToolErrors, RefusedWithAMessageAndAFailingExitCode) {
	const BadRun& c = GetParam();
	const std::string file = instrument("Sine.csd", kSine);
	// The space in the stem keeps it from serving as a slug, which the StemIsNoSlug case relies
	// on.
	instrument("my synth.csd", kSine);
	instrument("NoOutputs.csd", qtest::csd("rslider channel(\"k\")\n",
		"sr = 44100\nksmps = 10\nnchnls = 1\n0dbfs = 1\ninstr 1\nendin\n", "i 1 0 z"));
	// An empty file: it exists but has no WAV header, which sets NotAWave apart from MissingWave.
	qtest::writeFile(dir + "/48k.wav", "");
	std::vector<std::string> args;
	for (std::string a : c.args) {
		// An '@' is replaced wherever it stands, so \"0=wav:@none.wav\" becomes \"0=wav:\"
		// followed by the full path. An argument with \"@@\" is left as it is. The loop looks
		// again from the start after each replacement, so it ends only if the folder's own path
		// has no '@'.
		for (size_t at; (at = a.find('@')) != std::string::npos && a.find("@@") == std::string::npos;)
			a.replace(at, 1, dir + "/");
		args.push_back(a);
	}
	Result r = run(args);
	EXPECT_NE(r.exitCode, 0) << r.err;
	EXPECT_NE(r.err.find(c.messagePart), std::string::npos) << r.err;
	// Several cases name never.wav as their --out. They must be refused before the output file is
	// created, not after.
	EXPECT_FALSE(fs::exists(dir + "/never.wav"));
}

// Some messages quote a count from the instrument. Sine.csd has no CV input, so even input 0 is
// too high, and one knob, so parameter 1 is the first that does not exist. UnwritableOut names a
// folder that was never made, so the file cannot be opened for writing.
const BadRun kBadRuns[] = {
	{"SecondsAndSamples", {"run", "@Sine.csd", "--seconds", "1", "--samples", "10"}, "cannot be given together"},
	{"MissingFile", {"run", "@Nothing.csd"}, "no such file or folder"},
	{"StemIsNoSlug", {"run", "@my synth.csd"}, "pass --slug"},
	{"BadSlug", {"run", "@Sine.csd", "--slug", "a/b"}, "'/'"},
	{"NoSuchInput", {"run", "@Sine.csd", "--in", "0=const:1", "--out", "@never.wav"}, "0 CV input"},
	{"NoSuchParameter", {"run", "@Sine.csd", "--param", "1=3", "--out", "@never.wav"}, "1 parameter"},
	{"BadSignal", {"run", "@Sine.csd", "--in", "0=triangle:3"}, "triangle"},
	{"MissingWave", {"run", "@Sine.csd", "--in", "0=wav:@none.wav"}, "none.wav"},
	{"NotAWave", {"run", "@Sine.csd", "--in", "0=wav:@48k.wav"}, "48k.wav"},
	{"NoOutputs", {"run", "@NoOutputs.csd", "--out", "@never.wav"}, "no CV outputs"},
	{"UnwritableOut", {"run", "@Sine.csd", "--out", "@missing/dir/x.wav"}, "cannot write"},
};

// The last argument turns the case's name into the test's name, for example
// Runs/ToolErrors.RefusedWithAMessageAndAFailingExitCode/BadSlug, which can be used to run a
// single case.
INSTANTIATE_TEST_SUITE_P(Runs, ToolErrors, ::testing::ValuesIn(kBadRuns),
	[](const ::testing::TestParamInfo<BadRun>& i) { return std::string(i.param.name); });

// The file is a proper WAV and differs from what the run accepts in its rate alone: the engine
// runs at 44100 Hz, and the input is turned down, not resampled. The message has to name the
// file's own rate.
TEST_F(Tool, WaveInputAtAnotherRateIsRefused) {
	const std::string file = instrument("Sine.csd", kSine);
	const std::string wav48 = dir + "/48k.wav";
	SF_INFO info = {};
	info.samplerate = 48000;
	info.channels = 1;
	info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
	SNDFILE* f = sf_open(wav48.c_str(), SFM_WRITE, &info);
	ASSERT_NE(f, nullptr);
	float zero[16] = {};
	sf_writef_float(f, zero, 16);
	// Closing the file completes its header and flushes the samples, so it must come before the
	// command opens it.
	sf_close(f);
	const std::string through = instrument("In.csd",
		qtest::csd("cvinput channel(\"in\")\n", "sr = 44100\nksmps = 10\ninstr 1\nendin\n", "i 1 0 z"));
	Result r = run({"run", through, "--in", "0=wav:" + wav48});
	EXPECT_EQ(r.exitCode, 2);
	EXPECT_NE(r.err.find("48000"), std::string::npos) << r.err;
}

// An orchestra with an error is not refused like a bad option. The module still runs, its output
// stays at 0 V for the asked length, and the WAV is written; the failure shows in the message and
// the exit code.
TEST_F(Tool, UncompilableInstrumentRunsSilentAndSaysSo) {
	const std::string file = instrument("Broken.csd",
		qtest::csd("cvoutput channel(\"out\")\n", "sr = 44100\nksmps = 10\ninstr 1\nnope\nendin\n", "i 1 0 z"));
	const std::string wavPath = dir + "/out.wav";
	Result r = run({"run", file, "--samples", "100", "--out", wavPath});
	// The code is 1 here, while the refused input around this test gives 2, so a script can tell
	// an instrument that failed from a command that was wrong.
	EXPECT_EQ(r.exitCode, 1);
	EXPECT_NE(r.err.find("did not compile"), std::string::npos) << r.err;
	Wav wav;
	ASSERT_TRUE(readWav(wavPath, wav));
	// peak takes the largest absolute value, so exactly 0 over the whole file means there is no
	// sample other than zero.
	EXPECT_EQ(peak(wav, 0, 0, wav.frames()), 0.f);
}


// A knob, a checkbox over a bright form, and one output that plays the
// knob's value as a voltage, so what the mouse did can be heard.
const std::string kPlayable = qtest::csd(
	"form size(150, 380), colour(0, 0, 255)\n"
	"rslider bounds(10, 10, 80, 80), channel(\"k\"), range(0, 10, 2, 1, 0.01)\n"
	"checkbox bounds(10, 100, 80, 30), channel(\"c\")\n"
	"cvoutput bounds(10, 300, 24, 24), channel(\"out\")\n",
	"sr = 44100\nksmps = 10\nnchnls = 1\n0dbfs = 1\n"
	"instr 1\nk1 chnget \"k\"\nk2 chnget \"c\"\nchnset a(k1 + 100 * k2), \"out\"\nendin\n",
	"i 1 0 z");

// The form is 150 by 380, and the picture has that many pixels times the zoom. All three cases
// write to the same path, so the size read back must be that of the latest run.
TEST_F(Tool, PanelPictureIsThePanelsSizeTimesTheZoom) {
	const std::string file = instrument("Play.csd", kPlayable);
	const std::string png = dir + "/panel.png";
	struct Case {
		const char* zoom;
		int width, height;
	} cases[] = {{"1", 150, 380}, {"2", 300, 760}, {"0.5", 75, 190}};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.zoom);
		Result r = run({"panel", file, "--png", png, "--zoom", c.zoom});
		ASSERT_EQ(r.exitCode, 0) << r.err;
		quorbel::gfx::RgbaImage image;
		std::string error;
		ASSERT_TRUE(quorbel::gfx::readPng(png, &image, &error)) << error;
		EXPECT_EQ(image.width, c.width);
		EXPECT_EQ(image.height, c.height);
		// The form's blue shows in a corner no widget covers.
		const int x = image.width * 2 / 3, y = image.height / 2;
		// Four bytes make a pixel: red, green, blue, alpha. At zoom 1 the point is (100, 190),
		// right of the knob and the checkbox, which end at x = 90, and above the output at y =
		// 300. Zoom 0.5 gives (50, 95) and zoom 2 gives (200, 380), the same spot on the panel.
		const uint8_t* p = &image.pixels[((size_t)y * image.width + x) * 4];
		EXPECT_EQ(p[2], 255);
		// Blue and alpha must be full, but red may reach 39, which leaves room for shading over
		// the form's colour.
		EXPECT_LT(p[0], 40);
		EXPECT_EQ(p[3], 255);
	}
	// The form is 150 wide and the expected preview 120, so this check can tell the bare artwork
	// from the panel itself.
	Result preview = run({"panel", file, "--png", png, "--preview"});
	ASSERT_EQ(preview.exitCode, 0) << preview.err;
	quorbel::gfx::RgbaImage image;
	std::string error;
	ASSERT_TRUE(quorbel::gfx::readPng(png, &image, &error)) << error;
	EXPECT_EQ(image.width, 120) << "the module browser shows the bare artwork, 120 px wide";
	EXPECT_EQ(image.height, 380);
}

// A form without a size has a width of 0, and one of 20000 goes past the limit of 16384 that the
// message names. Both are found out by the command itself, with exit code 2 and the numbers in the
// message.
TEST_F(Tool, PanelsThatCannotBeDrawnAreRefusedWithoutAFile) {
	const std::string narrow = instrument("Narrow.csd",
		qtest::csd("form colour(1, 2, 3)\n", "sr = 44100\nksmps = 10\ninstr 1\nendin\n", "i 1 0 z"));
	const std::string wide = instrument("Wide.csd",
		qtest::csd("form size(20000, 380)\n", "sr = 44100\nksmps = 10\ninstr 1\nendin\n", "i 1 0 z"));
	const std::string png = dir + "/never.png";
	Result r = run({"panel", narrow, "--png", png});
	EXPECT_EQ(r.exitCode, 2);
	EXPECT_NE(r.err.find("0 x 380"), std::string::npos) << r.err;
	r = run({"panel", wide, "--png", png});
	EXPECT_EQ(r.exitCode, 2);
	EXPECT_NE(r.err.find("16384"), std::string::npos) << r.err;
	r = run({"panel", narrow, "--png", png, "--zoom", "0"});
	EXPECT_EQ(r.exitCode, 2);
	// The runs above share this path and nothing removes the file between them, so one look at the
	// end covers them all.
	EXPECT_FALSE(fs::exists(png));
}

TEST_F(Tool, ScriptedMouseActionsPlayThePanel) {
	// The instrument plays the knob plus 100 times the checkbox, so one sample tells the state of
	// both: 103 means the checkbox is on and the knob at 3. The points used below, (50, 50) and
	// (50, 115), are the centres of the two widgets.
	const std::string file = instrument("Play.csd", kPlayable);
	const std::string wavPath = dir + "/out.wav";
	const std::string patchPath = dir + "/patch.json";
	// 100 px up on a 0..10 knob is +1.5 in Rack v1, +1 in Rack 2; the
	// checkbox goes on at 0.5 s; a double click at 0.8 s puts the knob back
	// to 2.
	const float dragged = 2.f + 100 * qtest::kKnobPerPixel * 10;
	// The third number of --drag is the movement in pixels, negative being up. kKnobPerPixel is
	// the share of the knob's range moved per pixel: at 0.001, 100 pixels on a range of 10 add 1
	// and the knob ends at 3; at 0.0015 they add 1.5 and it ends at 3.5.
	Result r = run({"run", file, "--seconds", "1", "--volts", "--out", wavPath, "--drag", "50,50,-100@0.2",
		"--press", "50,115@0.5", "--double-click", "50,50@0.8", "--save-patch", patchPath});
	ASSERT_EQ(r.exitCode, 0) << r.err;
	Wav wav;
	ASSERT_TRUE(readWav(wavPath, wav));
	// The four frames checked lie between the actions. The drag falls on frame 8820, the press on
	// 22050 and the double click on 35280, so 4410 comes before any of them, 19000 after the drag,
	// 30000 after the press and 44000 after the double click, which resets the knob but leaves the
	// checkbox on.
	EXPECT_FLOAT_EQ(wav.at(4410, 0), 2.f);
	EXPECT_NEAR(wav.at(19000, 0), dragged, 1e-4f) << "smoothed to the dragged value by then";
	EXPECT_NEAR(wav.at(30000, 0), 100.f + dragged, 1e-4f);
	EXPECT_NEAR(wav.at(44000, 0), 102.f, 1e-4f);

	json_error_t error;
	json_t* patch = json_load_file(patchPath.c_str(), 0, &error);
	ASSERT_NE(patch, nullptr) << error.text;
	EXPECT_EQ(json_integer_value(json_object_get(patch, "id")), 0);
	EXPECT_STREQ(json_string_value(json_object_get(patch, "model")), "Play");
	EXPECT_EQ(json_string_value(json_object_get(patch, "version")), rack::APP_VERSION_MAJOR + ".0.0");
	// The saved module carries 1000 parameters although this instrument uses two. The used ones
	// come first, in the order of the description: the knob is 0 and the checkbox 1.
	EXPECT_EQ(json_array_size(json_object_get(patch, "params")), 1000u);
	json_t* p1 = json_array_get(json_object_get(patch, "params"), 1);
	EXPECT_EQ(json_number_value(json_object_get(p1, "value")), 1.0);
	json_decref(patch);

	// The saved module restored into a fresh run: the checkbox stays on,
	// though only from the first control pass (the channel starts at the
	// control's value).
	r = run({"run", file, "--samples", "100", "--volts", "--out", wavPath, "--patch", patchPath});
	ASSERT_EQ(r.exitCode, 0) << r.err;
	ASSERT_TRUE(readWav(wavPath, wav));
	// Frame 15 lies in the second control period of 10 samples, where the output is still 0. By
	// frame 99 the restored values are heard: 2 from the knob and 100 from the checkbox.
	EXPECT_FLOAT_EQ(wav.at(15, 0), 0.f);
	EXPECT_FLOAT_EQ(wav.at(99, 0), 102.f);

	// The plug-in's name matches and only the model differs, so this shows that the model is
	// compared too. The message must name the model found in the file.
	qtest::writeFile(patchPath, R"({"id": 4, "plugin": "Play", "model": "Other", "params": []})");
	r = run({"run", file, "--samples", "100", "--patch", patchPath});
	EXPECT_EQ(r.exitCode, 2);
	EXPECT_NE(r.err.find("Other"), std::string::npos) << r.err;
}

// A run saves the module as a preset (.vcvm, the name given one when it has
// no extension) and a later run starts from it; a whole patch or a preset of
// another model is refused with the file's name, before anything plays.
TEST_F(Tool, PresetsSavedAndStartedFrom) {
	const std::string file = instrument("Play.csd", kPlayable);
	const std::string wavPath = dir + "/out.wav";
	// 7.5 is not the knob's default of 2, so the later run can only have it from the preset. The
	// name is given without an extension and the file is looked for with .vcvm added.
	Result r = run({"run", file, "--samples", "10", "--param", "0=7.5", "--save-preset", dir + "/loud"});
	ASSERT_EQ(r.exitCode, 0) << r.err;
	ASSERT_TRUE(fs::exists(dir + "/loud.vcvm"));
	r = run({"run", file, "--samples", "100", "--volts", "--out", wavPath, "--preset", dir + "/loud.vcvm"});
	ASSERT_EQ(r.exitCode, 0) << r.err;
	Wav wav;
	ASSERT_TRUE(readWav(wavPath, wav));
	EXPECT_FLOAT_EQ(wav.at(99, 0), 7.5f) << "the preset's knob, from the first control pass";

	struct Case {
		std::string text, says;
	};
	const Case cases[] = {
		{R"({"modules": []})", "a whole patch, not a module preset"},
		{R"({"plugin": "Play", "model": "Other", "params": []})", "Other"},
		{R"({"params": [})", "bad.vcvm:1"},
	};
	// The cases are a whole patch, a preset of another model and broken JSON. For the last the
	// message gives the file and the line, \"bad.vcvm:1\", since the error is in the first line.
	for (const Case& c : cases) {
		qtest::writeFile(dir + "/bad.vcvm", c.text);
		// The successful run above left a WAV at this path. Unless it is removed first, the check
		// that nothing was written would find that old file.
		std::remove(wavPath.c_str());
		r = run({"run", file, "--samples", "100", "--out", wavPath, "--preset", dir + "/bad.vcvm"});
		EXPECT_EQ(r.exitCode, 2) << c.says;
		EXPECT_NE(r.err.find("--preset " + dir + "/bad.vcvm"), std::string::npos) << r.err;
		EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
		EXPECT_FALSE(fs::exists(wavPath)) << "nothing written";
	}
	// The same good preset is given to both options, so the refusal must come from the two being
	// used together and not from the file.
	r = run({"run", file, "--samples", "10", "--patch", dir + "/loud.vcvm", "--preset", dir + "/loud.vcvm"});
	EXPECT_EQ(r.exitCode, 2);
	EXPECT_NE(r.err.find("give one"), std::string::npos) << r.err;
}

TEST_F(Tool, ActionsAtOneTimeRunInTheOrderGiven) {
	const std::string file = instrument("Play.csd", kPlayable);
	const std::string patchPath = dir + "/patch.json";
	// Runs the given actions and returns the knob's value from the saved patch. The fixed options
	// go in front, so the actions keep the order in which the caller wrote them, which is what is
	// being tested.
	auto knobAfter = [&](std::vector<std::string> args) {
		args.insert(args.begin(), {"run", file, "--samples", "10", "--save-patch", patchPath});
		Result r = run(args);
		EXPECT_EQ(r.exitCode, 0) << r.err;
		json_t* patch = json_load_file(patchPath.c_str(), 0, nullptr);
		double v = json_number_value(json_object_get(json_array_get(json_object_get(patch, "params"), 0), "value"));
		json_decref(patch);
		return v;
	};
	// The same two actions are tried in both orders. Setting 7 and then initialising leaves the
	// default of 2; initialising first leaves 7. A tool that grouped actions by their kind would
	// fail one of the two.
	EXPECT_EQ(knobAfter({"--param", "0=7@0", "--initialise", "0"}), 2.0);
	EXPECT_EQ(knobAfter({"--initialise", "0", "--param", "0=7@0"}), 7.0);
	// With the same seed two separate runs must reach the same value. The last check makes sure
	// that randomising did something, as two untouched knobs would be equal as well.
	const double a = knobAfter({"--randomise", "0", "--seed", "5"});
	const double b = knobAfter({"--randomise", "0", "--seed", "5"});
	EXPECT_EQ(a, b);
	EXPECT_NE(a, 2.0);
}

// Csound runs at the engine's rate, so the Voice is in tune and in time at
// any rate the rack runs at, whatever sr its orchestra declares.
class VoiceAtRate : public Tool, public ::testing::WithParamInterface<int> {};

TEST_P(VoiceAtRate, PlaysItsSequenceAtThePitchItsKnobsSet) {
	// Triangle, filter open, no resonance, long decay: the first step of the
	// phrase is C4 (0 V on the pitch input and the knob at 24, no transposition).
	const int rate = GetParam();
	// Turns seconds into a frame at the rate under test, dropping the fraction, so the windows
	// cover the same stretch of time at each rate: 0.05 s is frame 2205 at 44100 Hz and 4800 at
	// 96000 Hz.
	auto frame = [&](double seconds) { return (size_t)(seconds * rate); };
	const std::string wavPath = dir + "/voice.wav";
	const std::vector<std::string> knobs = {"--param", "0=24", "--param", "1=1", "--param", "2=0", "--param", "3=2",
		"--param", "5=3"};
	std::vector<std::string> args = {"run", "--rate", std::to_string(rate), "--seconds", "0.5", "--out", wavPath,
		"--volts"};
	// Both runs in this test get the same knobs, so the voltage on the input is what sets their
	// pitches apart. No instrument is named, so the command plays its bundled example.
	args.insert(args.end(), knobs.begin(), knobs.end());
	Result r = run(args);
	ASSERT_EQ(r.exitCode, 0) << r.err;
	Wav wav;
	ASSERT_TRUE(readWav(wavPath, wav));
	ASSERT_EQ(wav.rate, rate);
	// The window closes at 0.226 s, before the second step begins at 0.25 s, and the next one
	// opens at 0.26 s. Three semitones up from 261.63 Hz is a factor of 2 to the power 3 / 12,
	// about 311.13 Hz.
	EXPECT_NEAR(frequency(wav, 0, frame(0.05), frame(0.226)), 261.63, 1.5) << "C4";
	// The second step, 0.25 s later, is three semitones up.
	EXPECT_NEAR(frequency(wav, 0, frame(0.26), frame(0.45)), 261.63 * std::pow(2.0, 3 / 12.0), 2.0);
	const float level = peak(wav, 0, 0, wav.frames());
	EXPECT_GT(level, 2.f);
	EXPECT_LE(level, 6.f) << "about Rack's 5 V audio level";

	// One octave up on the V/Oct input doubles the pitch.
	args = {"run", "--rate", std::to_string(rate), "--seconds", "0.25", "--out", wavPath, "--volts", "--in",
		"0=const:1"};
	args.insert(args.end(), knobs.begin(), knobs.end());
	r = run(args);
	ASSERT_EQ(r.exitCode, 0) << r.err;
	ASSERT_TRUE(readWav(wavPath, wav));
	// One volt is one octave, so 261.63 Hz becomes about 523.25 Hz. The tolerance is doubled along
	// with the pitch. This run stops at 0.25 s, so it holds the first step alone.
	EXPECT_NEAR(frequency(wav, 0, frame(0.05), frame(0.226)), 523.25, 3.0);
}

INSTANTIATE_TEST_SUITE_P(Rates, VoiceAtRate, ::testing::Values(44100, 48000, 96000),
	[](const ::testing::TestParamInfo<int>& i) { return std::to_string(i.param) + "Hz"; });

// A short click makes the repeats easy to find: what sounds outside its 32 samples comes from the
// delay. The test measures the click, the gap after it and the first two repeats.
TEST_F(Tool, EchoRepeatsAClickAtItsDelayTimeEachRepeatQuieter) {
	const std::string click = dir + "/click.wav";
	SF_INFO info = {};
	info.samplerate = 44100;
	info.channels = 1;
	info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
	SNDFILE* f = sf_open(click.c_str(), SFM_WRITE, &info);
	ASSERT_NE(f, nullptr);
	std::vector<float> samples(44100, 0.f);
	for (int i = 0; i < 32; i++)
		samples[i] = 5.f;  // 5 V for 32 samples, in volts as the run reads it
	sf_writef_float(f, samples.data(), (sf_count_t)samples.size());
	sf_close(f);

	const std::string wavPath = dir + "/echo.wav";
	// The --volts option applies to the input file as well, so a sample of 5 is 5 V. Without it,
	// at 10 V per full scale, the same file would mean 50 V. At 1.2 s the run is long enough for
	// the second repeat at 0.75 s.
	Result r = run({"run", QUORBEL_EXAMPLES "/Echo", "--seconds", "1.2", "--in", "0=wav:" + click, "--volts",
		"--out", wavPath});
	ASSERT_EQ(r.exitCode, 0) << r.err;
	Wav wav;
	ASSERT_TRUE(readWav(wavPath, wav));
	// 0.375 times 44100 is 16537.5, cut to 16537. The windows below reach from 200 frames before a
	// repeat to 800 after it, so half a frame or a small shift does not matter.
	const size_t delay = (size_t)(0.375 * 44100);
	// 3 V left of the 5 V click means that the dry share is 0.6.
	EXPECT_NEAR(peak(wav, 0, 0, 100), 3.f, 0.01f) << "the dry click at 1 - mix";
	EXPECT_LT(peak(wav, 0, 2000, delay - 500), 0.01f) << "silence until the first repeat";
	const float first = peak(wav, 0, delay - 200, delay + 800);
	const float second = peak(wav, 0, 2 * delay - 200, 2 * delay + 800);
	EXPECT_GT(first, 0.3f);
	EXPECT_GT(second, 0.05f);
	// The second repeat must be at least a fifth weaker than the first. The lower bounds above
	// keep this from passing on two stretches of silence.
	EXPECT_LT(second, first * 0.8f);
}

TEST_F(Tool, BundledExampleRunsWithoutArguments) {
	const std::string wavPath = dir + "/voice.wav";
	Result r = run({"run", "--seconds", "1", "--out", wavPath});
	ASSERT_EQ(r.exitCode, 0) << r.err;
	Wav wav;
	ASSERT_TRUE(readWav(wavPath, wav));
	// The file is at the default scale, where 0.05 stands for 0.5 V and the upper bound of 1 for
	// 10 V.
	EXPECT_GT(peak(wav, 0, 0, wav.frames()), 0.05f) << "the example should be audible on its own";
	EXPECT_LE(peak(wav, 0, 0, wav.frames()), 1.f);
}


// ---------------------------------------------------------------- pack

// The sine with an image and an include of its own, as a user keeps them
// beside the instrument.
const std::string kPackedSine = qtest::csd(
	"form size(120, 380)\n"
	"image bounds(0, 0, 40, 40), file(\"art/logo.svg\")\n"
	"rslider bounds(10, 50, 60, 60), channel(\"freq\"), range(20, 2000, 441, 1, 1)\n"
	"cvoutput bounds(10, 300, 24, 24), channel(\"out\")\n",
	"sr = 44100\nksmps = 10\nnchnls = 1\n0dbfs = 1\n#include \"tone.orc\"\n", "i 1 0 z");

// This is the whole instr block, which the packed sine pulls in by the name tone.orc. A pack that
// left the include behind would therefore have nothing to play, and the pitch measured after the
// move would be missing.
const char* const kTone = "instr 1\nkf chnget \"freq\"\na1 poscil 5, kf\nchnset a1, \"out\"\nendin\n";

// Packs an instrument with an include and an image, checks the files and the manifest, then moves
// the folder away, deletes the sources and plays it. The last part is what shows that nothing in
// the pack points back to where it came from.
TEST_F(Tool, PackedFolderStandsAloneAndPlaysUnderOneName) {
	fs::create_directories(dir + "/src/art");
	const std::string file = dir + "/src/Sine.csd";
	qtest::writeFile(file, kPackedSine);
	qtest::writeFile(dir + "/src/tone.orc", kTone);
	qtest::writeFile(dir + "/src/art/logo.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"4\" height=\"4\"/>");
	qtest::writeFile(dir + "/src/unrelated.txt", "not named by the instrument");
	// The option --tag may be repeated, and the tags must keep their order. The slug names the
	// folder, the .csd and the module, while --name gives the title with its space.
	Result r = run({"pack", file, "--slug", "Sine-Lab", "--name", "Sine Lab", "--out", dir + "/out", "--tag",
		"Oscillator", "--tag", "Synth voice", "--author", "A. Person", "--license", "GPL-3.0-or-later"});
	ASSERT_EQ(r.exitCode, 0) << r.err;

	const fs::path folder = fs::path(dir) / "out/Sine-Lab";
	// The instrument is renamed to the slug, but the include and the image keep their relative
	// paths, because the instrument's text refers to them by those.
	for (const char* f : {"plugin.so", "plugin.json", "Sine-Lab.csd", "tone.orc", "art/logo.svg",
			 "res/QuorbelRack.svg", "res/Port.svg", "res/Screw.svg", "res/choice.svg", "res/Vera-Bold.ttf"}) {
		EXPECT_TRUE(fs::is_regular_file(folder / f)) << f;
		// is_regular_file follows links, so a link to a good file would pass the check above it;
		// this one is needed to tell a copy from a link.
		EXPECT_FALSE(fs::is_symlink(folder / f)) << f << " must be a copy, not a link";
	}
	EXPECT_FALSE(fs::exists(folder / "unrelated.txt"));

	json_error_t error;
	json_t* manifest = json_load_file((folder / "plugin.json").c_str(), 0, &error);
	ASSERT_NE(manifest, nullptr) << error.text;
	auto text = [](json_t* o, const char* key) {
		const char* v = json_string_value(json_object_get(o, key));
		return std::string(v ? v : "<none>");
	};
	EXPECT_EQ(text(manifest, "slug"), "Sine-Lab");
	EXPECT_EQ(text(manifest, "name"), "Sine Lab");
	EXPECT_EQ(text(manifest, "version"), rack::APP_VERSION_MAJOR + ".0.0");
	EXPECT_EQ(text(manifest, "license"), "GPL-3.0-or-later");
	EXPECT_EQ(text(manifest, "author"), "A. Person");
	json_t* modules = json_object_get(manifest, "modules");
	ASSERT_EQ(json_array_size(modules), 1u);
	json_t* module = json_array_get(modules, 0);
	EXPECT_EQ(text(module, "slug"), "Sine-Lab");
	EXPECT_EQ(text(module, "name"), "Sine Lab");
	json_t* tags = json_object_get(module, "tags");
	ASSERT_EQ(json_array_size(tags), 2u);
	EXPECT_STREQ(json_string_value(json_array_get(tags, 1)), "Synth voice");
	json_decref(manifest);

	// Moved elsewhere, with the sources gone, it still loads as Rack loads it
	// and plays: the include and the image came along.
	fs::rename(folder, fs::path(dir) / "Sine-Lab");
	// With the sources deleted, a path left pointing into src would make the next run fail.
	fs::remove_all(fs::path(dir) / "src");
	const std::string wavPath = dir + "/sine.wav";
	// The run takes a packed folder in place of a .csd.
	r = run({"run", dir + "/Sine-Lab", "--seconds", "0.5", "--out", wavPath});
	ASSERT_EQ(r.exitCode, 0) << r.err;
	EXPECT_NE(r.err.find("Sine-Lab"), std::string::npos) << r.err;
	Wav wav;
	ASSERT_TRUE(readWav(wavPath, wav));
	EXPECT_NEAR(frequency(wav, 0, 4410, wav.frames()), 441.0, 0.5);
	EXPECT_NEAR(peak(wav, 0, 4410, wav.frames()), 0.5f, 0.01f);
	r = run({"inspect", "--json", dir + "/Sine-Lab"});
	ASSERT_EQ(r.exitCode, 0) << r.err;
	EXPECT_NE(r.out.find("art/logo.svg"), std::string::npos);
}

TEST_F(Tool, PackReplacesAFolderOnlyWhenForced) {
	const std::string file = instrument("Sine.csd", kSine);
	const std::string out = dir + "/out";
	ASSERT_EQ(run({"pack", file, "--out", out}).exitCode, 0);
	// This file serves as a marker. It must survive the refused pack and be gone after the forced
	// one, which shows that --force replaces the folder and does not just write over the files it
	// knows.
	qtest::writeFile(out + "/Sine/stale.txt", "from before");
	Result again = run({"pack", file, "--out", out});
	EXPECT_EQ(again.exitCode, 2);
	EXPECT_NE(again.err.find("--force"), std::string::npos) << again.err;
	EXPECT_TRUE(fs::exists(out + "/Sine/stale.txt")) << "a refused pack leaves the folder alone";
	ASSERT_EQ(run({"pack", file, "--out", out, "--force"}).exitCode, 0);
	EXPECT_FALSE(fs::exists(out + "/Sine/stale.txt"));
	EXPECT_TRUE(fs::exists(out + "/Sine/Sine.csd"));
}

// The instrument sits in a folder named after itself, so packing into projects makes the target,
// projects/Sine, the very folder that holds the source.
TEST_F(Tool, PackNeverWritesOutsideItsFolderNorDeletesTheInstrument) {
	fs::create_directories(dir + "/projects/Sine");
	const std::string file = dir + "/projects/Sine/Sine.csd";
	qtest::writeFile(file, qtest::csd("image bounds(0, 0, 40, 40), file(\"../logo.svg\")\n"
									  "cvoutput bounds(10, 300, 24, 24), channel(\"out\")\n",
							   "sr = 44100\nksmps = 10\nnchnls = 1\n0dbfs = 1\ninstr 1\nendin\n", "i 1 0 z"));
	qtest::writeFile(dir + "/projects/logo.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"4\" height=\"4\"/>");

	// Packing into the folder that holds the instrument would delete it.
	Result r = run({"pack", file, "--out", dir + "/projects", "--force"});
	// The --force option was given and is still refused: it permits replacing an old pack, not the
	// instrument's own folder.
	EXPECT_EQ(r.exitCode, 2);
	EXPECT_NE(r.err.find("holds the instrument"), std::string::npos) << r.err;
	EXPECT_TRUE(fs::exists(file));

	// An image above the instrument's folder is not copied above the pack.
	r = run({"pack", file, "--out", dir + "/out/deep"});
	// An image that lies outside is reported but does not stop the pack, so the exit code is 0 and
	// the rest is written.
	ASSERT_EQ(r.exitCode, 0) << r.err;
	EXPECT_NE(r.err.find("../logo.svg lies outside"), std::string::npos) << r.err;
	// Seen from out/deep/Sine, the path ../logo.svg leads here, so this is where a plain copy
	// along the relative path would have put the image.
	EXPECT_FALSE(fs::exists(dir + "/out/deep/logo.svg"));
	EXPECT_TRUE(fs::exists(dir + "/out/deep/Sine/Sine.csd"));
}

// Two rows depend on the Rack the tests are built for, and each asks for the other one. Built for
// Rack 2, the version 1.0.0 must be refused with a message naming \"2.\", and --rack 1 with one
// that names the build option to change.
const BadRun kBadPacks[] = {
	{"PackStemIsNoSlug", {"pack", "@my synth.csd", "--out", "@packs"}, "pass --slug"},
	{"PackSlugWithSlash", {"pack", "@Sine.csd", "--slug", "a/b", "--out", "@packs"}, "'/'"},
	{"PackEmptySlug", {"pack", "@Sine.csd", "--slug", "", "--out", "@packs"}, "slug"},
	{"PackVersionOfTheOtherRack", {"pack", "@Sine.csd", "--version", qtest::kRack2 ? "1.0.0" : "2.0.0", "--out", "@packs"},
		qtest::kRack2 ? "\"2.\"" : "\"1.\""},
	{"PackForTheOtherRack", {"pack", "@Sine.csd", "--rack", qtest::kRack2 ? "1" : "2", "--out", "@packs"},
		"-DQUORBEL_RACK="},
	{"PackForNoRack", {"pack", "@Sine.csd", "--rack", "3", "--out", "@packs"}, "--rack"},
	{"PackMissingInstrument", {"pack", "@Nothing.csd", "--out", "@packs"}, "no such instrument"},
};

// GoogleTest keys tests by class, so a class of its own keeps these cases away from the body
// written for ToolErrors, while GetParam is inherited.
class PackErrors : public ToolErrors {};

TEST_P(PackErrors, RefusedWithTheReasonAndNoFolder) {
	const BadRun& c = GetParam();
	instrument("Sine.csd", kSine);
	instrument("my synth.csd", kSine);
	std::vector<std::string> args;
	for (std::string a : c.args) {
		// Unlike the loop for the runs, this replaces a leading '@' alone. An empty argument, as
		// in PackEmptySlug, is passed on as it is and must reach the command as an argument of its
		// own.
		if (!a.empty() && a[0] == '@')
			a = dir + "/" + a.substr(1);
		args.push_back(a);
	}
	Result r = run(args);
	EXPECT_EQ(r.exitCode, 2) << r.err;
	EXPECT_NE(r.err.find(c.messagePart), std::string::npos) << r.err;
	// The cases share this output folder, and it does not exist beforehand. Its absence shows that
	// the refusal came before the first folder was made.
	EXPECT_FALSE(fs::exists(dir + "/packs")) << "nothing is written for a refused pack";
}

INSTANTIATE_TEST_SUITE_P(Packs, PackErrors, ::testing::ValuesIn(kBadPacks),
	[](const ::testing::TestParamInfo<BadRun>& i) { return std::string(i.param.name); });

} // namespace
