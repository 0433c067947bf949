#pragma once
// Drawing a panel into a PNG picture. The drawing needs OpenGL: OSMesa, with
// LLVM behind it, and NanoVG's GL2 back end. Commands that only play, read or
// pack an instrument never load any of it, so it lives in a library of its
// own beside the tool (quorbel-picture.so), opened the first time a picture
// is asked for. Like plugin.so, the library takes every rack:: and nvg*
// symbol from the executable.
#include "common/host_session.hpp"

#include <memory>
#include <string>

namespace quorbel {

class PanelPicture {
public:
	virtual ~PanelPicture() {}
	// Gives the session's window a NanoVG context, so that widgets built
	// afterwards can load their fonts and images.
	virtual bool attach(HostSession& session, std::string& error) = 0;
	// One frame as the rack's interface thread runs it (step, then draw), at
	// `zoom` PNG pixels per panel pixel, clipped to the panel's box, written
	// to `path` as RGBA PNG.
	virtual bool writePng(rack::app::ModuleWidget* panel, float zoom, const std::string& path,
		std::string& error) = 0;
};

// Opens the drawing library; null with the reason when it cannot. The
// library stays loaded until the process ends: OpenGL drivers cannot be
// unloaded cleanly.
std::unique_ptr<PanelPicture> openPanelPicture(const ToolPaths& paths, std::string& error);

} // namespace quorbel

// The library's one entry point, looked up by name.
extern "C" quorbel::PanelPicture* quorbelCreatePanelPicture();
