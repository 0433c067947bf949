#include "display_loss.hpp"

#include "common/termination.hpp"

#include <X11/Xlib.h>

#include <utility>

namespace quorbel::live {

namespace {

std::function<void()>& lastWords() {
	static std::function<void()>* words = new std::function<void()>;
	return *words;
}

// Xlib exits on its own if this returns, so it never does.
int displayLost(Display*) {
	std::function<void()> last;
	std::swap(last, lastWords());
	if (last)
		last();
	endProcessNow(2, "the X display went away, and the window with it; the session ended");
}

} // namespace

void onDisplayLost(std::function<void()> last) {
	lastWords() = std::move(last);
	XSetIOErrorHandler(displayLost);
}

} // namespace quorbel::live
