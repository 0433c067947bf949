// --patch and --save-patch against whole patches of both Racks: values read
// as Rack reads them, and a patch saved over itself (--overwrite) kept whole.
#include "tar_entry.hpp"
#include "tool_fixture.hpp"

#include "common/patch_archive.hpp"

#include <jansson.h>
#include <zstd.h>

#include <cstring>

namespace {

using namespace qtest;

// A knob from 20 to 2000 on parameter 0, a second from 0 to 1 on 1.
const std::string kTwoKnobs = csd(
	"form size(120, 380)\n"
	"rslider bounds(10, 10, 60, 60), channel(\"freq\"), range(20, 2000, 441, 1, 1)\n"
	"rslider bounds(10, 80, 60, 60), channel(\"mix\"), range(0, 1, 0.5, 1, 0.01)\n"
	"cvoutput bounds(10, 300, 24, 24), channel(\"out\")\n",
	"sr = 44100\nksmps = 10\nnchnls = 1\n0dbfs = 1\ninstr 1\nchnset a(0), \"out\"\nendin\n", "i 1 0 z");

// A patch as Rack saves one, the instrument's module among others.
std::string patchWith(const std::string& params) {
	return R"({
  "version": "2.4.1",
  "zoom": 1.0,
  "modules": [
    {"id": 11, "plugin": "Core", "version": "2.4.1", "model": "AudioInterface2", "params": [],
     "data": {"audio": {"driver": 1}}, "pos": [0, 0]},
    {"id": 22, "plugin": "Knobs", "version": ")" +
		rack::APP_VERSION_MAJOR + R"(.0.0", "model": "Knobs", "params": )" + params + R"(, "pos": [10, 0]}
  ],
  "cables": [{"id": 5, "outputModuleId": 22, "outputId": 0, "inputModuleId": 11, "inputId": 0}]
})";
}

json_t* moduleOf(json_t* patch, const char* plugin) {
	size_t i;
	json_t* m;
	json_array_foreach(json_object_get(patch, "modules"), i, m) {
		if (std::strcmp(json_string_value(json_object_get(m, "plugin")), plugin) == 0)
			return m;
	}
	return nullptr;
}

double savedValue(json_t* module, int id) {
	size_t i;
	json_t* p;
	json_array_foreach(json_object_get(module, "params"), i, p) {
		if (json_integer_value(json_object_get(p, "id")) == id)
			return json_number_value(json_object_get(p, "value"));
	}
	return NAN;
}

class Patches : public Tool {
protected:
	// The value of parameter `id` that a run starting from `params` saves.
	double restored(const std::string& params, int id) {
		const std::string file = instrument("Knobs.csd", kTwoKnobs);
		writeFile(dir + "/in.vcv", patchWith(params));
		Result r = run({"run", file, "--samples", "10", "--patch", dir + "/in.vcv", "--save-patch", dir + "/out.json"});
		EXPECT_EQ(r.exitCode, 0) << r.err;
		json_t* saved = json_load_file((dir + "/out.json").c_str(), 0, nullptr);
		const double v = saved ? savedValue(saved, id) : NAN;
		json_decref(saved);
		return v;
	}
};

// Rack v1.1.6's Module::fromJson and Rack 2.4.1's Module::paramsFromJson
// read a parameter's id with jansson's json_integer_value and its value with
// json_number_value, both of which give 0 for anything else than their kind:
// an id of 1.0 or "1" is parameter 0, a value of "0.7" is 0. Rack v1 then
// sets the parameter's value as it is; Rack 2's setImmediateValue clamps it
// to the range (20 for the first knob).
TEST_F(Patches, ValuesAreReadAsRackReadsThem) {
	const bool rack2 = rack::APP_VERSION_MAJOR == "2";
	EXPECT_DOUBLE_EQ(restored(R"([{"id": 0, "value": 880}])", 0), 880.0);
	EXPECT_DOUBLE_EQ(restored(R"([{"id": 0, "value": "880"}])", 0), rack2 ? 20.0 : 0.0) << "a string sets 0";
	EXPECT_DOUBLE_EQ(restored(R"([{"id": 1.0, "value": 700}])", 0), 700.0) << "a real id reads as 0";
	EXPECT_DOUBLE_EQ(restored(R"([{"id": 1.0, "value": 700}])", 1), 0.5) << "and leaves parameter 1 alone";
	EXPECT_DOUBLE_EQ(restored(R"([{"id": "1", "value": 900}])", 0), 900.0) << "so does a string id";
	EXPECT_DOUBLE_EQ(restored(R"([{"value": 0.25}, {"value": 0.75}])", 1), 0.75) << "no id: its place";
	EXPECT_DOUBLE_EQ(restored(R"([{"paramId": 1, "value": 0.125}])", 1), 0.125) << "before Rack v1: paramId";
	EXPECT_DOUBLE_EQ(restored(R"([{"id": 1}])", 1), 0.5) << "no value: the parameter keeps its own";
}

TEST_F(Patches, OverwriteSavesTheWholeRackV1PatchOverItself) {
	const std::string file = instrument("Knobs.csd", kTwoKnobs);
	const std::string song = dir + "/song.vcv";
	writeFile(song, patchWith(R"([{"id": 0, "value": 880}, {"id": 1, "value": 0.5}])"));
	Result r = run({"run", file, "--samples", "100", "--patch", song, "--param", "mix=0.25", "--save-patch", song,
		"--overwrite"});
	ASSERT_EQ(r.exitCode, 0) << r.err;
	json_error_t error;
	json_t* saved = json_load_file(song.c_str(), 0, &error);
	ASSERT_NE(saved, nullptr) << error.text;
	EXPECT_EQ(json_array_size(json_object_get(saved, "modules")), 2u) << "every module the patch held";
	EXPECT_EQ(json_array_size(json_object_get(saved, "cables")), 1u);
	json_t* core = moduleOf(saved, "Core");
	ASSERT_NE(core, nullptr);
	EXPECT_EQ(json_integer_value(json_object_get(json_object_get(json_object_get(core, "data"), "audio"), "driver")), 1);
	json_t* knobs = moduleOf(saved, "Knobs");
	ASSERT_NE(knobs, nullptr);
	EXPECT_EQ(json_integer_value(json_object_get(knobs, "id")), 22);
	EXPECT_EQ(json_integer_value(json_array_get(json_object_get(knobs, "pos"), 0)), 10) << "its place in the rack";
	EXPECT_DOUBLE_EQ(savedValue(knobs, 0), 880.0);
	EXPECT_DOUBLE_EQ(savedValue(knobs, 1), 0.25) << "the state at the end of the run";
	json_decref(saved);
}

// A Rack 2 patch: patch.json and the modules' storage in a zstd tar.
std::string zstd(const std::string& data) {
	std::string out(ZSTD_compressBound(data.size()), '\0');
	out.resize(ZSTD_compress(&out[0], out.size(), data.data(), data.size(), 1));
	return out;
}

std::string unzstd(const std::string& data) {
	std::string out((size_t)ZSTD_getFrameContentSize(data.data(), data.size()), '\0');
	out.resize(ZSTD_decompress(&out[0], out.size(), data.data(), data.size()));
	return out;
}

TEST_F(Patches, OverwriteSavesTheWholeRack2ArchiveOverItself) {
	const std::string file = instrument("Knobs.csd", kTwoKnobs);
	const std::string song = dir + "/song.vcv";
	const std::string storage(3000, 's');
	writeFile(song, zstd(tarEntry("./modules/22/sample.raw", storage) +
						 tarEntry("./patch.json", patchWith(R"([{"id": 0, "value": 880}])")) + std::string(1024, '\0')));
	Result r = run({"run", file, "--samples", "100", "--patch", song, "--param", "freq=1500", "--save-patch", song,
		"--overwrite"});
	ASSERT_EQ(r.exitCode, 0) << r.err;
	const std::string archive = readFile(song);
	ASSERT_TRUE(quorbel::isZstdArchive(archive)) << "still a Rack 2 patch";
	const std::string tar = unzstd(archive);
	EXPECT_EQ(tar.compare(0, 23, "./modules/22/sample.raw"), 0) << "the storage kept its place";
	EXPECT_EQ(tar.substr(512, storage.size()), storage) << "and its bytes";
	std::string patchJson, why;
	ASSERT_TRUE(quorbel::patchJsonFromArchive(archive, patchJson, why)) << why;
	json_t* saved = json_loads(patchJson.c_str(), 0, nullptr);
	ASSERT_NE(saved, nullptr);
	EXPECT_EQ(json_array_size(json_object_get(saved, "modules")), 2u);
	EXPECT_DOUBLE_EQ(savedValue(moduleOf(saved, "Knobs"), 0), 1500.0);
	json_decref(saved);
}

} // namespace
