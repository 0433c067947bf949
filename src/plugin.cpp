#include "plugin.hpp"

#include <csound/csound.h>

#include <cstdio>

Plugin* pluginInstance = NULL;

extern "C" void init(Plugin* p) {
	pluginInstance = p;
	// Before the first Csound: otherwise Csound installs handlers of its own
	// for SIGTERM, SIGINT and crashes, and an exit handler, and the host
	// (Rack) no longer ends or reports a crash as it should.
	csoundInitialize(CSOUNDINIT_NO_SIGNAL_HANDLER | CSOUNDINIT_NO_ATEXIT);

	// The model is named after the folder the plug-in was installed in.
	const std::string& path = p->path;
	std::string::size_type slash = path.find_last_of('/');
	std::string name = slash == std::string::npos ? path : path.substr(slash + 1);

	std::fwrite(name.data(), 1, name.size(), stdout);

	modelQuorbelRack->slug = name;
	p->addModel(modelQuorbelRack);
}
