// A host as Rack is one: it handles SIGTERM itself and never initialises
// Csound. It loads the plug-in folder given, makes a module (and so a
// Csound), and checks that its own handler is still the one SIGTERM reaches.
// Exit status 0 when it is, 1 with the reason when not.
#include <rack.hpp>
#include <plugin/loader.hpp>

#include <csignal>
#include <cstdio>
#include <memory>

namespace {

volatile std::sig_atomic_t terminated = 0;

void onTerminate(int) {
	terminated = 1;
}

bool handlerIsOurs(int signal) {
	struct sigaction now;
	return sigaction(signal, NULL, &now) == 0 && now.sa_handler == onTerminate;
}

} // namespace

int main(int argc, char** argv) {
	if (argc != 2) {
		std::fprintf(stderr, "usage: signal_host <plug-in folder>\n");
		return 1;
	}
	struct sigaction action = {};
	action.sa_handler = onTerminate;
	sigemptyset(&action.sa_mask);
	sigaction(SIGTERM, &action, NULL);

	std::string error;
	rack::plugin::Plugin* plugin = rack::plugin::loadPlugin(argv[1], &error);
	if (!plugin || plugin->models.empty()) {
		std::fprintf(stderr, "signal_host: %s: %s\n", argv[1], error.c_str());
		return 1;
	}
	std::unique_ptr<rack::engine::Module> module(plugin->models.front()->createModule());
	bool ours = handlerIsOurs(SIGTERM);
	if (ours) {
		std::raise(SIGTERM);
		ours = terminated == 1;
	}
	module.reset();
	rack::plugin::unloadPlugin(plugin);
	if (!ours) {
		std::fprintf(stderr, "signal_host: after the plug-in made its Csound, SIGTERM no longer reaches the host's "
							 "handler\n");
		return 1;
	}
	std::printf("signal_host: the host's SIGTERM handler survived the plug-in\n");
	return 0;
}
