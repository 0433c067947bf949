#pragma once
// The live window: a GLFW window with an OpenGL 2 context, the panel drawn
// by NanoVG's GL2 back end above a status strip, and the mouse reaching the
// panel through the host's event routing, as in the rack.
#include "panel_changes.hpp"
#include "retained_frame.hpp"

#include <rack.hpp>

#include <functional>
#include <map>
#include <string>
#include <vector>

struct GLFWwindow;

namespace quorbel::live {

// What the strip under the panel shows.
struct StatusLines {
	std::string heading;   // model and whether it compiled
	bool healthy = true;   // false draws the heading as a warning
	std::string audio;     // rate, block, device
	std::string counters;  // under- and overruns, reloads
	std::string playing;   // what the keys and MIDI play, when they do
	std::vector<std::string> messages;  // the latest output, oldest first
};

class LiveWindow {
public:
	// Height of the status strip in window units (screen pixels at a pixel
	// ratio of 1).
	// The least: a narrow window wraps the lines and grows it.
	static constexpr float kStripHeight = 132.f;

	LiveWindow() = default;
	~LiveWindow();
	LiveWindow(const LiveWindow&) = delete;
	LiveWindow& operator=(const LiveWindow&) = delete;

	// Opens a hidden window with its GL context current and a NanoVG
	// context on it, so that panels built afterwards can load fonts.
	bool open(const std::string& title, std::string& error);
	// Makes the window fit the panel at `zoom` window units per panel pixel,
	// shows it and routes its mouse and keys to `state`, through a scene
	// whose menus open over panel and strip.
	void show(rack::app::ModuleWidget* panel, float zoom, rack::event::State* state, rack::Window* host);
	// Lets go of the panel, its event state and the host's window, which live
	// shorter than this window; show() hands them over again.
	void detach();
	// After a reload, the panel may be of another size; menus of the old
	// one close.
	void setPanel(rack::app::ModuleWidget* panel);
	void setTitle(const std::string& title);
	bool loadFont(const std::string& path);

	bool shouldClose() const;
	void pollEvents();
	// Steps the panel's widgets, draws panel and strip; the frame stays in
	// the back buffer until present(). Only what changed since the last
	// frame is drawn again; the rest comes from the picture kept from it.
	void draw(const StatusLines& status);
	// Off: every frame draws everything straight into the window, as the
	// rack does; benchmarks and tests compare the two. The kept picture is
	// the same, but for a few antialiased edge pixels one level apart: the
	// window's own framebuffer and an offscreen one round an edge's coverage
	// differently.
	void setRetained(bool on);
	// The next frame draws the kept picture whole.
	void redrawAll() { changes_.forget(); }
	// Whether frames keep their picture (the context can, and it is on).
	bool retaining() const { return retain; }
	const RepaintCounts& lastRepaint() const { return repainted; }
	// The back buffer as RGBA rows top first (what the next present shows).
	bool readPixels(int& width, int& height, std::vector<uint8_t>& rgba);
	void present();

	// Mouse actions as the window's own callbacks deliver them, in window
	// units: the script plays the panel through exactly the real path.
	void cursorMoved(double x, double y);
	void buttonChanged(int button, int action);
	void cursorLeft();
	void scrolled(double dx, double dy);
	// Keys and text go to the menus and the panel first; a key nobody took
	// goes on to `freeKey`, as Rack's computer-keyboard MIDI device gets it.
	void keyChanged(int key, int scancode, int action);
	void textTyped(int codepoint);
	std::function<void(int key, int action, int mods)> freeKey;
	// Adds the session's own rows to a module menu the panel just opened.
	std::function<void(rack::ui::Menu* menu)> extendModuleMenu;

	// Scripted menu use: clicks the open menus' item of this text (hovering
	// it first, so a submenu opens as under a real mouse). False when no open
	// menu has one.
	bool chooseMenuItem(const std::string& text);
	// The texts of the open menus' items, for messages.
	std::vector<std::string> menuItemTexts();
	// Types UTF-8 text into the focused field, then presses Enter. False
	// when no field has the keyboard (a menu just opened takes it at once).
	bool typeText(const std::string& text);

	NVGcontext* vg() const { return vg_; }
	GLFWwindow* handle() const { return window; }
	// The open menus' boxes and the window's size, in window units.
	std::vector<rack::math::Rect> menuBoxes() const;
	rack::math::Vec size() const { return scene_.box.size; }
	float zoom() const { return zoom_; }
	rack::math::Vec toWindow(rack::math::Vec panelPos) const { return panelPos.mult(zoom_); }
	rack::math::Vec lastCursor() const { return cursor; }
	bool cursorLocked() const { return locked; }

private:
	static void lockHook(bool lock, void* data);
	int mods() const;
	void fitWindow();
	// The scene steps, then the menus are placed within the window as Rack
	// keeps them within its own, the window growing wider than the panel
	// for as long as a menu needs it.
	void stepScene();
	void placeMenus();
	void resizeTo(int width, int height);
	void closeMenus();
	void drawMenus();
	// One frame's size and what it shows.
	struct Frame {
		const StatusLines* status = nullptr;
		int w = 0, h = 0;    // framebuffer pixels
		float scale = 1.f;   // framebuffer pixels per panel pixel
		float width = 0.f;   // window units
		int stripTop = 0;    // framebuffer row
	};
	enum Parts { CLEAR = 1, PANEL = 2, STRIP = 4, MENUS = 8 };
	// Draws the parts named into the bound framebuffer, in one NanoVG frame,
	// over the window's background with CLEAR, else over what is there.
	void paintScene(const Frame& f, int parts);
	void drawStrip(const StatusLines& status, float width);
	// Draws what changed into the kept picture, shows it, and the menus over
	// it. False when there is no picture to keep.
	bool drawRetained(const Frame& f);
	// One changed rectangle of the kept picture drawn again.
	void repaint(const Frame& f, const PixelRect& r);
	static PixelRect pixelsAround(const rack::math::Rect& r, float scale);
	// Where the panel's drawing lands with the children shown now.
	rack::math::Rect panelExtent(const Frame& f, bool upperOnly);
	// One kind of line in the strip, wrapped at the window's width.
	struct StripBlock {
		std::vector<std::string> lines;
		float fontSize, rowHeight, gapAfter;
		NVGcolor color;
		bool messages;  // the newest shown when they do not all fit
	};
	static constexpr float kPad = 6.f;
	static constexpr float kMessageRows = 5.f;
	std::vector<StripBlock> stripBlocks(const StatusLines& status) const;
	std::vector<std::string> wrapRows(const StripBlock& block, float width);
	static bool sameBlocks(const std::vector<StripBlock>& a, const std::vector<StripBlock>& b);
	float stripHeight(const StatusLines& status, float width);
	GLFWwindow* window = nullptr;
	NVGcontext* vg_ = nullptr;
	int font = -1;
	rack::app::ModuleWidget* panel = nullptr;
	rack::event::State* state = nullptr;
	rack::Window* host = nullptr;
	float zoom_ = 2.f;
	rack::math::Vec cursor;       // window units, as the callbacks last gave it
	rack::math::Vec sceneMouse;   // where the scene sees the mouse, window units
	rack::app::Scene scene_;
	rack::widget::ZoomWidget* zoomWidget = nullptr;  // the scene's, holds the panel
	int scriptedMods = 0;         // modifiers held by scripted keys
	float strip = kStripHeight;   // the strip's height, grown to fit its text
	bool locked = false;
	// Where each open menu was opened (window units): Rack puts a menu at
	// the mouse, a submenu beside its item.
	std::map<rack::widget::Widget*, rack::math::Vec> menuAnchors;
	float screenWidth = 1e6f;
	bool glfwStarted = false;
	// The kept picture, what of the panel changed since it was drawn, and
	// the zoom and strip it shows.
	bool retainable = false;
	bool retain = false;
	RetainedFrame frame_;
	PanelChanges changes_;
	float paintedScale = 0.f;
	RepaintCounts repainted;
	std::vector<StripBlock> paintedStrip;
};

// GLFW's latest error, for messages.
std::string lastGlfwError();

// Largest zoom up to `wanted` at which a panel of this size and the strip fit
// the primary monitor's work area; `wanted` when there is no monitor to ask.
float zoomThatFits(rack::math::Vec panelSize, float wanted);

} // namespace quorbel::live
