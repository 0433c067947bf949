#include "csound_messages.hpp"

#include "csound_watchdog.hpp"
#include "shown_names.hpp"

#include <atomic>
#include <cstdio>
#include <vector>

namespace quorbel {

namespace {
// Each thread that builds modules listens for itself: a thread left stuck
// in Csound (a reload the live window gave up on) keeps its listener.
thread_local CsoundListener* currentListener = nullptr;
std::atomic<std::FILE*> currentStream{stderr};
} // namespace

void setToolCsoundStream(std::FILE* stream) {
	currentStream.store(stream);
}

void toolCsoundMessage(CSOUND* csound, int attributes, const char* format, va_list args) {
	// The engine speaking is the one the watchdog's step on this thread runs.
	CsoundStep::heardFrom(csound);
	va_list copy;
	va_copy(copy, args);
	char small[512];
	const int n = std::vsnprintf(small, sizeof small, format, copy);
	va_end(copy);
	std::string text;
	if (n < 0)
		return;
	if ((size_t)n < sizeof small) {
		text.assign(small, (size_t)n);
	}
	else {
		std::vector<char> big((size_t)n + 1);
		std::vsnprintf(big.data(), big.size(), format, args);
		text.assign(big.data(), (size_t)n);
	}
	if (CsoundListener* listener = currentListener) {
		listener->heard(attributes, text);
		return;
	}
	printToolCsoundMessage(text);
}

void printToolCsoundMessage(const std::string& text) {
	const std::string shown = withShownNames(text);
	std::fwrite(shown.data(), 1, shown.size(), currentStream.load());
}

void plainCsoundMessage(CSOUND*, int, const char* format, va_list args) {
	std::vprintf(format, args);
}

ListenToCsound::ListenToCsound(CsoundListener& listener) : previous(currentListener) {
	currentListener = &listener;
}

ListenToCsound::~ListenToCsound() {
	currentListener = previous;
}

} // namespace quorbel
