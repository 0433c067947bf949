#pragma once
// What a run does to the module while it plays: parameter changes, mouse
// actions on the panel and the module's context actions, each at a time.
#include "control_refs.hpp"

#include <rack.hpp>

#include <string>
#include <vector>

namespace quorbel {

struct ScriptAction {
	enum Kind { PARAM, PRESS, DRAG, DOUBLE_CLICK, INITIALISE, RANDOMISE, RIGHT_CLICK, KEY_DOWN, KEY_UP, MENU_CHOOSE, TYPE };
	Kind kind = PARAM;
	long frame = 0;      // the first engine sample at or after its time
	double time = 0.0;   // seconds
	size_t order = 0;    // place on the command line, for actions at one time
	int paramId = -1;    // PARAM
	// A control named by its channel instead of a parameter id or a
	// position: resolveChannels turns it into those.
	std::string channel;
	float value = 0.f;   // PARAM
	rack::math::Vec pos; // mouse actions, in panel pixels
	float dy = 0.f;      // DRAG, in screen direction: negative is up
	std::string text;    // as the user wrote it, for messages
	int key = -1;        // KEY_DOWN, KEY_UP: GLFW's code
	std::string words;   // MENU_CHOOSE: the item's text; TYPE: what is typed
	bool needsPanel() const { return kind != PARAM; }
};

// The command line's words, kept by main so that actions of different kinds
// can run in the order the user gave them.
void rememberCommandLine(int argc, char** argv);

struct ScriptOptions {
	std::vector<std::string> params, presses, drags, doubleClicks;
	std::vector<double> initialise, randomise;
	// Whether a channel name may stand for a parameter id or a position
	// (the caller then calls resolveChannels).
	bool channelNames = false;
	// The live window's: right clicks at X,Y@S, keys as GLFW names them in
	// lower case at KEY@S, and a menu item's text or typed text at TEXT@S.
	std::vector<std::string> rightClicks, keyDowns, keyUps, menuChoices, typed;
};

// GLFW's code for a key by its GLFW name in lower case without "key_" ("z",
// "1", "grave_accent", "left_control", "enter"); -1 for no such key.
int keyByName(const std::string& name);

// Parses every action and sorts them by time, keeping the given order for
// actions at the same time. False with a message naming the bad option.
bool parseScript(const ScriptOptions& options, double rate, std::vector<ScriptAction>& actions, std::string& error);

// Gives every action named by a channel its parameter or position: a
// parameter action sets each parameter whose control has that channel (they
// all write it), a mouse action goes to the centre of the first control with
// it. False with a message naming the action when no control has it.
bool resolveChannels(std::vector<ScriptAction>& actions, const ControlNames& names, std::string& error);

// Every action happens within the run and on the panel: none after the last
// frame (`lastFrame`, negative for a run without end) and no mouse action
// starting outside the panel's `size` (a null size skips that). False with a
// message naming the action, which would otherwise be silently lost.
bool checkActionsFit(const std::vector<ScriptAction>& actions, long lastFrame, double rate, rack::math::Vec size,
	std::string& error);

// Plays mouse and context actions on a panel through the host's event
// routing, as the same mouse actions in the rack would.
class PanelPlayer {
public:
	explicit PanelPlayer(rack::app::ModuleWidget* panel);
	~PanelPlayer();
	void perform(const ScriptAction& action);

private:
	void moveTo(rack::math::Vec pos);
	void button(int action);
	rack::app::ModuleWidget* panel;
	rack::event::State* state;
	rack::math::Vec mouse;
};

} // namespace quorbel
