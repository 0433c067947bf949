#include "live_window.hpp"

#include "drawing_extent.hpp"
#include "picture/panel_draw.hpp"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <dlfcn.h>
#include <gfx/framebuffers.hpp>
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
	closeMenus();
	// The panel is the rack's: it leaves the scene without being deleted.
	if (zoomWidget && panel && panel->parent == zoomWidget)
		zoomWidget->removeChild(panel);
	if (APP && APP->scene == &scene_)
		APP->scene = nullptr;
	if (state) {
		state->hoveredWidget = state->draggedWidget = state->selectedWidget = state->lastClickedWidget = NULL;
		if (state->rootWidget == &scene_)
			state->rootWidget = NULL;
	}
	if (host) {
		host->cursorLockHook = nullptr;
		host->cursorLockHookData = nullptr;
	}
	host = nullptr;
	state = nullptr;
	panel = nullptr;
	changes_.forget();
}

void LiveWindow::closeMenus() {
	for (auto it = scene_.children.begin(); it != scene_.children.end();) {
		rack::widget::Widget* w = *it++;
		if (w != zoomWidget) {
			scene_.removeChild(w);
			delete w;
		}
	}
}

LiveWindow::~LiveWindow() {
	detach();
	if (window)
		glfwMakeContextCurrent(window);
	if (vg_) {
		frame_.release();
		gfx::releaseFramebuffers(vg_);
		nvgDeleteGL2(vg_);
	}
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
	retainable = RetainedFrame::supported();
	retain = retainable;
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
	const int h = std::max(1, (int)std::lround(panel->box.size.y * zoom_ + strip));
	zoomWidget->box = rack::math::Rect(rack::math::Vec(), panel->box.size.mult(zoom_));
	resizeTo(w, h);
	placeMenus();
}

void LiveWindow::resizeTo(int w, int h) {
	int cw, ch;
	glfwGetWindowSize(window, &cw, &ch);
	if (cw != w || ch != h)
		glfwSetWindowSize(window, w, h);
	scene_.box = rack::math::Rect(rack::math::Vec(), rack::math::Vec((float)w, (float)h));
}

void LiveWindow::stepScene() {
	scene_.step();
	placeMenus();
}

void LiveWindow::placeMenus() {
	if (!panel || !zoomWidget)
		return;
	for (auto it = menuAnchors.begin(); it != menuAnchors.end();) {
		const bool open = std::find(scene_.children.begin(), scene_.children.end(), it->first) != scene_.children.end();
		it = open ? std::next(it) : menuAnchors.erase(it);
	}
	// Each menu where it wants to be: the first of an overlay at the mouse,
	// a submenu to the right of the menu it came from.
	std::vector<std::pair<rack::ui::Menu*, float>> wanted;
	float right = 0.f;
	for (rack::widget::Widget* w : scene_.children) {
		if (w == zoomWidget)
			continue;
		auto anchor = menuAnchors.find(w);
		for (rack::widget::Widget* c : w->children) {
			auto* menu = dynamic_cast<rack::ui::Menu*>(c);
			if (!menu)
				continue;
			float x = menu->box.pos.x;
			if (menu->parentMenu)
				x = menu->parentMenu->box.pos.x + menu->parentMenu->box.size.x;
			else if (anchor != menuAnchors.end())
				x = anchor->second.x;
			menu->box.pos.x = x;
			wanted.push_back({menu, x});
			right = std::max(right, x + menu->box.size.x);
		}
	}
	const float panelWidth = std::max(1.f, std::round(panel->box.size.x * zoom_));
	const float width = std::max(panelWidth, std::min(std::ceil(right), screenWidth));
	if (width != scene_.box.size.x)
		resizeTo((int)width, (int)scene_.box.size.y);
	for (auto& m : wanted) {
		rack::ui::Menu* menu = m.first;
		if (menu->box.pos.x + menu->box.size.x > width)
			menu->box.pos.x = std::max(0.f, width - menu->box.size.x);
		if (menu->parent)
			menu->parent->box = scene_.box.zeroPos();
	}
}

std::vector<rack::math::Rect> LiveWindow::menuBoxes() const {
	std::vector<rack::math::Rect> boxes;
	for (rack::widget::Widget* w : scene_.children) {
		if (w == zoomWidget)
			continue;
		for (rack::widget::Widget* c : w->children)
			if (dynamic_cast<rack::ui::Menu*>(c))
				boxes.push_back(rack::math::Rect(w->box.pos.plus(c->box.pos), c->box.size));
	}
	return boxes;
}

void LiveWindow::show(rack::app::ModuleWidget* p, float zoom, rack::event::State* s, rack::Window* h) {
	panel = p;
	zoom_ = zoom;
	state = s;
	host = h;
	changes_.forget();
	if (!zoomWidget) {
		zoomWidget = new rack::widget::ZoomWidget;
		scene_.addChild(zoomWidget);
	}
	zoomWidget->setZoom(zoom);
	zoomWidget->addChild(panel);
	state->rootWidget = &scene_;
	if (APP)
		APP->scene = &scene_;
	host->cursorLockHook = &LiveWindow::lockHook;
	host->cursorLockHookData = this;
	// Far from every widget until the pointer comes in.
	cursor = sceneMouse = rack::math::Vec(-1e6f, -1e6f);
	if (GLFWmonitor* monitor = glfwGetPrimaryMonitor()) {
		int x, y, w, h;
		glfwGetMonitorWorkarea(monitor, &x, &y, &w, &h);
		if (w > 0)
			screenWidth = (float)w;
	}
	fitWindow();

	glfwSetCursorPosCallback(window, [](GLFWwindow* w, double x, double y) { owner(w)->cursorMoved(x, y); });
	glfwSetMouseButtonCallback(
		window, [](GLFWwindow* w, int button, int action, int) { owner(w)->buttonChanged(button, action); });
	glfwSetCursorEnterCallback(window, [](GLFWwindow* w, int entered) {
		if (!entered)
			owner(w)->cursorLeft();
	});
	glfwSetScrollCallback(window, [](GLFWwindow* w, double dx, double dy) { owner(w)->scrolled(dx, dy); });
	glfwSetKeyCallback(window, [](GLFWwindow* w, int key, int scancode, int action, int) {
		owner(w)->keyChanged(key, scancode, action);
	});
	glfwSetCharCallback(window, [](GLFWwindow* w, unsigned int codepoint) { owner(w)->textTyped((int)codepoint); });
	if (glfwRawMouseMotionSupported())
		glfwSetInputMode(window, GLFW_RAW_MOUSE_MOTION, GLFW_TRUE);
	glfwShowWindow(window);
}

void LiveWindow::setPanel(rack::app::ModuleWidget* p) {
	closeMenus();
	if (panel && panel->parent == zoomWidget)
		zoomWidget->removeChild(panel);
	panel = p;
	changes_.forget();
	zoomWidget->addChild(panel);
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
	return m | scriptedMods;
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
		sceneMouse = now;
	if (!state)
		return;
	state->time = glfwGetTime();
	if (host)
		host->mods = mods();
	state->handleHover(sceneMouse, delta);
}

void LiveWindow::buttonChanged(int button, int action) {
	if (!state)
		return;
	state->time = glfwGetTime();
	const int m = mods();
	if (host)
		host->mods = m;
	// A right click on the panel itself (no control under it) opens the
	// module's menu.
	const bool onPanel = state->hoveredWidget == panel && button == GLFW_MOUSE_BUTTON_RIGHT && action == GLFW_PRESS;
	const size_t before = scene_.children.size();
	state->handleButton(sceneMouse, button, action == GLFW_PRESS ? rack::event::ACTION_PRESS
																   : rack::event::ACTION_RELEASE,
		m);
	if (scene_.children.size() > before)
		menuAnchors[scene_.children.back()] = sceneMouse;
	if (onPanel && extendModuleMenu && scene_.children.size() > before) {
		rack::widget::Widget* overlay = scene_.children.back();
		if (!overlay->children.empty()) {
			if (auto* menu = dynamic_cast<rack::ui::Menu*>(overlay->children.front()))
				extendModuleMenu(menu);
		}
	}
}

void LiveWindow::cursorLeft() {
	if (state && !locked)
		state->handleLeave();
}

void LiveWindow::scrolled(double dx, double dy) {
	if (state)
		state->handleScroll(sceneMouse, rack::math::Vec((float)dx, (float)dy).mult(50.f));
}

namespace {

int modifierOf(int key) {
	switch (key) {
		case GLFW_KEY_LEFT_SHIFT:
		case GLFW_KEY_RIGHT_SHIFT:
			return rack::event::MOD_SHIFT;
		case GLFW_KEY_LEFT_CONTROL:
		case GLFW_KEY_RIGHT_CONTROL:
			return rack::event::MOD_CONTROL;
		case GLFW_KEY_LEFT_ALT:
		case GLFW_KEY_RIGHT_ALT:
			return rack::event::MOD_ALT;
		case GLFW_KEY_LEFT_SUPER:
		case GLFW_KEY_RIGHT_SUPER:
			return rack::event::MOD_SUPER;
		default:
			return 0;
	}
}

// UTF-8 to code points; a broken sequence gives U+FFFD and goes on.
std::vector<int> codepoints(const std::string& s) {
	std::vector<int> out;
	for (size_t i = 0; i < s.size();) {
		const unsigned char c = (unsigned char)s[i];
		int n = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
		if (n < 0 || i + n >= s.size() + (n == 0 ? 1 : 0)) {
			out.push_back(0xfffd);
			i++;
			continue;
		}
		int cp = n == 0 ? c : c & (0x3f >> n);
		for (int k = 1; k <= n; k++)
			cp = (cp << 6) | ((unsigned char)s[i + k] & 0x3f);
		out.push_back(cp);
		i += n + 1;
	}
	return out;
}

void collectItems(rack::widget::Widget* w, std::vector<rack::ui::MenuItem*>& items) {
	for (rack::widget::Widget* child : w->children) {
		if (auto* item = dynamic_cast<rack::ui::MenuItem*>(child))
			items.push_back(item);
		else
			collectItems(child, items);
	}
}

} // namespace

void LiveWindow::keyChanged(int key, int scancode, int action) {
	const int modifier = modifierOf(key);
	if (modifier && action == GLFW_PRESS)
		scriptedMods |= modifier;
	if (modifier && action == GLFW_RELEASE)
		scriptedMods &= ~modifier;
	const int m = mods();
	if (host)
		host->mods = m;
	if (!state)
		return;
	state->time = glfwGetTime();
	const int a = action == GLFW_PRESS ? rack::event::ACTION_PRESS
		: action == GLFW_REPEAT        ? rack::event::ACTION_REPEAT
									   : rack::event::ACTION_RELEASE;
	if (state->handleKey(sceneMouse, key, scancode, a, m))
		return;
	if (freeKey)
		freeKey(key, a, m);
}

void LiveWindow::textTyped(int codepoint) {
	if (state)
		state->handleText(sceneMouse, codepoint);
}

bool LiveWindow::typeText(const std::string& text) {
	// A menu opened in this frame gives its field the keyboard as it steps.
	stepScene();
	if (!state || !dynamic_cast<rack::ui::TextField*>(state->selectedWidget))
		return false;
	for (int cp : codepoints(text))
		textTyped(cp);
	keyChanged(GLFW_KEY_ENTER, 0, GLFW_PRESS);
	keyChanged(GLFW_KEY_ENTER, 0, GLFW_RELEASE);
	return true;
}

std::vector<std::string> LiveWindow::menuItemTexts() {
	std::vector<rack::ui::MenuItem*> items;
	for (rack::widget::Widget* w : scene_.children) {
		if (w != zoomWidget)
			collectItems(w, items);
	}
	std::vector<std::string> texts;
	for (rack::ui::MenuItem* item : items)
		texts.push_back(item->text);
	return texts;
}

bool LiveWindow::chooseMenuItem(const std::string& text) {
	// Laid out first: a menu opened in this frame has not placed its rows.
	stepScene();
	std::vector<rack::ui::MenuItem*> items;
	for (rack::widget::Widget* w : scene_.children) {
		if (w != zoomWidget)
			collectItems(w, items);
	}
	// The newest menu's item first: a submenu's entry can share a parent's
	// text.
	for (auto it = items.rbegin(); it != items.rend(); ++it) {
		rack::ui::MenuItem* item = *it;
		if (item->text != text)
			continue;
		const rack::math::Vec at = item->parent->getRelativeOffset(item->box.getCenter(), &scene_);
		cursorMoved(at.x, at.y);
		// Hovering may open a submenu; the item itself stays.
		stepScene();
		buttonChanged(GLFW_MOUSE_BUTTON_LEFT, GLFW_PRESS);
		buttonChanged(GLFW_MOUSE_BUTTON_LEFT, GLFW_RELEASE);
		return true;
	}
	return false;
}

void LiveWindow::draw(const StatusLines& status) {
	Frame f;
	f.status = &status;
	int winW, winH;
	glfwGetFramebufferSize(window, &f.w, &f.h);
	glfwGetWindowSize(window, &winW, &winH);
	// Sharp on a dense screen: the framebuffer has more pixels than the
	// window has units, and NanoVG draws at that density.
	const float ratio = winW > 0 ? (float)f.w / (float)winW : 1.f;
	f.scale = zoom_ * ratio;
	f.width = (float)winW;
	f.stripTop = (int)std::floor(panel->box.size.y * f.scale);
	if (host)
		host->pixelRatio = f.scale;

	// Menus closed since the last frame go now, before anything draws them.
	stepScene();

	glViewport(0, 0, f.w, f.h);
	if (retain && drawRetained(f))
		return;
	paintScene(f, CLEAR | PANEL | STRIP | MENUS);
}

void LiveWindow::setRetained(bool on) {
	// The kept pictures stay: what changes meanwhile differs from what they
	// were drawn from, and is drawn again when they are back on.
	retain = on && retainable;
}

bool LiveWindow::drawRetained(const Frame& f) {
	// A window with no pixels (minimised) has nothing to keep.
	if (f.w <= 0 || f.h <= 0)
		return false;
	bool fresh;
	if (!frame_.prepare(vg_, f.w, f.h, fresh)) {
		// No framebuffer to keep a picture in: straight from now on.
		retain = false;
		return false;
	}
	// Extents are measured in the frame's units at its density; another
	// density measures them again.
	if (fresh || f.scale != paintedScale)
		changes_.forget();
	std::vector<rack::math::Rect> moved;
	const bool all = !changes_.collect(
		panel, [&](bool upperOnly) { return panelExtent(f, upperOnly); }, moved);
	// The strip is what its rows show; they change far less often than the
	// lines are made.
	std::vector<StripBlock> blocks = stripBlocks(*f.status);
	repainted = RepaintCounts();
	if (all) {
		repainted.whole = 1;
		repainted.rects = 1;
		repainted.pixels = (long)f.w * f.h;
		frame_.paint(RetainedFrame::STILL, nullptr, [&]() { changes_.drawStill([&]() { paintScene(f, CLEAR | PANEL); }); });
		frame_.paint(RetainedFrame::SHOWN, nullptr, [&]() { paintScene(f, CLEAR | PANEL | STRIP); });
	}
	else {
		std::vector<PixelRect> rects;
		for (const rack::math::Rect& r : moved)
			rects.push_back(pixelsAround(r, f.scale));
		if (!sameBlocks(blocks, paintedStrip)) {
			PixelRect p;
			p.y = f.stripTop;
			p.w = f.w;
			p.h = f.h - p.y;
			rects.push_back(p);
		}
		for (const PixelRect& r : coverRects(rects, f.w, f.h)) {
			repaint(f, r);
			repainted.rects++;
			repainted.pixels += (long)r.w * r.h;
		}
	}
	paintedScale = f.scale;
	paintedStrip = std::move(blocks);
	glViewport(0, 0, f.w, f.h);
	frame_.show();
	if (scene_.children.size() > 1)
		paintScene(f, MENUS);
	return true;
}

PixelRect LiveWindow::pixelsAround(const rack::math::Rect& r, float scale) {
	PixelRect p;
	if (!(r.size.x > 0.f && r.size.y > 0.f))
		return p;
	// Whole pixels around it, and one more for the softened edge of a
	// scissor.
	p.x = (int)std::floor(r.pos.x * scale) - 1;
	p.y = (int)std::floor(r.pos.y * scale) - 1;
	p.w = (int)std::ceil(r.getRight() * scale) + 1 - p.x;
	p.h = (int)std::ceil(r.getBottom() * scale) + 1 - p.y;
	return p;
}

void LiveWindow::repaint(const Frame& f, const PixelRect& r) {
	const rack::math::Rect area(rack::math::Vec((float)r.x, (float)r.y).div(f.scale),
		rack::math::Vec((float)r.w, (float)r.h).div(f.scale));
	const bool strip = r.y + r.h > f.stripTop;
	if (!strip && changes_.movingOnTop(area)) {
		// The panel standing still, then what moves over it.
		frame_.putStill(r);
		frame_.paint(RetainedFrame::SHOWN, &r, [&]() { changes_.drawMoving(area, [&]() { paintScene(f, PANEL); }); });
		return;
	}
	frame_.paint(RetainedFrame::SHOWN, &r,
		[&]() { changes_.drawReaching(area, [&]() { paintScene(f, CLEAR | PANEL | (strip ? STRIP : 0)); }); });
}

rack::math::Rect LiveWindow::panelExtent(const Frame& f, bool upperOnly) {
	return drawingExtent(vg_, (float)f.w / f.scale, (float)f.h / f.scale, f.scale, [&]() {
		if (!upperOnly) {
			drawPanel(vg_, panel);
			return;
		}
#if QUORBEL_HOST_RACK >= 2
		// As drawPanel draws the lights' layer, unclipped: enough to tell
		// whether anything is there.
		rack::widget::Widget::DrawArgs args;
		args.vg = vg_;
		args.clipBox = panel->box.zeroPos();
		panel->drawLayer(args, 1);
#endif
	});
}

bool LiveWindow::sameBlocks(const std::vector<StripBlock>& a, const std::vector<StripBlock>& b) {
	if (a.size() != b.size())
		return false;
	for (size_t i = 0; i < a.size(); i++) {
		const StripBlock &x = a[i], &y = b[i];
		if (x.lines != y.lines || x.fontSize != y.fontSize || x.rowHeight != y.rowHeight ||
			x.gapAfter != y.gapAfter || x.messages != y.messages ||
			std::memcmp(&x.color, &y.color, sizeof(NVGcolor)) != 0)
			return false;
	}
	return true;
}

void LiveWindow::paintScene(const Frame& f, int parts) {
	if (parts & CLEAR) {
		glClearColor(kBackground[0], kBackground[1], kBackground[2], 1.f);
		glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
	}
	else {
		// NanoVG's fills start from a clear stencil.
		glClear(GL_STENCIL_BUFFER_BIT);
	}
	// The frame's units are panel pixels at the density `scale`, just as the
	// offscreen picture draws them, so both come out alike.
	nvgBeginFrame(vg_, (float)f.w / f.scale, (float)f.h / f.scale, f.scale);
	if (parts & PANEL)
		drawPanel(vg_, panel);
	if (parts & STRIP)
		drawStrip(*f.status, f.width);
	if (parts & MENUS)
		drawMenus();
	nvgEndFrame(vg_);
}

void LiveWindow::drawStrip(const StatusLines& status, float width) {
	// The strip in window units, below the panel.
	nvgSave(vg_);
	nvgScale(vg_, 1.f / zoom_, 1.f / zoom_);
	const float top = panel->box.size.y * zoom_;
	const float height = stripHeight(status, width);
	if (height > strip) {
		// Grown for the next frame: lines wrapped on a narrow panel need
		// the room, and a strip that shrank again would make the window jump.
		strip = height;
		fitWindow();
	}
	nvgTranslate(vg_, 0.f, top);
	nvgBeginPath(vg_);
	nvgRect(vg_, 0.f, 0.f, width, strip);
	nvgFillColor(vg_, nvgRGB(24, 24, 27));
	nvgFill(vg_);
	nvgBeginPath(vg_);
	nvgRect(vg_, 0.f, 0.f, width, 1.f);
	nvgFillColor(vg_, nvgRGB(70, 70, 78));
	nvgFill(vg_);
	if (font >= 0) {
		nvgScissor(vg_, 0.f, 0.f, width, strip);
		float y = kPad;
		for (const StripBlock& b : stripBlocks(status)) {
			nvgFillColor(vg_, b.color);
			const std::vector<std::string> rows = wrapRows(b, width);
			// The newest messages fill what is left of the strip from the
			// bottom up.
			size_t first = 0;
			if (b.messages) {
				const size_t room = (size_t)std::max(0.f, (strip - y - kPad / 2) / b.rowHeight);
				first = rows.size() > room ? rows.size() - room : 0;
			}
			for (size_t i = first; i < rows.size(); i++) {
				nvgText(vg_, kPad, y, rows[i].c_str(), nullptr);
				y += b.rowHeight;
			}
			y += b.gapAfter;
		}
	}
	nvgRestore(vg_);
}

std::vector<LiveWindow::StripBlock> LiveWindow::stripBlocks(const StatusLines& status) const {
	std::vector<StripBlock> blocks;
	const NVGcolor dim = nvgRGB(170, 175, 190);
	blocks.push_back({{status.heading}, 12.f, 14.f, 0.f, status.healthy ? nvgRGB(225, 225, 232) : nvgRGB(255, 120, 90), false});
	blocks.push_back({{status.audio}, 10.5f, 13.f, 0.f, dim, false});
	blocks.push_back({{status.counters}, 10.5f, 13.f, 0.f, dim, false});
	if (!status.playing.empty())
		blocks.push_back({{status.playing}, 10.5f, 13.f, 0.f, nvgRGB(230, 190, 110), false});
	blocks.back().gapAfter = 3.f;
	blocks.push_back({status.messages, 10.f, 12.f, 0.f, nvgRGB(150, 200, 150), true});
	return blocks;
}

std::vector<std::string> LiveWindow::wrapRows(const StripBlock& b, float width) {
	nvgFontFaceId(vg_, font);
	nvgTextAlign(vg_, NVG_ALIGN_LEFT | NVG_ALIGN_TOP);
	nvgFontSize(vg_, b.fontSize);
	std::vector<std::string> rows;
	NVGtextRow breaks[16];
	const float room = std::max(8.f, width - 2 * kPad);
	for (const std::string& line : b.lines) {
		const char* start = line.c_str();
		const char* end = start + line.size();
		while (start < end) {
			const int n = nvgTextBreakLines(vg_, start, end, room, breaks, 16);
			if (n <= 0)
				break;
			for (int i = 0; i < n; i++)
				rows.emplace_back(breaks[i].start, breaks[i].end);
			start = breaks[n - 1].next;
		}
	}
	return rows;
}

float LiveWindow::stripHeight(const StatusLines& status, float width) {
	if (font < 0)
		return kStripHeight;
	float height = kPad;
	for (const StripBlock& b : stripBlocks(status)) {
		// Room for a few messages whatever they are, so the strip does not
		// grow with each one.
		if (b.messages)
			height += kMessageRows * b.rowHeight;
		else
			height += (float)wrapRows(b, width).size() * b.rowHeight;
		height += b.gapAfter;
	}
	return std::max(kStripHeight, height + kPad / 2);
}

void LiveWindow::drawMenus() {
	// Menus live in window units, over the panel and the strip alike.
	rack::widget::Widget::DrawArgs args;
	args.vg = vg_;
	args.clipBox = scene_.box.zeroPos();
	nvgSave(vg_);
	nvgResetScissor(vg_);
	nvgScale(vg_, 1.f / zoom_, 1.f / zoom_);
	for (rack::widget::Widget* w : scene_.children) {
		if (w == zoomWidget || !w->visible)
			continue;
		rack::widget::Widget::DrawArgs childArgs = args;
		childArgs.clipBox.pos = childArgs.clipBox.pos.minus(w->box.pos);
		nvgSave(vg_);
		nvgTranslate(vg_, w->box.pos.x, w->box.pos.y);
		w->draw(childArgs);
		nvgRestore(vg_);
	}
	nvgRestore(vg_);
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
