/*
 * Holds the single App pointer that appSet stores and appGet returns.
 */
#include <app.hpp>

namespace rack {

static App* appInstance = NULL;

App* appGet() {
	return appInstance;
}

void appSet(App* app) {
	appInstance = app;
}

} // namespace rack
