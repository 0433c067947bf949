#pragma once
#include "common.hpp"

namespace rack {

namespace engine {
struct Engine;
}
namespace event {
struct State;
}
namespace app {
struct Scene;
}
#if QUORBEL_HOST_RACK >= 2
namespace window {
struct Window;
}
#else
struct Window;
#endif

// What Rack's global application context offers a plug-in: the engine, the
// window and the event state. The host that loads plug-ins fills it in.
struct App {
	event::State* event = NULL;
	// Where menus open; a host without one shows none.
	app::Scene* scene = NULL;
	engine::Engine* engine = NULL;
#if QUORBEL_HOST_RACK >= 2
	window::Window* window = NULL;
#else
	Window* window = NULL;
#endif
};

App* appGet();
// Host programs install their context here before loading plug-ins.
void appSet(App* app);

} // namespace rack

#define APP rack::appGet()
