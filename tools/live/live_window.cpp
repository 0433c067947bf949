#include "live_window.hpp"

#include "panel_draw.hpp"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <dlfcn.h>
#include <gfx/nanovg_gl2.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace quorbel::live {

namespace {

std::string glfwError;

void onGlfwError(int code, const char* description) {
	glfwError = description ? description : ("GLFW error " + std::to_string(code));
}

LiveWindow* owner(GLFWwindow* w) {
	return static_cast<LiveWindow*>(glfwGetWindowUserPointer(w));
}

std::string rendererName() {
	const GLubyte* name = glGetString(GL_RENDERER);
	return name ? (const char*)name : "unknown renderer";
}

// The window behind the panel and the strip's own colours.
const float kBackground[3] = {0.13f, 0.13f, 0.14f};

} // namespace

std::string lastGlfwError() {
	return glfwError.empty() ? "no reason given" : glfwError;
}

float zoomThatFits(rack::math::Vec size, float wanted) {
	if (!glfwInit())
		return wanted;
	GLFWmonitor* monitor = glfwGetPrimaryMonitor();
	if (!monitor || size.y <= 0.f)
		return wanted;
	int x, y, w, h;
	glfwGetMonitorWorkarea(monitor, &x, &y, &w, &h);
	if (w <= 0 || h <= 0)
		return wanted;
	// Leave room for the window's title bar; quarter steps keep the panel's
	// lines on whole pixels more often than an arbitrary factor would.
	const float room = (float)h - 48.f - LiveWindow::kStripHeight;
	const float byHeight = room / size.y, byWidth = (float)w / std::max(size.x, 1.f);
	const float fit = std::floor(std::min(byHeight, byWidth) * 4.f) / 4.f;
	return std::max(0.25f, std::min(wanted, fit));
}

void LiveWindow::detach() {
	if (host) {
		host->cursorLockHook = nullptr;
		host->cursorLockHookData = nullptr;
	}
	host = nullptr;
	state = nullptr;
	panel = nullptr;
}

LiveWindow::~LiveWindow() {
	detach();
	if (window)
		glfwMakeContextCurrent(window);
	if (vg_)
		nvgDeleteGL2(vg_);
	if (window)
		glfwDestroyWindow(window);
	if (glfwStarted)
		glfwTerminate();
}

bool LiveWindow::open(const std::string& title, std::string& error) {
#if defined(__SANITIZE_ADDRESS__)
	// The leak checker takes memory that an unloaded library's globals still
	// held for leaked; Mesa unloads its driver when the window goes. The
	// sanitizer build keeps the software driver that headless runs use.
	dlopen("/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so", RTLD_LAZY | RTLD_NODELETE);
#endif
	glfwSetErrorCallback(onGlfwError);
	if (!glfwInit()) {
		error = "cannot open a window: " + lastGlfwError() +
			" (with no screen, xvfb-run -a quorbel live ... gives it one)";
		return false;
	}
	glfwStarted = true;
	glfwWindowHint(GLFW_CLIENT_API, GLFW_OPENGL_API);
	glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 2);
	glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 0);
	glfwWindowHint(GLFW_STENCIL_BITS, 8);
	glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
	glfwWindowHint(GLFW_RESIZABLE, GLFW_FALSE);
	window = glfwCreateWindow(320, 240, title.c_str(), nullptr, nullptr);
	if (!window) {
		error = "cannot open an OpenGL 2 window: " + lastGlfwError();
		return false;
	}
	glfwSetWindowUserPointer(window, this);
	glfwMakeContextCurrent(window);
	glfwSwapInterval(1);
	// Rack's flags: stencil strokes would split a stroked line in two.
	vg_ = nvgCreateGL2(NVG_ANTIALIAS);
	if (!vg_) {
		error = "NanoVG's OpenGL 2 back end cannot start on this context (" +
			rendererName() + ")";
		return false;
	}
	return true;
}

bool LiveWindow::loadFont(const std::string& path) {
	font = vg_ ? nvgCreateFont(vg_, "quorbel-live-status", path.c_str()) : -1;
	return font >= 0;
}

void LiveWindow::setTitle(const std::string& title) {
	glfwSetWindowTitle(window, title.c_str());
}

void LiveWindow::fitWindow() {
	const int w = std::max(1, (int)std::lround(panel->box.size.x * zoom_));
	const int h = std::max(1, (int)std::lround(panel->box.size.y * zoom_ + kStripHeight));
	int cw, ch;
	glfwGetWindowSize(window, &cw, &ch);
	if (cw != w || ch != h)
		glfwSetWindowSize(window, w, h);
}

void LiveWindow::show(rack::app::ModuleWidget* p, float zoom, rack::event::State* s, rack::Window* h) {
	panel = p;
	zoom_ = zoom;
	state = s;
	host = h;
	state->rootWidget = panel;
	host->cursorLockHook = &LiveWindow::lockHook;
	host->cursorLockHookData = this;
	// Far from every widget until the pointer comes in.
	cursor = panelMouse = rack::math::Vec(-1e6f, -1e6f);
	fitWindow();

	glfwSetCursorPosCallback(window, [](GLFWwindow* w, double x, double y) { owner(w)->cursorMoved(x, y); });
	glfwSetMouseButtonCallback(
		window, [](GLFWwindow* w, int button, int action, int) { owner(w)->buttonChanged(button, action); });
	glfwSetCursorEnterCallback(window, [](GLFWwindow* w, int entered) {
		if (!entered)
			owner(w)->cursorLeft();
	});
	glfwSetScrollCallback(window, [](GLFWwindow* w, double dx, double dy) { owner(w)->scrolled(dx, dy); });
	glfwSetKeyCallback(window, [](GLFWwindow* w, int, int, int, int) {
		LiveWindow* self = owner(w);
		if (self->host)
			self->host->mods = self->mods();
	});
	if (glfwRawMouseMotionSupported())
		glfwSetInputMode(window, GLFW_RAW_MOUSE_MOTION, GLFW_TRUE);
	glfwShowWindow(window);
}

void LiveWindow::setPanel(rack::app::ModuleWidget* p) {
	panel = p;
	if (locked)
		lockHook(false, this);
	fitWindow();
}

bool LiveWindow::shouldClose() const {
	return glfwWindowShouldClose(window);
}

void LiveWindow::pollEvents() {
	glfwPollEvents();
}

int LiveWindow::mods() const {
	int m = 0;
	auto held = [&](int a, int b) {
		return glfwGetKey(window, a) == GLFW_PRESS || glfwGetKey(window, b) == GLFW_PRESS;
	};
	if (held(GLFW_KEY_LEFT_SHIFT, GLFW_KEY_RIGHT_SHIFT))
		m |= rack::event::MOD_SHIFT;
	if (held(GLFW_KEY_LEFT_CONTROL, GLFW_KEY_RIGHT_CONTROL))
		m |= rack::event::MOD_CONTROL;
	if (held(GLFW_KEY_LEFT_ALT, GLFW_KEY_RIGHT_ALT))
		m |= rack::event::MOD_ALT;
	if (held(GLFW_KEY_LEFT_SUPER, GLFW_KEY_RIGHT_SUPER))
		m |= rack::event::MOD_SUPER;
	return m;
}

void LiveWindow::lockHook(bool lock, void* data) {
	LiveWindow* self = static_cast<LiveWindow*>(data);
	if (self->locked == lock)
		return;
	self->locked = lock;
	// GLFW hides the pointer and reports unbounded motion while disabled,
	// and puts the pointer back where it was when enabled again, as Rack
	// does for a knob drag.
	glfwSetInputMode(self->window, GLFW_CURSOR, lock ? GLFW_CURSOR_DISABLED : GLFW_CURSOR_NORMAL);
}

void LiveWindow::cursorMoved(double x, double y) {
	const rack::math::Vec now((float)x, (float)y);
	// Rack's knobs answer to the mouse's travel on the screen, whatever the
	// zoom, so the delta stays in window units.
	const rack::math::Vec delta = cursor.x < -1e5f ? rack::math::Vec() : now.minus(cursor);
	cursor = now;
	// While locked the pointer stays where the drag began.
	if (!locked)
		panelMouse = now.div(zoom_);
	if (!state)
		return;
	state->time = glfwGetTime();
	if (host)
		host->mods = mods();
	state->handleHover(panelMouse, delta);
}

void LiveWindow::buttonChanged(int button, int action) {
	if (!state)
		return;
	state->time = glfwGetTime();
	const int m = mods();
	if (host)
		host->mods = m;
	state->handleButton(panelMouse, button, action == GLFW_PRESS ? rack::event::ACTION_PRESS
																   : rack::event::ACTION_RELEASE,
		m);
}

void LiveWindow::cursorLeft() {
	if (state && !locked)
		state->handleLeave();
}

void LiveWindow::scrolled(double dx, double dy) {
	if (state)
		state->handleScroll(panelMouse, rack::math::Vec((float)dx, (float)dy).mult(50.f));
}

void LiveWindow::draw(const StatusLines& status) {
	int fbW, fbH, winW, winH;
	glfwGetFramebufferSize(window, &fbW, &fbH);
	glfwGetWindowSize(window, &winW, &winH);
	// Sharp on a dense screen: the framebuffer has more pixels than the
	// window has units, and NanoVG draws at that density.
	const float ratio = winW > 0 ? (float)fbW / (float)winW : 1.f;
	const float scale = zoom_ * ratio;
	if (host)
		host->pixelRatio = scale;

	panel->step();

	glViewport(0, 0, fbW, fbH);
	glClearColor(kBackground[0], kBackground[1], kBackground[2], 1.f);
	glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
	// The frame's units are panel pixels at the density `scale`, just as the
	// offscreen picture draws them, so both come out alike.
	nvgBeginFrame(vg_, (float)fbW / scale, (float)fbH / scale, scale);
	drawPanel(vg_, panel);

	// The strip in window units, below the panel.
	nvgSave(vg_);
	nvgScale(vg_, 1.f / zoom_, 1.f / zoom_);
	const float top = panel->box.size.y * zoom_;
	const float width = (float)winW;
	nvgTranslate(vg_, 0.f, top);
	nvgBeginPath(vg_);
	nvgRect(vg_, 0.f, 0.f, width, kStripHeight);
	nvgFillColor(vg_, nvgRGB(24, 24, 27));
	nvgFill(vg_);
	nvgBeginPath(vg_);
	nvgRect(vg_, 0.f, 0.f, width, 1.f);
	nvgFillColor(vg_, nvgRGB(70, 70, 78));
	nvgFill(vg_);
	if (font >= 0) {
		const float pad = 6.f, line = 14.f;
		nvgScissor(vg_, 0.f, 0.f, width, kStripHeight);
		nvgFontFaceId(vg_, font);
		nvgTextAlign(vg_, NVG_ALIGN_LEFT | NVG_ALIGN_TOP);
		nvgFontSize(vg_, 12.f);
		nvgFillColor(vg_, status.healthy ? nvgRGB(225, 225, 232) : nvgRGB(255, 120, 90));
		float y = pad;
		nvgText(vg_, pad, y, status.heading.c_str(), nullptr);
		y += line;
		nvgFontSize(vg_, 10.5f);
		nvgFillColor(vg_, nvgRGB(170, 175, 190));
		nvgText(vg_, pad, y, status.audio.c_str(), nullptr);
		y += line - 1.f;
		nvgText(vg_, pad, y, status.counters.c_str(), nullptr);
		y += line + 1.f;

		// The newest output fills the strip from the bottom up, wrapped to
		// the window's width.
		nvgFontSize(vg_, 10.f);
		const float rowHeight = 12.f;
		const int rows = std::max(0, (int)((kStripHeight - y - pad / 2) / rowHeight));
		std::vector<std::string> wrapped;
		NVGtextRow breaks[16];
		for (const std::string& m : status.messages) {
			const char* start = m.c_str();
			const char* end = start + m.size();
			while (start < end) {
				const int n = nvgTextBreakLines(vg_, start, end, width - 2 * pad, breaks, 16);
				if (n <= 0)
					break;
				for (int i = 0; i < n; i++)
					wrapped.emplace_back(breaks[i].start, breaks[i].end);
				start = breaks[n - 1].next;
			}
		}
		const size_t first = wrapped.size() > (size_t)rows ? wrapped.size() - rows : 0;
		nvgFillColor(vg_, nvgRGB(150, 200, 150));
		for (size_t i = first; i < wrapped.size(); i++) {
			nvgText(vg_, pad, y, wrapped[i].c_str(), nullptr);
			y += rowHeight;
		}
	}
	nvgRestore(vg_);
	nvgEndFrame(vg_);
}

bool LiveWindow::readPixels(int& width, int& height, std::vector<uint8_t>& rgba) {
	glfwGetFramebufferSize(window, &width, &height);
	if (width <= 0 || height <= 0)
		return false;
	std::vector<uint8_t> raw((size_t)width * height * 4);
	glReadBuffer(GL_BACK);
	glPixelStorei(GL_PACK_ALIGNMENT, 1);
	glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, raw.data());
	if (glGetError() != GL_NO_ERROR)
		return false;
	// GL's rows start at the bottom; a picture's at the top. The window is
	// opaque whatever alpha its framebuffer kept.
	rgba.resize(raw.size());
	const size_t row = (size_t)width * 4;
	for (int y = 0; y < height; y++)
		std::memcpy(&rgba[(size_t)y * row], &raw[(size_t)(height - 1 - y) * row], row);
	for (size_t i = 3; i < rgba.size(); i += 4)
		rgba[i] = 255;
	return true;
}

void LiveWindow::present() {
	glfwSwapBuffers(window);
}

} // namespace quorbel::live
