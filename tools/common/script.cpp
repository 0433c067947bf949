/*
 * Turns the text of the scripted-play options into actions sorted by engine frame, and plays the
 * panel ones through Rack's event state. parseScript puts the values back into command-line order,
 * parses each by its written form and sorts them. resolveChannels then swaps channel names for ids
 * or positions, and checkActionsFit comes after it, since an unresolved mouse action still sits at
 * 0,0 and would pass. PanelPlayer performs one action per call. The command line is state of the
 * whole file, so rememberCommandLine has to run before parseScript for the order to hold across
 * options.
 */
#include "script.hpp"

#include "signals.hpp"

#include <QuorbelRackModule.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

namespace quorbel {

namespace {

// While this is empty, givenOrder falls back to the order of kScriptOptions.
std::vector<std::string> commandLine;

// The order in which options of these names appear on the command line,
// as (name, index among that name's values).
std::vector<std::pair<std::string, size_t>> optionOrder(const std::vector<std::string>& names) {
	std::vector<std::pair<std::string, size_t>> order;
	std::map<std::string, size_t> seen;
	for (const std::string& word : commandLine) {
		for (const std::string& name : names) {
			// Both "--press 10,20" and "--press=10,20" count. Including the "=" in the comparison
			// keeps an option whose name merely begins with this one from matching.
			if (word == name || word.compare(0, name.size() + 1, name + "=") == 0)
				order.push_back({name, seen[name]++});
		}
	}
	return order;
}

// "X,Y[,DY]@SECONDS", the time being optional; with channel names allowed,
// "NAME[,DY]@SECONDS" too.
bool parseMouse(const std::string& text, size_t numbers, bool names, float* out, std::string& channel, double& time,
	std::string& error) {
	std::string coords = text, timeText;
	const std::string::size_type at = text.rfind('@');
	if (at != std::string::npos) {
		coords = text.substr(0, at);
		timeText = text.substr(at + 1);
	}
	time = 0.0;
	if (!timeText.empty() && (!parseNumber(timeText, time) || time < 0)) {
		error = "the time after @ must be a number of seconds, not \"" + timeText + "\"";
		return false;
	}
	auto position = [](const std::string& piece, float& v) {
		double d;
		if (!parseNumber(piece, d) || std::fabs(d) > 1e7)
			return false;
		v = (float)d;
		return true;
	};
	// DY comes last in both forms.
	if (numbers == 3) {
		const std::string::size_type comma = coords.rfind(',');
		if (comma == std::string::npos || !position(coords.substr(comma + 1), out[2])) {
			error = names ? "expected X,Y,DY[@SECONDS] or CHANNEL,DY[@SECONDS]" : "expected X,Y,DY[@SECONDS]";
			return false;
		}
		coords = coords.substr(0, comma);
	}
	const std::string::size_type comma = coords.find(',');
	if (comma != std::string::npos && position(coords.substr(0, comma), out[0]) &&
		position(coords.substr(comma + 1), out[1]))
		return true;
	if (names && !coords.empty()) {
		double unused;
		// A lone number such as "100" is taken as an unfinished position and not as a channel, so
		// a forgotten Y is reported. A name holding a comma cannot be given here for the same
		// reason.
		if (comma == std::string::npos && !parseNumber(coords, unused)) {
			channel = coords;
			return true;
		}
	}
	if (comma == std::string::npos)
		error = numbers == 2 ? (names ? "expected X,Y[@SECONDS] or CHANNEL[@SECONDS]" : "expected X,Y[@SECONDS]")
							 : (names ? "expected X,Y,DY[@SECONDS] or CHANNEL,DY[@SECONDS]" : "expected X,Y,DY[@SECONDS]");
	else
		error = "\"" + coords + "\" is not a position in pixels";
	return false;
}

// "TEXT@SECONDS": the last @ starts the time, so the text may hold one.
bool parseTimed(const std::string& spec, std::string& text, double& time, std::string& error) {
	// Without an @, `at` is npos and substr takes the whole text, at time 0. "a@b@2" gives the
	// text "a@b" at 2 seconds.
	const std::string::size_type at = spec.rfind('@');
	text = spec.substr(0, at);
	time = 0.0;
	if (at != std::string::npos && (!parseNumber(spec.substr(at + 1), time) || time < 0)) {
		error = "the time after @ must be a number of seconds, not \"" + spec.substr(at + 1) + "\"";
		return false;
	}
	return true;
}

// Rounds up, so an action never runs before its time: 0.00001 s at 48000 Hz is 0.48 samples and
// becomes frame 1. Taking off 1e-9 first keeps a product that rounding lifted just above a whole
// number from slipping to the next frame.
long firstFrameAt(double time, double rate) {
	return (long)std::ceil(time * rate - 1e-9);
}

// How an option's value is written.
enum class Form {
	ASSIGNMENT,  // ID=VALUE[@SECONDS]
	MOUSE,       // X,Y[,DY][@SECONDS]
	WORDS,       // KEY[@SECONDS] or TEXT[@SECONDS]
	TIME,        // SECONDS
};

// A row says how one option is parsed and where its values lie. The pointers to members let the
// one constant table serve whichever ScriptOptions is passed in.
struct ScriptOption {
	const char* name;
	ScriptAction::Kind kind;
	Form form;
	// Where its values are: times for the TIME form, texts for the others.
	std::vector<std::string> ScriptOptions::*texts;
	// Set for the TIME form only, where `texts` is null. valueCount and parseAction test this
	// pointer to choose which of the two to follow, so a row must set exactly one.
	std::vector<double> ScriptOptions::*times;
};

// Every option of scripted play. Options whose place on the command line is
// unknown run in this order, after the others.
const ScriptOption kScriptOptions[] = {
	{"--param", ScriptAction::PARAM, Form::ASSIGNMENT, &ScriptOptions::params, nullptr},
	{"--press", ScriptAction::PRESS, Form::MOUSE, &ScriptOptions::presses, nullptr},
	{"--drag", ScriptAction::DRAG, Form::MOUSE, &ScriptOptions::drags, nullptr},
	{"--double-click", ScriptAction::DOUBLE_CLICK, Form::MOUSE, &ScriptOptions::doubleClicks, nullptr},
	{"--initialise", ScriptAction::INITIALISE, Form::TIME, nullptr, &ScriptOptions::initialise},
	{"--randomise", ScriptAction::RANDOMISE, Form::TIME, nullptr, &ScriptOptions::randomise},
	{"--right-click", ScriptAction::RIGHT_CLICK, Form::MOUSE, &ScriptOptions::rightClicks, nullptr},
	{"--key-down", ScriptAction::KEY_DOWN, Form::WORDS, &ScriptOptions::keyDowns, nullptr},
	{"--key-up", ScriptAction::KEY_UP, Form::WORDS, &ScriptOptions::keyUps, nullptr},
	{"--menu-choose", ScriptAction::MENU_CHOOSE, Form::WORDS, &ScriptOptions::menuChoices, nullptr},
	{"--type", ScriptAction::TYPE, Form::WORDS, &ScriptOptions::typed, nullptr},
};

size_t valueCount(const ScriptOptions& o, const ScriptOption& option) {
	return option.times ? (o.*option.times).size() : (o.*option.texts).size();
}

// One value of one option, by its place among that option's values.
struct GivenValue {
	const ScriptOption* option;
	size_t index;
};

// The values in the order the command line gave them. Values that reached
// CLI11 another way (a test calling in directly) still run, after the ones
// whose place is known.
std::vector<GivenValue> givenOrder(const ScriptOptions& o) {
	// For "--press A --param B --press C" the result is press 0, param 0, press 1. CLI11 stores
	// values per option and loses the order between options, so it is rebuilt from the remembered
	// words.
	std::vector<std::string> names;
	for (const ScriptOption& option : kScriptOptions)
		names.push_back(option.name);
	std::vector<GivenValue> order;
	std::vector<size_t> known(names.size(), 0);
	for (const auto& entry : optionOrder(names)) {
		const size_t k = std::find(names.begin(), names.end(), entry.first) - names.begin();
		known[k]++;
		// The words may name an option more often than there are stored values for it, so the
		// index is checked before anything uses it to read the vector.
		if (entry.second < valueCount(o, kScriptOptions[k]))
			order.push_back({&kScriptOptions[k], entry.second});
	}
	for (size_t k = 0; k < names.size(); k++) {
		// known[k] is the number of times the words named the option, so this picks up just the
		// values beyond those.
		for (size_t i = known[k]; i < valueCount(o, kScriptOptions[k]); i++)
			order.push_back({&kScriptOptions[k], i});
	}
	return order;
}

bool parseAssignment(const ScriptOptions& o, ScriptAction& a, std::string& error) {
	std::string target, rest, why;
	if (!splitAssignment(a.text, target, rest, why)) {
		error = "--param " + why;
		return false;
	}
	// A target that is no id becomes a channel, with paramId left at -1 until resolveChannels
	// fills it in.
	if (!parseId(target, a.paramId)) {
		if (!o.channelNames) {
			error = "--param \"" + target + "\" is not an id (a whole number from 0)";
			return false;
		}
		a.channel = target;
	}
	std::string valueText = rest, timeText;
	const std::string::size_type at = rest.find('@');
	if (at != std::string::npos) {
		valueText = rest.substr(0, at);
		timeText = rest.substr(at + 1);
	}
	// For "3=0.5@2" the value is 0.5 and the time 2. With no time, or nothing after the @, a.time
	// keeps its default of 0.
	if (!parseFloat(valueText, a.value) || (!timeText.empty() && (!parseNumber(timeText, a.time) || a.time < 0))) {
		error = "--param " + a.text + ": expected ID=VALUE[@SECONDS], the value a number within float range";
		return false;
	}
	return true;
}

bool parseMouseAction(const ScriptOptions& o, const std::string& name, ScriptAction& a, std::string& error) {
	float v[3] = {0, 0, 0};
	std::string why;
	// Only a drag carries a DY; for the other kinds v[2] stays 0. When a channel was given, v
	// stays 0,0 for the position as well.
	if (!parseMouse(a.text, a.kind == ScriptAction::DRAG ? 3 : 2, o.channelNames, v, a.channel, a.time, why)) {
		error = name + " " + a.text + ": " + why;
		return false;
	}
	a.pos = rack::math::Vec(v[0], v[1]);
	a.dy = v[2];
	return true;
}

// A key to press or release, a menu item to choose or a text to type.
bool parseWordsAction(const std::string& name, ScriptAction& a, std::string& error) {
	std::string why;
	if (!parseTimed(a.text, a.words, a.time, why)) {
		error = name + " " + a.text + ": " + why;
		return false;
	}
	// Keys are looked up while parsing, so a misspelt name stops the run before it starts. Typed
	// text may be empty, but a menu choice may not.
	if (a.kind == ScriptAction::KEY_DOWN || a.kind == ScriptAction::KEY_UP) {
		a.key = keyByName(a.words);
		if (a.key < 0) {
			error = name + " " + a.text + ": \"" + a.words +
				"\" is no key name (GLFW's names in lower case: z, 1, comma, grave_accent, left_control, enter...)";
			return false;
		}
	}
	if (a.kind == ScriptAction::MENU_CHOOSE && a.words.empty()) {
		error = name + " " + a.text + ": expected the item's text before @";
		return false;
	}
	return true;
}

bool parseTimeAction(const std::string& name, ScriptAction& a, std::string& error) {
	a.text = name;
	// These times come from CLI11 as doubles, without passing parseNumber here; writing the test
	// as !(time >= 0) turns away NaN too. The option's name stands in as the text for later
	// messages.
	if (!(a.time >= 0) || !std::isfinite(a.time)) {
		error = name + ": the time must be a number of seconds, 0 or more";
		return false;
	}
	return true;
}

// One value of one option as the action it asks for; false with a message
// naming the option.
bool parseAction(const ScriptOptions& o, const GivenValue& given, ScriptAction& a, std::string& error) {
	const ScriptOption& option = *given.option;
	const std::string name = option.name;
	a.kind = option.kind;
	if (option.times)
		a.time = (o.*option.times)[given.index];
	else
		a.text = (o.*option.texts)[given.index];
	switch (option.form) {
		case Form::ASSIGNMENT:
			return parseAssignment(o, a, error);
		case Form::MOUSE:
			return parseMouseAction(o, name, a, error);
		case Form::WORDS:
			return parseWordsAction(name, a, error);
		case Form::TIME:
			return parseTimeAction(name, a, error);
	}
	return false;
}

} // namespace

void rememberCommandLine(int argc, char** argv) {
	commandLine.assign(argv, argv + argc);
}

bool parseScript(const ScriptOptions& o, double rate, std::vector<ScriptAction>& actions, std::string& error) {
	actions.clear();
	for (const GivenValue& given : givenOrder(o)) {
		ScriptAction a;
		// The place is noted before sorting, so it still tells the command-line order afterwards.
		a.order = actions.size();
		if (!parseAction(o, given, a, error))
			return false;
		// Has to come before the frame is computed: converting a double too large for a long is
		// undefined.
		if (!std::isfinite(a.time) || a.time > 1e7) {
			error = a.text + ": the time is out of range";
			return false;
		}
		a.frame = firstFrameAt(a.time, rate);
		actions.push_back(a);
	}
	// Sorting is by frame and not by time. At 48000 Hz, 0.00002 s and 0.00001 s both fall on frame
	// 1, so they run in the order given; the stable sort is what keeps that order.
	std::stable_sort(actions.begin(), actions.end(),
		[](const ScriptAction& a, const ScriptAction& b) { return a.frame < b.frame; });
	return true;
}

bool resolveChannels(std::vector<ScriptAction>& actions, const ControlNames& names, std::string& error) {
	// Built apart and swapped in at the end, so a failure leaves the caller's actions as they
	// were. Copies take the place of their original, which keeps the list sorted by frame.
	std::vector<ScriptAction> resolved;
	for (const ScriptAction& a : actions) {
		if (a.channel.empty()) {
			resolved.push_back(a);
			continue;
		}
		if (a.kind == ScriptAction::PARAM) {
			std::vector<int> ids;
			if (!names.resolveAll(ControlKind::parameter, a.channel, ids, error)) {
				error = "--param " + a.text + ": " + error;
				return false;
			}
			// One action becomes one per parameter, with the same frame, value and order.
			for (int id : ids) {
				ScriptAction p = a;
				p.paramId = id;
				resolved.push_back(p);
			}
			continue;
		}
		bool found = false;
		for (size_t i = 0; i < names.controls.size() && !found; i++) {
			const QuorbelControl& c = names.controls[i];
			if (c.channel != a.channel)
				continue;
			ScriptAction m = a;
			// The bounds are used as left, top, width, height: 10, 20, 30, 40 puts the mouse at
			// 25,40.
			m.pos = rack::math::Vec(c.bounds[0] + c.bounds[2] / 2.f, c.bounds[1] + c.bounds[3] / 2.f);
			resolved.push_back(m);
			found = true;
		}
		if (!found) {
			// Besides PARAM, handled above, parsing gives a channel only to the four mouse kinds,
			// so what remains at the end of this chain is a double click.
			const std::string option = a.kind == ScriptAction::PRESS ? "--press"
				: a.kind == ScriptAction::DRAG                       ? "--drag"
				: a.kind == ScriptAction::RIGHT_CLICK                ? "--right-click"
																	 : "--double-click";
			error = option + " " + a.text + ": no control has the channel \"" + a.channel +
				"\" (quorbel inspect lists them)";
			return false;
		}
	}
	actions.swap(resolved);
	return true;
}

namespace {

std::string optionOf(ScriptAction::Kind kind) {
	for (const ScriptOption& option : kScriptOptions)
		if (option.kind == kind)
			return option.name;
	return "an action";
}

bool startsAtPosition(ScriptAction::Kind kind) {
	return kind == ScriptAction::PRESS || kind == ScriptAction::DRAG || kind == ScriptAction::DOUBLE_CLICK ||
		kind == ScriptAction::RIGHT_CLICK;
}

std::string numberText(double v) {
	char text[32];
	std::snprintf(text, sizeof text, "%g", v);
	return text;
}

} // namespace

bool checkActionsFit(const std::vector<ScriptAction>& actions, long lastFrame, double rate, rack::math::Vec size,
	std::string& error) {
	for (const ScriptAction& a : actions) {
		const std::string named = optionOf(a.kind) + " " + a.text;
		// An action on the last frame itself is accepted. With lastFrame 96000 at 48000 Hz, 2 s
		// passes and 2.1 s (frame 100800) is refused.
		if (lastFrame >= 0 && a.frame > lastFrame) {
			error = named + ": " + numberText(a.time) + " s is after the end, at " + numberText(lastFrame / rate) +
				" s; give a time within it (at the end is the last)";
			return false;
		}
		const bool sized = size.x > 0 && size.y > 0;
		// The panel's edges count as inside. Only the start of a drag is tested, so its DY may
		// carry the mouse off the panel.
		if (sized && startsAtPosition(a.kind) &&
			!(a.pos.x >= 0 && a.pos.y >= 0 && a.pos.x <= size.x && a.pos.y <= size.y)) {
			error = named + ": " + numberText(a.pos.x) + "," + numberText(a.pos.y) + " lies outside the panel, which is " +
				numberText(size.x) + " x " + numberText(size.y) + " pixels (quorbel inspect shows where the controls are)";
			return false;
		}
	}
	return true;
}

int keyByName(const std::string& name) {
	// GLFW gives letter keys the codes of the capitals, so "z" becomes 90. A capital "Z" is not
	// accepted: it misses both ranges and the table below, and gives -1.
	if (name.size() == 1) {
		const char c = name[0];
		if (c >= 'a' && c <= 'z')
			return c - 'a' + 'A';
		if (c >= '0' && c <= '9')
			return c;
	}
	// GLFW's codes: printable keys by their ASCII code, the rest from 256.
	static const std::map<std::string, int> names = {{"space", 32}, {"apostrophe", 39}, {"comma", 44},
		{"minus", 45}, {"period", 46}, {"slash", 47}, {"semicolon", 59}, {"equal", 61}, {"left_bracket", 91},
		{"backslash", 92}, {"right_bracket", 93}, {"grave_accent", 96}, {"escape", 256}, {"enter", 257},
		{"tab", 258}, {"backspace", 259}, {"insert", 260}, {"delete", 261}, {"right", 262}, {"left", 263},
		{"down", 264}, {"up", 265}, {"home", 268}, {"end", 269}, {"kp_enter", 335}, {"left_shift", 340},
		{"left_control", 341}, {"left_alt", 342}, {"left_super", 343}, {"right_shift", 344},
		{"right_control", 345}, {"right_alt", 346}, {"right_super", 347}};
	auto it = names.find(name);
	return it == names.end() ? -1 : it->second;
}

// Takes over the application's one event state, with the panel as root so that positions are read
// as panel pixels. The panel must outlive the player, as the destructor still uses it, and two
// players at once would overwrite each other's root and widgets.
PanelPlayer::PanelPlayer(rack::app::ModuleWidget* panel) : panel(panel), state(APP->event) {
	state->rootWidget = panel;
	state->hoveredWidget = state->draggedWidget = state->selectedWidget = state->lastClickedWidget = NULL;
	// Start away from every widget, as a mouse coming in from elsewhere.
	mouse = rack::math::Vec(-1e6f, -1e6f);
}

PanelPlayer::~PanelPlayer() {
	// finalizeWidget lets go of the panel itself; the pointers cleared next may name its children,
	// and would dangle once the panel is deleted. The root is left null, not put back to what it
	// was before.
	state->finalizeWidget(panel);
	state->hoveredWidget = state->draggedWidget = state->selectedWidget = state->lastClickedWidget = NULL;
	state->rootWidget = NULL;
}

// The movement is measured from the old position, so `mouse` is updated only after the hover
// event. Buttons then act at the new one, which is why each mouse action moves first.
void PanelPlayer::moveTo(rack::math::Vec pos) {
	state->handleHover(pos, pos.minus(mouse));
	mouse = pos;
}

void PanelPlayer::button(int action) {
	// Without a window there are no modifier keys to ask for, so none are held.
	state->handleButton(mouse, rack::event::MOUSE_BUTTON_LEFT, action, APP->window ? APP->window->getMods() : 0);
}

void PanelPlayer::perform(const ScriptAction& a) {
	using rack::event::ACTION_PRESS;
	using rack::event::ACTION_RELEASE;
	// Set before any event goes out, so that the state's time is the script's. All events of one
	// action share it, including both clicks of a double click.
	state->time = a.time;
	switch (a.kind) {
		case ScriptAction::PRESS:
			moveTo(a.pos);
			button(ACTION_PRESS);
			button(ACTION_RELEASE);
			break;
		case ScriptAction::DRAG:
			moveTo(a.pos);
			button(ACTION_PRESS);
			// The whole distance is a single move between press and release: from 50,200 with DY
			// -30 the button is released at 50,170.
			moveTo(a.pos.plus(rack::math::Vec(0, a.dy)));
			button(ACTION_RELEASE);
			break;
		case ScriptAction::DOUBLE_CLICK:
			moveTo(a.pos);
			button(ACTION_PRESS);
			button(ACTION_RELEASE);
			button(ACTION_PRESS);
			button(ACTION_RELEASE);
			break;
		case ScriptAction::INITIALISE:
			// Initialise and Randomise are called on the panel directly; the mouse stays where the
			// last action left it.
			panel->resetAction();
			break;
		case ScriptAction::RANDOMISE:
			panel->randomizeAction();
			break;
		case ScriptAction::RIGHT_CLICK:
			moveTo(a.pos);
			state->handleButton(mouse, rack::event::MOUSE_BUTTON_RIGHT, ACTION_PRESS, 0);
			state->handleButton(mouse, rack::event::MOUSE_BUTTON_RIGHT, ACTION_RELEASE, 0);
			break;
		// PARAM ends up here too and does nothing, so setting the parameter is left to the caller.
		default:
			// Keys, menus and typing need the live window.
			break;
	}
}

} // namespace quorbel
