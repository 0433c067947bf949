/*
 * Keeps the models a plug-in owns: addModel takes one that has no plug-in yet, and the destructor
 * deletes them all.
 */
#include <plugin/Plugin.hpp>

namespace rack {
namespace plugin {

Plugin::~Plugin() {
	for (Model* model : models)
		delete model;
}

void Plugin::addModel(Model* model) {
	assert(!model->plugin);
	model->plugin = this;
	models.push_back(model);
}

Model* Plugin::getModel(std::string slug) {
	for (Model* model : models) {
		if (model->slug == slug)
			return model;
	}
	return NULL;
}

} // namespace plugin
} // namespace rack
