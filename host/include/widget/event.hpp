#pragma once
#include "../common.hpp"
#include "../math.hpp"

namespace rack {

namespace widget {
struct Widget;
}

namespace event {

// Mouse button, action, modifier and key codes, GLFW's values, so hosts with
// a real window pass their events through unchanged.
enum {
	MOUSE_BUTTON_LEFT = 0,
	MOUSE_BUTTON_RIGHT = 1,
	MOUSE_BUTTON_MIDDLE = 2,
	ACTION_RELEASE = 0,
	ACTION_PRESS = 1,
	ACTION_REPEAT = 2,
	MOD_SHIFT = 0x0001,
	MOD_CONTROL = 0x0002,
	MOD_ALT = 0x0004,
	MOD_SUPER = 0x0008,
	// The modifiers Rack's shortcuts look at.
	MOD_MASK = MOD_SHIFT | MOD_CONTROL | MOD_ALT | MOD_SUPER,
};

// The keys the host's own widgets answer to, by GLFW's codes (the letters and
// digits are their ASCII upper-case codes).
enum {
	KEY_SPACE = 32,
	KEY_ESCAPE = 256,
	KEY_ENTER = 257,
	KEY_TAB = 258,
	KEY_BACKSPACE = 259,
	KEY_INSERT = 260,
	KEY_DELETE = 261,
	KEY_RIGHT = 262,
	KEY_LEFT = 263,
	KEY_DOWN = 264,
	KEY_UP = 265,
	KEY_HOME = 268,
	KEY_END = 269,
	KEY_KP_ENTER = 335,
};

struct Context {
	bool propagating = true;
	widget::Widget* target = NULL;
};

struct Base {
	Context* context = NULL;

	bool isPropagating() const {
		return !context || context->propagating;
	}
	void stopPropagating() const {
		if (context)
			context->propagating = false;
	}
	bool isConsumed() const {
		return context && context->target;
	}
	void consume(widget::Widget* w) const {
		if (context)
			context->target = w;
	}
	widget::Widget* getTarget() const {
		return context ? context->target : NULL;
	}
};

struct PositionBase {
	math::Vec pos;
};

struct KeyBase {
	int key = 0;
	int scancode = 0;
	int action = 0;
	int mods = 0;
};

struct TextBase {
	// A Unicode code point.
	int codepoint = 0;
};

struct Hover : Base, PositionBase {
	math::Vec mouseDelta;
};

struct Button : Base, PositionBase {
	int button = 0;
	int action = 0;
	int mods = 0;
};

struct DoubleClick : Base {};

struct HoverKey : Base, PositionBase, KeyBase {};

struct HoverText : Base, PositionBase, TextBase {};

struct HoverScroll : Base, PositionBase {
	math::Vec scrollDelta;
};

struct Enter : Base {};
struct Leave : Base {};
struct Select : Base {};
struct Deselect : Base {};
struct SelectKey : Base, KeyBase {};
struct SelectText : Base, TextBase {};

struct DragBase : Base {
	int button = 0;
};
struct DragStart : DragBase {};
struct DragEnd : DragBase {};
struct DragMove : DragBase {
	math::Vec mouseDelta;
};
struct DragHover : DragBase, PositionBase {
	widget::Widget* origin = NULL;
	math::Vec mouseDelta;
};
struct DragEnter : DragBase {
	widget::Widget* origin = NULL;
};
struct DragLeave : DragBase {
	widget::Widget* origin = NULL;
};
struct DragDrop : DragBase {
	widget::Widget* origin = NULL;
};

struct Action : Base {};
struct Change : Base {};
struct Add : Base {};
struct Remove : Base {};

// Routes the window's raw mouse input through a widget tree: who is hovered,
// who is dragged, and when a second click is a double click.
struct State {
	widget::Widget* rootWidget = NULL;
	widget::Widget* hoveredWidget = NULL;
	widget::Widget* draggedWidget = NULL;
	int dragButton = 0;
	widget::Widget* selectedWidget = NULL;
	widget::Widget* lastClickedWidget = NULL;
	double lastClickTime = -INFINITY;
	// Seconds, set by the host before each event so double clicks follow the
	// host's clock (engine time in scripted runs, wall time in a window).
	double time = 0.0;

	void setHovered(widget::Widget* w);
	void setDragged(widget::Widget* w, int button);
	void setSelected(widget::Widget* w);
	// Forgets a widget that is being deleted, so no pointer to it survives.
	void finalizeWidget(widget::Widget* w);

	bool handleButton(math::Vec pos, int button, int action, int mods);
	bool handleHover(math::Vec pos, math::Vec mouseDelta);
	bool handleLeave();
	bool handleScroll(math::Vec pos, math::Vec scrollDelta);
	// A key goes to the selected widget first, then to the widgets under the
	// mouse; false when nobody took it, so the host may use it (Rack's
	// computer-keyboard MIDI device plays the keys nobody took).
	bool handleKey(math::Vec pos, int key, int scancode, int action, int mods);
	// Typed text, the same way round.
	bool handleText(math::Vec pos, int codepoint);
};

} // namespace event
} // namespace rack
