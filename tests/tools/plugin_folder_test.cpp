// A plug-in folder of several instruments through the command: packed with
// its names, tags and presets, each module playing its own file as it plays
// packed alone, --module on every command, patches holding several of its
// modules, and the check of the folder as a whole.
#include "rack_flavour.hpp"
#include "tool_fixture.hpp"

#include <jansson.h>

namespace {

using namespace qtest;

// A sine at `pitch` times its knob's frequency, with a caption on the form
// when `caption` is given: which file a module plays shows in its sound.
std::string toneInstrument(int pitch, const std::string& caption = "") {
	// An empty caption leaves the whole caption(...) part out, so the form has none at all. The
	// name a packed module gets then has to come from somewhere else, which Mid in packTrio relies
	// on.
	const std::string form =
		"form size(120, 380)" + (caption.empty() ? "" : ", caption(\"" + caption + "\")") + "\n";
	// The pitch is a fixed factor in the orchestra and the knob rests at 100, so an untouched
	// instrument sounds at 100 Hz times its pitch: 100, 200 and 300 Hz for Low, Mid and High. The
	// tests tell the files apart by these numbers.
	return qtest::csd(form +
			"rslider bounds(10, 10, 60, 60), channel(\"freq\"), range(20, 2000, 100, 1, 1), value(100)\n"
			"cvoutput bounds(10, 300, 24, 24), channel(\"out\")\n",
		"sr = 44100\nksmps = 10\nnchnls = 1\n0dbfs = 1\n"
		"instr 1\nkf chnget \"freq\"\na1 poscil 5, kf * " +
			std::to_string(pitch) + "\nchnset a1, \"out\"\nendin\n",
		"i 1 0 z");
}

using JsonPtr = std::unique_ptr<json_t, void (*)(json_t*)>;

JsonPtr loadJson(const std::string& path) {
	json_error_t error;
	json_t* j = json_load_file(path.c_str(), 0, &error);
	// This is an EXPECT because gtest's ASSERT macros need a function returning void. A failed
	// load therefore still returns, as a null pointer, and callers that go on to use the result
	// assert on it first.
	EXPECT_NE(j, nullptr) << path << ": " << error.text;
	return JsonPtr(j, json_decref);
}

std::string text(json_t* o, const char* key) {
	const char* v = json_string_value(json_object_get(o, key));
	return v ? v : "<none>";
}

// A WAV file's samples, from its data chunk on (its header has a time stamp).
std::string samplesOf(const std::string& path) {
	const std::string bytes = qtest::readFile(path);
	const std::string::size_type data = bytes.find("data");
	// The result starts with the chunk's own tag and size, so a difference in length shows as
	// well. A file without the chunk gives an empty string, and two of those compare equal, so a
	// caller has to rule out empty separately.
	return data == std::string::npos ? std::string() : bytes.substr(data);
}

class PluginFolder : public Tool {
protected:
	// Low, Mid and High, packed into one plug-in, Trio.
	std::string packTrio(const std::vector<std::string>& extra = {}) {
		fs::create_directories(dir + "/src");
		instrument("src/Low.csd", toneInstrument(1, "Low Tone"));
		instrument("src/Mid.csd", toneInstrument(2));
		instrument("src/High.csd", toneInstrument(3, "High Tone"));
		// The order of the files matters: it is the order of the modules in the manifest and in
		// the command's messages, which the tests below spell out as Low, Mid, High.
		std::vector<std::string> args = {"pack", dir + "/src/Low.csd", dir + "/src/Mid.csd", dir + "/src/High.csd",
			"--slug", "Trio", "--license", "MIT", "--out", dir + "/packs", "--no-check"};
		args.insert(args.end(), extra.begin(), extra.end());
		Result r = run(args);
		// A failed pack is recorded but does not stop the calling test, since this helper returns
		// a value. The path returned is the --out folder plus the slug.
		EXPECT_EQ(r.exitCode, 0) << r.err;
		return dir + "/packs/Trio";
	}
};

TEST_F(PluginFolder, PackOfThreeIsOnePluginOfThreeModulesNamedByTheirCaptions) {
	// A plain --tag goes to all three modules, while SLUG=VALUE reaches one: High ends with
	// Oscillator and VCO, the others with Oscillator alone. The description for Mid works the same
	// way and leaves Low and High with the default text.
	const std::string folder = packTrio({"--name", "Tone Trio", "--author", "A. Person", "--url",
		"https://example.org/trio", "--tag", "Oscillator", "--tag", "High=VCO", "--description", "Mid=The middle one"});
	for (const char* f : {"plugin.so", "plugin.json", "Low.csd", "Mid.csd", "High.csd", "res/Vera-Bold.ttf"})
		EXPECT_TRUE(fs::is_regular_file(fs::path(folder) / f)) << f;
	EXPECT_FALSE(fs::exists(dir + "/packs/.Trio.partial")) << "nothing of the writing is left beside it";

	JsonPtr manifest = loadJson(folder + "/plugin.json");
	ASSERT_TRUE(manifest);
	EXPECT_EQ(text(manifest.get(), "slug"), "Trio");
	EXPECT_EQ(text(manifest.get(), "name"), "Tone Trio");
	EXPECT_EQ(text(manifest.get(), "license"), "MIT");
	EXPECT_EQ(text(manifest.get(), "author"), "A. Person");
	EXPECT_EQ(text(manifest.get(), "pluginUrl"), "https://example.org/trio");
	// This is a borrowed reference, as are the elements taken from it below: they stay valid only
	// while manifest is alive and must not be released here.
	json_t* modules = json_object_get(manifest.get(), "modules");
	ASSERT_EQ(json_array_size(modules), 3u);
	const struct {
		const char* slug;
		const char* name;
		const char* description;
		std::vector<std::string> tags;
	} expected[] = {
		{"Low", "Low Tone", "Csound instrument Low.csd", {"Oscillator"}},
		{"Mid", "Mid", "The middle one", {"Oscillator"}},
		{"High", "High Tone", "Csound instrument High.csd", {"Oscillator", "VCO"}},
	};
	for (size_t i = 0; i < 3; i++) {
		json_t* m = json_array_get(modules, i);
		SCOPED_TRACE(expected[i].slug);
		EXPECT_EQ(text(m, "slug"), expected[i].slug);
		EXPECT_EQ(text(m, "name"), expected[i].name) << "the caption, else the file's stem";
		EXPECT_EQ(text(m, "description"), expected[i].description);
		std::vector<std::string> tags;
		size_t t;
		json_t* tag;
		json_array_foreach(json_object_get(m, "tags"), t, tag) tags.push_back(json_string_value(tag));
		// The vectors compare in order, so High's own tag has to follow the shared one.
		EXPECT_EQ(tags, expected[i].tags);
	}
}

// Each module of the plug-in plays its own file, to the sample as that file
// plays packed on its own.
TEST_F(PluginFolder, EachModulePlaysAsItsInstrumentPackedAlone) {
	const std::string folder = packTrio();
	for (const char* slug : {"Low", "Mid", "High"}) {
		SCOPED_TRACE(slug);
		const std::string together = dir + "/" + slug + "-together.wav", alone = dir + "/" + slug + "-alone.wav";
		Result r = run({"run", folder, "--module", slug, "--seconds", "0.3", "--out", together, "--quiet"});
		ASSERT_EQ(r.exitCode, 0) << r.err;
		// Without --slug a single instrument's plug-in takes the file's stem, so this writes
		// alone/Low and so on, one folder for each pass of the loop.
		r = run({"pack", dir + "/src/" + slug + ".csd", "--license", "MIT", "--out", dir + "/alone", "--no-check"});
		ASSERT_EQ(r.exitCode, 0) << r.err;
		r = run({"run", dir + "/alone/" + slug, "--seconds", "0.3", "--out", alone, "--quiet"});
		ASSERT_EQ(r.exitCode, 0) << r.err;
		// Without this check two files lacking a data chunk would pass the comparison below as
		// equal.
		EXPECT_FALSE(samplesOf(together).empty());
		// Comparing inside EXPECT_TRUE keeps a failure from printing the binary contents of both
		// files, which EXPECT_EQ would do.
		EXPECT_TRUE(samplesOf(together) == samplesOf(alone)) << "the module does not play its own file";
	}
	Wav high;
	ASSERT_TRUE(readWav(dir + "/High-together.wav", high));
	// Equality alone would not show that the right file was played. High's knob rests at 100 and
	// its factor is 3, hence 300 Hz; Low's file would give 100. The first 4410 frames are skipped.
	EXPECT_NEAR(frequency(high, 0, 4410, high.frames()), 300.0, 1.0);
}

// Without --module a folder of several is refused by every command that
// plays one module, with the list; a mistyped slug gets the nearest.
TEST_F(PluginFolder, EveryCommandOfOneModuleAsksWhichOne) {
	const std::string folder = packTrio();
	// Each command is complete but for --module, so the missing choice is the only thing left to
	// refuse. A new command that plays one module belongs in this list.
	const std::vector<std::vector<std::string>> commands = {
		{"inspect", folder},
		{"run", folder, "--samples", "10"},
		{"panel", folder, "--png", dir + "/p.png"},
		{"live", folder, "--audio", "none", "--frames", "1"},
	};
	for (const std::vector<std::string>& command : commands) {
		SCOPED_TRACE(command[0]);
		Result r = run(command);
		EXPECT_EQ(r.exitCode, 2) << r.err;
		EXPECT_NE(r.err.find("holds 3 modules (Low, Mid, High): choose one with --module SLUG"), std::string::npos)
			<< r.err;
		// The loop's command is a const reference, so the mistyped option goes on a copy.
		std::vector<std::string> mistyped = command;
		mistyped.insert(mistyped.end(), {"--module", "Mdi"});
		r = run(mistyped);
		EXPECT_EQ(r.exitCode, 2) << r.err;
		EXPECT_NE(r.err.find("--module Mdi: "), std::string::npos) << r.err;
		EXPECT_NE(r.err.find("(did you mean Mid?); its modules are Low, Mid, High"), std::string::npos) << r.err;
	}
	// Both refused panel runs were given this path, so neither may have left an image there.
	EXPECT_FALSE(fs::exists(dir + "/p.png"));
	Result r = run({"inspect", folder, "--module", "High", "--json"});
	ASSERT_EQ(r.exitCode, 0) << r.err;
	EXPECT_NE(r.out.find("\"model\": \"High\""), std::string::npos) << r.out;
}

// A patch holding a module of each model of the plug-in (and of another
// plug-in), in either Rack's file: --patch restores the module of the model
// run, and its saved patch loads again.
TEST_F(PluginFolder, PatchOfSeveralModulesRestoresTheOneRun) {
	const std::string folder = packTrio();
	// The list holds module objects as JSON text. The first belongs to another plug-in, so the
	// module to restore is not simply the first in the patch.
	std::vector<std::string> objects = {"{\"id\": 1, \"plugin\": \"Core\", \"model\": \"AudioInterface2\"}"};
	const struct {
		const char* slug;
		const char* freq;
	} values[] = {{"Low", "200"}, {"Mid", "300"}, {"High", "400"}};
	for (const auto& v : values) {
		const std::string saved = dir + "/" + v.slug + ".json";
		Result r = run({"run", folder, "--module", v.slug, "--samples", "10", "--param", std::string("freq=") + v.freq,
			"--save-patch", saved, "--quiet"});
		ASSERT_EQ(r.exitCode, 0) << r.err;
		// What --save-patch writes to a new file is one module's object, so its text can go into
		// the patch's modules array as it stands.
		objects.push_back(qtest::readFile(saved));
	}
	std::string patch = "{\"version\": \"" + rack::APP_VERSION_MAJOR + ".0.0\", \"modules\": [";
	for (size_t i = 0; i < objects.size(); i++)
		patch += (i ? ", " : "") + objects[i];
	patch += "], \"cables\": []}";
	fs::create_directories(dir + "/rack2");
	qtest::writeFile(dir + "/all.vcv", patch);
	qtest::writeFile(dir + "/rack2/patch.json", patch);
	// The paths are relative to the test's folder. The member is named ./patch.json, with the
	// leading dot and slash, as in a Rack 2 archive.
	ASSERT_EQ(shell("tar -C rack2 -c ./patch.json | zstd -q -f -o all2.vcv").exitCode, 0);

	for (const char* file : {"all.vcv", "all2.vcv"}) {
		SCOPED_TRACE(file);
		const std::string mid = dir + "/mid-again.json";
		Result r = run({"run", folder, "--module", "Mid", "--patch", dir + "/" + file, "--seconds", "0.3", "--out",
			dir + "/mid.wav", "--save-patch", mid, "--quiet"});
		ASSERT_EQ(r.exitCode, 0) << r.err;
		Wav wav;
		ASSERT_TRUE(readWav(dir + "/mid.wav", wav));
		// The three saved frequencies differ so that a mix-up is heard: with Mid's factor of 2,
		// Low's 200 would give 400 Hz, High's 400 would give 800, and an unrestored knob 200.
		EXPECT_NEAR(frequency(wav, 0, 4410, wav.frames()), 600.0, 1.0) << "Mid at 300 Hz times 2";
		JsonPtr again = loadJson(mid);
		ASSERT_TRUE(again);
		EXPECT_EQ(text(again.get(), "model"), "Mid");
		EXPECT_EQ(text(again.get(), "plugin"), "Trio");
	}
}

// Factory presets: pack --presets copies each module's, made while the
// instrument was played alone, as presets of the plug-in's module; run
// --preset takes one by the name its Preset menu shows.
TEST_F(PluginFolder, FactoryPresetsArePackedAndTakenByName) {
	fs::create_directories(dir + "/src");
	const std::string low = instrument("src/Low.csd", toneInstrument(1));
	// 250 is away from the knob's resting 100, so a preset that is not applied shows in the
	// frequency measured later.
	ASSERT_EQ(run({"run", low, "--samples", "10", "--param", "freq=250", "--save-preset", dir + "/p.vcvm",
				  "--quiet", "--no-check"})
				  .exitCode,
		0);
	// The first level under the presets folder is a module's slug. Nobody matches none of the
	// three, so its preset is left out while the pack still succeeds; Bass is a sub-folder within
	// Low's presets and is kept.
	fs::create_directories(dir + "/presets/Low/Bass");
	fs::create_directories(dir + "/presets/Nobody");
	fs::copy_file(dir + "/p.vcvm", dir + "/presets/Low/01_Warm.vcvm");
	fs::copy_file(dir + "/p.vcvm", dir + "/presets/Low/Bass/Deep.vcvm");
	fs::copy_file(dir + "/p.vcvm", dir + "/presets/Nobody/Lost.vcvm");
	const std::string folder = packTrio({"--presets", dir + "/presets"});
	EXPECT_TRUE(fs::is_regular_file(folder + "/presets/Low/01_Warm.vcvm"));
	EXPECT_TRUE(fs::is_regular_file(folder + "/presets/Low/Bass/Deep.vcvm"));
	EXPECT_FALSE(fs::exists(folder + "/presets/Nobody"));
	JsonPtr preset = loadJson(folder + "/presets/Low/01_Warm.vcvm");
	ASSERT_TRUE(preset);
	// The preset was saved before Trio existed, so a plain byte copy could not carry this name.
	EXPECT_EQ(text(preset.get(), "plugin"), "Trio") << "the preset belongs to the plug-in it is packed in";
	EXPECT_EQ(text(preset.get(), "model"), "Low");

	// Rack 2's menu drops a leading number and underscore, which serve only to sort the files;
	// Rack v1 shows the stem unchanged.
	const std::string name = qtest::kRack2 ? "Warm" : "01_Warm";
	Result r = run({"run", folder, "--module", "Low", "--preset", name, "--seconds", "0.3", "--out", dir + "/w.wav",
		"--quiet"});
	ASSERT_EQ(r.exitCode, 0) << r.err;
	Wav wav;
	ASSERT_TRUE(readWav(dir + "/w.wav", wav));
	EXPECT_NEAR(frequency(wav, 0, 4410, wav.frames()), 250.0, 1.0);
	// The name of a preset in a sub-folder is its path from the module's folder, without the
	// extension. It is tried under Rack 2 only.
	if (qtest::kRack2) {
		r = run({"run", folder, "--module", "Low", "--preset", "Bass/Deep", "--samples", "10", "--quiet"});
		EXPECT_EQ(r.exitCode, 0) << r.err;
	}
	r = run({"run", folder, "--module", "Low", "--preset", "Cold", "--samples", "10"});
	EXPECT_EQ(r.exitCode, 2);
	EXPECT_NE(r.err.find("--preset Cold: no such file, and module Low has no factory preset of that name"),
		std::string::npos)
		<< r.err;
	EXPECT_NE(r.err.find(name), std::string::npos) << "the presets it has are named: " << r.err;
}

// The check of a folder checks every module and says what of the folder
// Rack would not load, or drop without a word.
TEST_F(PluginFolder, CheckOfTheFolderChecksEveryModuleAndTheManifest) {
	const std::string folder = packTrio();
	// This goes straight into the packed folder, after the manifest was written, so no module
	// lists it.
	instrument("packs/Trio/Sketch.csd", toneInstrument(4));
	fs::remove(folder + "/High.csd");
	std::string manifest = qtest::readFile(folder + "/plugin.json");
	// Packed without --tag, the modules have empty tag lists. The first one found is Low's, and 10
	// is the length of the text replaced, so a change in how the manifest is spaced breaks this
	// line.
	manifest.replace(manifest.find("\"tags\": []"), 10, "\"tags\": [\"Reverbb\"]");
	qtest::writeFile(folder + "/plugin.json", manifest);
	std::string mid = qtest::readFile(folder + "/Mid.csd");
	mid.insert(mid.find("rslider"), "rslidr bounds(80, 10, 30, 30), channel(\"x\")\n");
	qtest::writeFile(folder + "/Mid.csd", mid);

	Result r = run({"check", folder});
	EXPECT_EQ(r.exitCode, 1) << "a listed module without its file is an error";
	EXPECT_NE(r.out.find("Mid.csd:3:"), std::string::npos) << r.out;
	EXPECT_NE(r.out.find("[unknown-keyword]"), std::string::npos) << r.out;
	EXPECT_NE(r.out.find("Sketch.csd: warning: the manifest lists no module Sketch, so Rack does not load this "
						 "instrument"),
		std::string::npos)
		<< r.out;
	EXPECT_NE(r.out.find("plugin.json:"), std::string::npos) << r.out;
	EXPECT_NE(r.out.find("error: the manifest lists module High, but High.csd is not in the folder"),
		std::string::npos)
		<< r.out;
	EXPECT_NE(r.out.find("\"Reverbb\" is not one of Rack " + rack::APP_VERSION_MAJOR +
				  "'s tags, so Rack drops it; did you mean \"Reverb\"? [unknown-tag]"),
		std::string::npos)
		<< r.out;
	// High has no file to check, which leaves 2 modules. The error is High's missing file; the
	// warnings are Sketch, the tag and Mid's unknown keyword.
	EXPECT_NE(r.out.find("2 modules: 1 error, 3 warnings"), std::string::npos) << r.out;

	r = run({"check", folder, "--json"});
	EXPECT_EQ(r.exitCode, 1);
	json_error_t error;
	// Parsing the whole of standard output also shows that nothing but the JSON document was
	// printed there.
	JsonPtr doc(json_loads(r.out.c_str(), 0, &error), json_decref);
	ASSERT_TRUE(doc) << error.text << r.out;
	json_t* modules = json_object_get(doc.get(), "modules");
	ASSERT_EQ(json_array_size(modules), 2u);
	EXPECT_EQ(text(json_array_get(modules, 0), "module"), "Low");
	EXPECT_EQ(text(json_array_get(modules, 1), "module"), "Mid");
	// Mid's warning is counted under its module, while the top-level findings hold just the three
	// about the folder: Sketch, High and the tag.
	EXPECT_EQ(json_integer_value(json_object_get(json_array_get(modules, 1), "warnings")), 1);
	EXPECT_EQ(json_array_size(json_object_get(doc.get(), "findings")), 3u) << "the folder's own";
	EXPECT_EQ(json_integer_value(json_object_get(doc.get(), "errors")), 1);

	r = run({"check", folder, "--module", "Low"});
	EXPECT_EQ(r.exitCode, 1) << "the folder's error stands whichever module is checked";
	EXPECT_EQ(r.out.find("Mid.csd"), std::string::npos) << r.out;
}

// What a pack of several refuses before it writes anything.
TEST_F(PluginFolder, PackRefusesWhatRackWouldDropOrConfuse) {
	fs::create_directories(dir + "/src/other");
	const std::string a = instrument("src/Lead.csd", toneInstrument(1));
	const std::string b = instrument("src/Pad.csd", toneInstrument(2));
	// The same stem in another folder: the paths differ, but the slugs would collide.
	const std::string twin = instrument("src/other/Lead.csd", toneInstrument(3));
	const std::string blank = instrument("src/My Pad.csd", toneInstrument(2));
	// Each row gives only what is wrong with it; the loop adds the options they share. The unknown
	// tag appears twice, once for a single module and once for all, because both forms have to be
	// refused.
	const struct {
		std::vector<std::string> args;
		const char* says;
	} cases[] = {
		{{"pack", a, b}, "several instruments make one plug-in: name it with --slug NAME"},
		{{"pack", a, twin, "--slug", "Duo"}, "would both be module Lead"},
		{{"pack", a, blank, "--slug", "Duo"}, "the file's stem is the module's slug, and it cannot be one"},
		{{"pack", a, b, "--slug", "Duo", "--tag", "Pad=Reverbb"}, "\"Reverbb\" is not one of Rack "},
		{{"pack", a, b, "--slug", "Duo", "--tag", "Reverbb"}, "did you mean \"Reverb\"?"},
		{{"pack", a, b, "--slug", "Duo", "--license", " "}, "--license: give the license's SPDX identifier"},
		{{"pack", a, b, "--slug", "Duo", "--presets", dir + "/nowhere"}, "--presets " },
	};
	for (const auto& c : cases) {
		std::vector<std::string> args = c.args;
		args.insert(args.end(), {"--out", dir + "/packs", "--license", "MIT"});
		// The row about the license brings its own blank one, so the --license MIT just added, the
		// last two arguments, is taken off again. Those options must therefore stay last in the
		// insert above.
		if (std::string(c.says).find("--license") != std::string::npos)
			args.resize(args.size() - 2);
		Result r = run(args);
		EXPECT_EQ(r.exitCode, 2) << c.says;
		EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
		EXPECT_FALSE(fs::exists(dir + "/packs/Duo")) << c.says;
	}
	// No license is assumed: without one the manifest names none, and says so.
	Result r = run({"pack", a, "--out", dir + "/packs", "--no-check"});
	// A missing license is only reported: the pack still succeeds, unlike the blank one above,
	// which is refused with exit code 2.
	ASSERT_EQ(r.exitCode, 0) << r.err;
	EXPECT_NE(r.err.find("plugin.json names no license; pass --license SPDX-ID"), std::string::npos) << r.err;
	JsonPtr manifest = loadJson(dir + "/packs/Lead/plugin.json");
	ASSERT_TRUE(manifest);
	EXPECT_EQ(json_object_get(manifest.get(), "license"), nullptr);
}

} // namespace
