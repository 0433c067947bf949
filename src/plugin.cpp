#include "plugin.hpp"

#include <csound/csound.h>

Plugin* pluginInstance = NULL;

extern "C" void init(Plugin* p) {
	pluginInstance = p;
	// Before the first Csound: otherwise Csound installs handlers of its own
	// for SIGTERM, SIGINT and crashes, and an exit handler, and the host
	// (Rack) no longer ends or reports a crash as it should.
	csoundInitialize(CSOUNDINIT_NO_SIGNAL_HANDLER | CSOUNDINIT_NO_ATEXIT);
	addQuorbelModels(p);
}
