/*
 * One loaded plug-in's record: init runs with only `path` set, then the manifest fills in the text
 * fields.
 */
#pragma once
#include "../common.hpp"
#include "Model.hpp"

namespace rack {
namespace plugin {

struct Plugin {
	std::list<Model*> models;
	// The plug-in's folder, without a trailing "/".
	std::string path;
	// Close this library only after deleting the models, since their virtual destructors are code
	// inside it.
	void* handle = NULL;

	std::string slug;
	std::string version;
	std::string license;
	std::string name;
	std::string brand;
#if QUORBEL_HOST_RACK >= 2
	std::string description;
#endif
	std::string author;
	std::string authorEmail;
	std::string authorUrl;
	std::string pluginUrl;
	std::string manualUrl;
	std::string sourceUrl;
	std::string donateUrl;
	std::string changelogUrl;

	~Plugin();
	void addModel(Model* model);
	Model* getModel(std::string slug);
};

} // namespace plugin
} // namespace rack
