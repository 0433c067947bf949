// The plug-in's entry point and the host's loading of plug-in folders.
#include <gtest/gtest.h>

#include "rack_flavour.hpp"
#include "staged_plugin.hpp"

#include <dlfcn.h>

#include <filesystem>

namespace fs = std::filesystem;
using qtest::StagedPlugin;

namespace {

// One knob and an empty instrument are enough: the tests here look at loading and never run audio.
const std::string kInstrument = qtest::csd("rslider channel(\"k\")\n",
	"sr = 44100\nksmps = 32\nnchnls = 1\n0dbfs = 1\ninstr 1\nendin\n", "i 1 0 z");

// init on its own, as the loader calls it: only the path is set.
struct InitCase {
	// Assigned to `Plugin::path` as it stands; the test makes no folder there.
	const char* path;
	// Expected twice over: as the model's slug and as the whole text `init` prints.
	const char* slug;
};

// GoogleTest finds this by the argument's type and uses it in failure messages; the quotes keep an
// empty path visible.
void PrintTo(const InitCase& c, std::ostream* os) {
	*os << '"' << c.path << '"';
}

class PluginInit : public ::testing::TestWithParam<InitCase> {};

TEST_P(PluginInit, NamesTheModelAfterTheLastPathComponent) {
	const InitCase c = GetParam();
	const std::string dir = qtest::makeTempDir("quorbel-init");
	const std::string library = dir + "/plugin.so";
	// dlopen recognises a library by its file, not its name, so a fresh copy gives each case a
	// library with its own static data.
	fs::copy_file(QUORBEL_PLUGIN_LIBRARY, library);
	// RTLD_NOW resolves every function at once, so a missing one fails at the check below and not
	// in the middle of `init`.
	void* handle = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
	ASSERT_NE(handle, nullptr) << dlerror();
	// dlsym returns a bare pointer and nothing checks the cast: the signature here must be kept in
	// step with the plug-in's `init` by hand.
	auto init = (void (*)(rack::plugin::Plugin*))dlsym(handle, "init");
	ASSERT_NE(init, nullptr) << "init must be exported without name decoration";
	{
		// The inner block destroys the plugin before dlclose, while the code behind the model that
		// `init` added is still mapped.
		rack::plugin::Plugin plugin;
		plugin.path = c.path;
		::testing::internal::CaptureStdout();
		init(&plugin);
		const std::string printed = ::testing::internal::GetCapturedStdout();
		EXPECT_EQ(printed, c.slug) << "the name is printed with no line end";
		// Must stop the test on failure, since front() of an empty list is undefined.
		ASSERT_EQ(plugin.models.size(), 1u);
		EXPECT_EQ(plugin.models.front()->slug, c.slug);
		EXPECT_EQ(plugin.models.front()->plugin, &plugin);
	}
	dlclose(handle);
	qtest::removeTree(dir);
}

// `init` trims nothing: "plugins/Drone/" has no text after its last slash, so the slug is empty,
// while "Drone" has no slash and is taken whole.
INSTANTIATE_TEST_SUITE_P(Paths, PluginInit,
	::testing::Values(InitCase{"/home/user/.Rack/plugins-v1/Drone", "Drone"}, InitCase{"Drone", "Drone"},
		InitCase{"plugins/Drone/", ""}, InitCase{"", ""}, InitCase{"/a/b c/Spaced Out", "Spaced Out"}));

TEST(PluginLoading, FolderLoadsWithItsManifestAndOneModel) {
	StagedPlugin staged("Drone", kInstrument);
	std::string error;
	ASSERT_TRUE(staged.load(&error)) << error;
	EXPECT_EQ(staged.plugin->slug, "Drone");
	EXPECT_EQ(staged.plugin->version, rack::APP_VERSION_MAJOR + ".0.0");
	EXPECT_EQ(staged.model->slug, "Drone");
	EXPECT_EQ(staged.model->name, "Drone");
	EXPECT_EQ(rack::plugin::getModel("Drone", "Drone"), staged.model);
}

TEST(PluginLoading, SlashesAtTheEndOfTheFolderPathDoNotChangeTheName) {
	StagedPlugin staged("Drone", kInstrument);
	std::string error;
	// `init` alone would name the model "" for such a path, so the loader has to drop the slashes
	// before it sets the path.
	rack::plugin::Plugin* plugin = rack::plugin::loadPlugin(staged.folder + "//", &error);
	ASSERT_NE(plugin, nullptr) << error;
	EXPECT_EQ(plugin->models.front()->slug, "Drone");
	// Loaded without `staged.load`, so it is unloaded here; the load error tests expect the host's
	// plug-in list to be empty.
	rack::plugin::unloadPlugin(plugin);
}

// Each way a folder can be wrong; `breakIt` spoils a good folder.
struct LoadErrorCase {
	// Becomes the end of the test's name, so it must be unique and made of letters and digits.
	const char* name;
	// A plain function pointer, so the lambdas in the table cannot capture anything.
	void (*breakIt)(const std::string& folder);
	const char* messagePart;
};

// The manifests below say "1.0.0"; a Rack 2 host reads them with its own
// major version, so each still fails for its own reason.
void writeManifest(const std::string& folder, std::string text) {
	// Matched to the letter, with one blank after the colon; a text without it, such as "[1, 2]",
	// is written unchanged.
	const std::string v1 = "\"version\": \"1.0.0\"";
	const std::string::size_type at = text.find(v1);
	if (at != std::string::npos)
		text.replace(at, v1.size(), "\"version\": \"" + rack::APP_VERSION_MAJOR + ".0.0\"");
	qtest::writeFile(folder + "/plugin.json", text);
}

// A version of the other Rack: refused by this one.
const char* const kOtherRacksVersion = qtest::kRack2 ? "1.0.0" : "2.0.0";

const LoadErrorCase kLoadErrors[] = {
	{"NoLibrary", [](const std::string& f) { fs::remove(f + "/plugin.so"); }, "plugin.so"},
	{"LibraryIsNotALibrary", [](const std::string& f) { qtest::writeFile(f + "/plugin.so", "text"); }, "plugin.so"},
	{"NoManifest", [](const std::string& f) { fs::remove(f + "/plugin.json"); }, "plugin.json does not exist"},
	{"BrokenJson", [](const std::string& f) { writeManifest(f, "{\n\"slug\": \"Bad\",\n"); }, "plugin.json:3"},
	{"NotAnObject", [](const std::string& f) { writeManifest(f, "[1, 2]"); }, "not a JSON object"},
	{"NoSlug",
		[](const std::string& f) { writeManifest(f, R"({"name": "X", "version": "1.0.0", "modules": []})"); },
		"no plugin slug"},
	{"SlugWithBlank",
		[](const std::string& f) {
			writeManifest(f, R"({"slug": "My Synth", "name": "X", "version": "1.0.0", "modules": []})");
		},
		"' '"},
	{"VersionOfTheOtherRack",
		[](const std::string& f) {
			// Goes round `writeManifest`, which on Rack 2 would turn this "1.0.0" into "2.0.0" and
			// so make the manifest valid.
			qtest::writeFile(f + "/plugin.json", std::string(R"({"slug": "Drone", "name": "X", "version": ")") +
					kOtherRacksVersion + R"(", "modules": []})");
		},
		qtest::kRack2 ? "does not match Rack ABI version 2" : "does not start with \"1.\""},
	{"NoName", [](const std::string& f) { writeManifest(f, R"({"slug": "Drone", "version": "1.0.0"})"); },
		"no plugin name"},
	{"ModuleSlugWithBlank",
		[](const std::string& f) {
			writeManifest(f, R"({"slug": "Drone", "name": "X", "version": "1.0.0",
				"modules": [{"slug": "My Drone", "name": "Other"}]})");
		},
		"module slug \"My Drone\" holds ' '"},
#if QUORBEL_HOST_RACK < 2
	// (Rack 2 drops such a model and keeps the plug-in.)
	{"ModuleWithoutName",
		[](const std::string& f) {
			writeManifest(f, R"({"slug": "Drone", "name": "X", "version": "1.0.0", "modules": [{"slug": "Drone"}]})");
		},
		"no name for module"},
#endif
};

void PrintTo(const LoadErrorCase& c, std::ostream* os) {
	*os << c.name;
}

class PluginLoadErrors : public ::testing::TestWithParam<LoadErrorCase> {};

TEST_P(PluginLoadErrors, RefusedWithOneMessageAndNothingLeftLoaded) {
	const LoadErrorCase& c = GetParam();
	StagedPlugin staged("Drone", kInstrument);
	c.breakIt(staged.folder);
	std::string error;
	EXPECT_FALSE(staged.load(&error));
	EXPECT_EQ(staged.plugin, nullptr);
	EXPECT_NE(error.find(c.messagePart), std::string::npos) << error;
	EXPECT_EQ(error.find('\n'), std::string::npos) << "one line: " << error;
	// A refused plug-in must not stay in the host's list.
	EXPECT_TRUE(rack::plugin::plugins.empty());
	// The folder can be mended and loaded in the same process.
	StagedPlugin good("Drone", kInstrument);
	// Has the same slug as the spoiled folder, so a registration left behind would show up as
	// "already loaded".
	EXPECT_TRUE(good.load(&error)) << error;
}

INSTANTIATE_TEST_SUITE_P(Folders, PluginLoadErrors, ::testing::ValuesIn(kLoadErrors),
	[](const ::testing::TestParamInfo<LoadErrorCase>& i) { return std::string(i.param.name); });

TEST(PluginLoading, ModuleEntryMarkedDisabledIsDroppedWithItsModel) {
	StagedPlugin staged("Drone", kInstrument);
	writeManifest(staged.folder,
		R"({"slug": "Drone", "name": "X", "version": "1.0.0", "modules": [{"slug": "Drone", "disabled": true}]})");
	std::string error;
	EXPECT_FALSE(staged.load(&error)) << "a plug-in without models offers nothing";
	// Unlike a refused folder, this one leaves a plug-in behind: load is false only for want of a
	// model.
	ASSERT_NE(staged.plugin, nullptr) << error;
	EXPECT_TRUE(staged.plugin->models.empty());
}

TEST(PluginLoading, SecondPluginWithTheSameSlugIsRefused) {
	StagedPlugin first("Drone", kInstrument);
	StagedPlugin second("Drone", kInstrument);
	std::string error;
	ASSERT_TRUE(first.load(&error)) << error;
	EXPECT_FALSE(second.load(&error));
	EXPECT_NE(error.find("already loaded"), std::string::npos) << error;
}

TEST(PluginLoading, OneLibraryReachedThroughTwoFoldersIsRefused) {
	StagedPlugin first("Drone", kInstrument);
	// The slug differs from the first one's, so only the shared library can be the reason for
	// refusal.
	StagedPlugin second("Drone2", kInstrument);
	fs::remove(second.folder + "/plugin.so");
	// A hard link is a second name for the same file, for which dlopen hands back the library
	// already open. The link cannot replace an existing file, hence the removal before it.
	fs::create_hard_link(first.folder + "/plugin.so", second.folder + "/plugin.so");
	std::string error;
	ASSERT_TRUE(first.load(&error)) << error;
	EXPECT_FALSE(second.load(&error));
	EXPECT_NE(error.find("already loaded"), std::string::npos) << error;
	// The refusal must leave the first plug-in's model as it was.
	EXPECT_EQ(first.model->slug, "Drone");
}

} // namespace
