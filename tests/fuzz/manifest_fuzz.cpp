// The plug-in manifest reader (plugin.json) over arbitrary bytes, on a
// plug-in whose init registered models as a staged instrument's does.
#include <plugin/loader.hpp>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

// abort raises a signal that libFuzzer records as a crash together with the input, and it still
// fires in builds that define NDEBUG, where assert would vanish.
void require(bool condition, const char* what) {
	if (!condition) {
		std::fprintf(stderr, "manifest reader: %s\n", what);
		std::abort();
	}
}

struct FuzzModel : rack::plugin::Model {
	// slug is a member of the base class, so it cannot go in the initialiser list and is assigned
	// in the body.
	explicit FuzzModel(const std::string& s) { slug = s; }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	const std::string text(reinterpret_cast<const char*>(data), size);
	std::unique_ptr<rack::plugin::Plugin> plugin(new rack::plugin::Plugin);
	plugin->path = "fuzz";
	plugin->addModel(new FuzzModel("Echo"));
	plugin->addModel(new FuzzModel("Voice"));

	std::string error;
	if (!rack::plugin::readManifest(plugin.get(), text, "fuzz/plugin.json", &error)) {
		// The prefix is 17 characters long, colon included; an empty or shorter reason compares
		// unequal and aborts too.
		require(error.compare(0, 17, "fuzz/plugin.json:") == 0, "a refusal names the manifest");
		return 0;
	}
	require(rack::plugin::isSlugValid(plugin->slug), "an accepted plug-in has a valid slug");
	// The dot matters: "1.0.2" passes, while "10.2" and a bare "1" do not.
	require(plugin->version.compare(0, 2, "1.") == 0, "an accepted plug-in is of version 1");
	require(!plugin->name.empty() && !plugin->brand.empty(), "an accepted plug-in has a name and a brand");
	// The models were registered with a slug alone, so a name here can only have come from the
	// manifest.
	for (rack::plugin::Model* model : plugin->models) {
		require(model->plugin == plugin.get(), "models belong to their plug-in");
		require(!model->name.empty(), "only the models the manifest names remain");
	}
	return 0;
}
