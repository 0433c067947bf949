#include "panel_picture.hpp"

#include <dlfcn.h>

namespace quorbel {

std::unique_ptr<PanelPicture> openPanelPicture(const ToolPaths& paths, std::string& error) {
	// RTLD_NOW: a library that does not fit this executable fails here, with
	// the loader's reason, rather than in the middle of a drawing.
	void* handle = dlopen(paths.pictureLibrary.c_str(), RTLD_NOW | RTLD_LOCAL);
	if (!handle) {
		const char* why = dlerror();
		error = "cannot load the drawing library: " + std::string(why ? why : paths.pictureLibrary);
		return nullptr;
	}
	typedef PanelPicture* (*Create)();
	Create create = (Create)dlsym(handle, "quorbelCreatePanelPicture");
	if (!create) {
		error = paths.pictureLibrary + " is not the tool's drawing library (it has no quorbelCreatePanelPicture)";
		return nullptr;
	}
	return std::unique_ptr<PanelPicture>(create());
}

} // namespace quorbel
