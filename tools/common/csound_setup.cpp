/*
 * Starts Csound once for the process and mutes its default message callback. Under the address
 * sanitizer it also makes a throwaway engine, compares the libraries mapped before and after, and
 * pins the new ones.
 */
#include "csound_setup.hpp"

#include <csound/csound.h>

#include <cstdarg>

#if defined(__SANITIZE_ADDRESS__)
#include <dlfcn.h>
#include <link.h>

#include <set>
#include <string>
#endif

namespace quorbel {

namespace {

void silent(CSOUND*, int, const char*, va_list) {}

#if defined(__SANITIZE_ADDRESS__)

int addObject(struct dl_phdr_info* info, size_t, void* data) {
	if (info->dlpi_name && info->dlpi_name[0])
		static_cast<std::set<std::string>*>(data)->insert(info->dlpi_name);
	return 0;
}

std::set<std::string> loadedObjects() {
	std::set<std::string> objects;
	dl_iterate_phdr(addObject, &objects);
	return objects;
}

void keepOpcodeLibrariesLoaded() {
	const std::set<std::string> before = loadedObjects();
	// Making an engine loads every opcode library; a library marked to stay
	// while it is mapped is never unmapped after.
	CSOUND* probe = csoundCreate(nullptr);
	// The probe must still be alive here: RTLD_NOLOAD finds only libraries that are already
	// mapped, and adds RTLD_NODELETE to them.
	for (const std::string& path : loadedObjects()) {
		if (!before.count(path))
			dlopen(path.c_str(), RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
	}
	csoundDestroy(probe);
}

#endif

} // namespace

void initialiseCsound() {
	static bool done = false;
	// A repeated call leaves alone a message callback the host has set since the first.
	if (done)
		return;
	done = true;
	csoundSetDefaultMessageCallback(silent);
#if defined(__SANITIZE_ADDRESS__)
	csoundInitialize(CSOUNDINIT_NO_SIGNAL_HANDLER);
	keepOpcodeLibrariesLoaded();
#else
	csoundInitialize(CSOUNDINIT_NO_SIGNAL_HANDLER | CSOUNDINIT_NO_ATEXIT);
#endif
}

} // namespace quorbel
