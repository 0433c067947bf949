// The patch reader (`--patch`) over arbitrary bytes, Rack v1's JSON or Rack
// 2's zstd tar, and what it restored written back: a module the reader accepted must save a patch that loads to
// the same values.
#include "common/patch_file.hpp"

#include <jansson.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

void require(bool condition, const char* what) {
	if (!condition) {
		std::fprintf(stderr, "patch reader: %s\n", what);
		std::abort();
	}
}

struct FuzzModel : rack::plugin::Model {
	FuzzModel() { slug = "Echo"; }
};

// The plug-in and model a staged instrument registers; the reader matches
// patch entries against their slugs.
rack::plugin::Plugin* fuzzPlugin() {
	static rack::plugin::Plugin* plugin = [] {
		rack::plugin::Plugin* p = new rack::plugin::Plugin;
		p->slug = "Echo";
		p->version = "1.0.0";
		p->addModel(new FuzzModel);
		return p;
	}();
	return plugin;
}

// Parameters of the kinds an instrument gives the host: knobs of various
// ranges, switches, a combo box's steps, and one without bounds, which Rack
// neither saves nor restores.
std::unique_ptr<rack::engine::Module> makeModule() {
	std::unique_ptr<rack::engine::Module> m(new rack::engine::Module);
	m->model = fuzzPlugin()->models.front();
	m->config(6, 2, 2, 1);
	m->configParam(0, 0.f, 1.f, 0.5f, "mix");
	m->configParam(1, -10.f, 10.f, 0.f, "pitch");
	m->configParam(2, 0.02f, 1.5f, 0.375f, "time");
	m->configParam(3, 0.f, 1.f, 0.f, "freeze");
	m->configParam(4, 0.f, 4.f, 1.f, "shape");
	m->configParam(5, -INFINITY, INFINITY, 0.f, "free");
	return m;
}

std::string saved(rack::engine::Module* module) {
	json_t* rootJ = module->toJson();
	// As savePatch writes it: floats to 9 digits, which a float survives.
	char* text = json_dumps(rootJ, JSON_INDENT(2) | JSON_REAL_PRECISION(9));
	json_decref(rootJ);
	require(text != nullptr, "a restored module serialises");
	std::string result(text);
	std::free(text);
	return result;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	const std::string text(reinterpret_cast<const char*>(data), size);
	std::unique_ptr<rack::engine::Module> module = makeModule();
	std::string error;
	if (!quorbel::restorePatchBytes(text, "fuzz.vcv", module.get(), error)) {
		require(!error.empty(), "a refused patch says why");
		return 0;
	}

	const std::string patch = saved(module.get());
	std::unique_ptr<rack::engine::Module> again = makeModule();
	require(quorbel::restorePatchText(patch, "saved.vcv", again.get(), error), "a saved patch loads");
	require(again->id == module->id, "the id survives saving");
#if QUORBEL_HOST_RACK >= 2
	require(again->isBypassed() == module->isBypassed(), "bypass survives saving");
#else
	require(again->bypass == module->bypass, "bypass survives saving");
#endif
	for (size_t i = 0; i < module->params.size(); i++) {
		const float a = module->params[i].value, b = again->params[i].value;
		require(std::memcmp(&a, &b, sizeof a) == 0, "every value survives saving");
	}
	return 0;
}
