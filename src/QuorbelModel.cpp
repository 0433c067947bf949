#include "QuorbelModel.hpp"

#include "QuorbelManifest.hpp"
#include "QuorbelParser.hpp"
#include "QuorbelRackModule.hpp"
#include "QuorbelRackWidget.hpp"

#include <cstdio>

QuorbelModel::QuorbelModel(const std::string& slug, const std::string& instrumentFile)
	: instrumentFile(instrumentFile) {
	this->slug = slug;
}

engine::Module* QuorbelModel::makeModule() {
	return new QuorbelRackModule(instrumentFile);
}

app::ModuleWidget* QuorbelModel::makeModuleWidget(engine::Module* module) {
	return new QuorbelRackWidget(dynamic_cast<QuorbelRackModule*>(module));
}

namespace {

// The name of the folder the plug-in was installed in.
std::string folderName(const std::string& path) {
	std::string::size_type slash = path.find_last_of('/');
	return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A listed module without its file is still added, or Rack would refuse the
// whole plug-in; like a module whose instrument does not compile, it is
// silent. The log says which file is missing, once.
void addListedModel(Plugin* p, const std::string& slug) {
	const std::string file = p->path + "/" + slug + ".csd";
	if (!QuorbelParser::isRegularFile(file)) {
		std::printf("%s: the manifest lists module %s, but its instrument file is missing: the module is silent\n",
			file.c_str(), slug.c_str());
		std::fflush(stdout);
	}
	p->addModel(new QuorbelModel(slug, file));
}

} // namespace

void addQuorbelModels(Plugin* p) {
	// A folder whose manifest lists no module gets one model named after the
	// folder, so that Rack's refusal names what the plug-in offered.
	const std::vector<std::string> slugs = QuorbelManifest(p->path + "/plugin.json").moduleSlugs;
	std::string names;
	for (size_t i = 0; i < slugs.size(); i++) {
		addListedModel(p, slugs[i]);
		names += (i ? " " : "") + slugs[i];
	}
	if (slugs.empty()) {
		names = folderName(p->path);
		p->addModel(new QuorbelModel(names, p->path + "/" + names + ".csd"));
	}
	// The modules' names, with no line end.
	std::fwrite(names.data(), 1, names.size(), stdout);
}
