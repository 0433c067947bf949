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
struct Window;

// What Rack's global application context offers a plug-in: the engine, the
// window and the event state. The host that loads plug-ins fills it in.
struct App {
	event::State* event = NULL;
	// Where menus open; a host without one shows none.
	app::Scene* scene = NULL;
	engine::Engine* engine = NULL;
	Window* window = NULL;
};

App* appGet();
// Host programs install their context here before loading plug-ins.
void appSet(App* app);

} // namespace rack

#define APP rack::appGet()
