#include "script.hpp"

#include "signals.hpp"

#include <QuorbelRackModule.hpp>

#include <algorithm>
#include <cmath>
#include <map>

namespace quorbel {

namespace {

std::vector<std::string> commandLine;

// The order in which options of these names appear on the command line,
// as (name, index among that name's values).
std::vector<std::pair<std::string, size_t>> optionOrder(const std::vector<std::string>& names) {
	std::vector<std::pair<std::string, size_t>> order;
	std::map<std::string, size_t> seen;
	for (const std::string& word : commandLine) {
		for (const std::string& name : names) {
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
	const std::string::size_type at = spec.rfind('@');
	text = spec.substr(0, at);
	time = 0.0;
	if (at != std::string::npos && (!parseNumber(spec.substr(at + 1), time) || time < 0)) {
		error = "the time after @ must be a number of seconds, not \"" + spec.substr(at + 1) + "\"";
		return false;
	}
	return true;
}

long firstFrameAt(double time, double rate) {
	return (long)std::ceil(time * rate - 1e-9);
}

} // namespace

void rememberCommandLine(int argc, char** argv) {
	commandLine.assign(argv, argv + argc);
}

bool parseScript(const ScriptOptions& o, double rate, std::vector<ScriptAction>& actions, std::string& error) {
	const std::vector<std::string> names = {"--param", "--press", "--drag", "--double-click", "--initialise",
		"--randomise", "--right-click", "--key-down", "--key-up", "--menu-choose", "--type"};
	std::vector<std::pair<std::string, size_t>> order = optionOrder(names);
	// Options that reached CLI11 another way (a test calling in directly)
	// still run, after the ones whose place is known.
	auto addMissing = [&](const std::string& name, size_t count) {
		size_t known = 0;
		for (auto& p : order)
			known += p.first == name;
		for (size_t i = known; i < count; i++)
			order.push_back({name, i});
	};
	addMissing("--param", o.params.size());
	addMissing("--press", o.presses.size());
	addMissing("--drag", o.drags.size());
	addMissing("--double-click", o.doubleClicks.size());
	addMissing("--initialise", o.initialise.size());
	addMissing("--randomise", o.randomise.size());
	addMissing("--right-click", o.rightClicks.size());
	addMissing("--key-down", o.keyDowns.size());
	addMissing("--key-up", o.keyUps.size());
	addMissing("--menu-choose", o.menuChoices.size());
	addMissing("--type", o.typed.size());

	actions.clear();
	for (const auto& entry : order) {
		const std::string& name = entry.first;
		const size_t i = entry.second;
		ScriptAction a;
		a.order = actions.size();
		std::string why;
		if (name == "--param") {
			if (i >= o.params.size())
				continue;
			a.kind = ScriptAction::PARAM;
			a.text = o.params[i];
			std::string target, rest;
			if (!splitAssignment(a.text, target, rest, why)) {
				error = "--param " + why;
				return false;
			}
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
			if (!parseFloat(valueText, a.value) ||
				(!timeText.empty() && (!parseNumber(timeText, a.time) || a.time < 0))) {
				error = "--param " + a.text + ": expected ID=VALUE[@SECONDS], the value a number within float range";
				return false;
			}
		}
		else if (name == "--press" || name == "--double-click" || name == "--drag" || name == "--right-click") {
			const std::vector<std::string>& list = name == "--press" ? o.presses
				: name == "--drag"                                   ? o.drags
				: name == "--right-click"                            ? o.rightClicks
																	 : o.doubleClicks;
			if (i >= list.size())
				continue;
			a.kind = name == "--press"   ? ScriptAction::PRESS
				: name == "--drag"       ? ScriptAction::DRAG
				: name == "--right-click" ? ScriptAction::RIGHT_CLICK
										 : ScriptAction::DOUBLE_CLICK;
			a.text = list[i];
			float v[3] = {0, 0, 0};
			if (!parseMouse(a.text, a.kind == ScriptAction::DRAG ? 3 : 2, o.channelNames, v, a.channel, a.time, why)) {
				error = name + " " + a.text + ": " + why;
				return false;
			}
			a.pos = rack::math::Vec(v[0], v[1]);
			a.dy = v[2];
		}
		else if (name == "--key-down" || name == "--key-up") {
			const std::vector<std::string>& list = name == "--key-down" ? o.keyDowns : o.keyUps;
			if (i >= list.size())
				continue;
			a.kind = name == "--key-down" ? ScriptAction::KEY_DOWN : ScriptAction::KEY_UP;
			a.text = list[i];
			if (!parseTimed(a.text, a.words, a.time, why)) {
				error = name + " " + a.text + ": " + why;
				return false;
			}
			a.key = keyByName(a.words);
			if (a.key < 0) {
				error = name + " " + a.text + ": \"" + a.words +
					"\" is no key name (GLFW's names in lower case: z, 1, comma, grave_accent, left_control, "
					"enter...)";
				return false;
			}
		}
		else if (name == "--menu-choose" || name == "--type") {
			const std::vector<std::string>& list = name == "--menu-choose" ? o.menuChoices : o.typed;
			if (i >= list.size())
				continue;
			a.kind = name == "--menu-choose" ? ScriptAction::MENU_CHOOSE : ScriptAction::TYPE;
			a.text = list[i];
			if (!parseTimed(a.text, a.words, a.time, why)) {
				error = name + " " + a.text + ": " + why;
				return false;
			}
			if (a.kind == ScriptAction::MENU_CHOOSE && a.words.empty()) {
				error = name + " " + a.text + ": expected the item's text before @";
				return false;
			}
		}
		else {
			const std::vector<double>& list = name == "--initialise" ? o.initialise : o.randomise;
			if (i >= list.size())
				continue;
			a.kind = name == "--initialise" ? ScriptAction::INITIALISE : ScriptAction::RANDOMISE;
			a.time = list[i];
			a.text = name;
			if (!(a.time >= 0) || !std::isfinite(a.time)) {
				error = name + ": the time must be a number of seconds, 0 or more";
				return false;
			}
		}
		if (!std::isfinite(a.time) || a.time > 1e7) {
			error = a.text + ": the time is out of range";
			return false;
		}
		a.frame = firstFrameAt(a.time, rate);
		actions.push_back(a);
	}
	std::stable_sort(actions.begin(), actions.end(),
		[](const ScriptAction& a, const ScriptAction& b) { return a.frame < b.frame; });
	return true;
}

bool resolveChannels(std::vector<ScriptAction>& actions, const QuorbelRackModule& module, std::string& error) {
	std::vector<ScriptAction> resolved;
	for (const ScriptAction& a : actions) {
		if (a.channel.empty()) {
			resolved.push_back(a);
			continue;
		}
		bool found = false;
		for (size_t i = 0; i < module.controls.size(); i++) {
			const QuorbelControl& c = module.controls[i];
			if (c.channel != a.channel)
				continue;
			if (a.kind == ScriptAction::PARAM) {
				const int id = i < module.hostIds.size() ? module.hostIds[i].paramId : -1;
				if (id < 0)
					continue;
				ScriptAction p = a;
				p.paramId = id;
				resolved.push_back(p);
				found = true;
				continue;
			}
			ScriptAction m = a;
			m.pos = rack::math::Vec(c.bounds[0] + c.bounds[2] / 2.f, c.bounds[1] + c.bounds[3] / 2.f);
			resolved.push_back(m);
			found = true;
			break;
		}
		if (!found) {
			const std::string option = a.kind == ScriptAction::PARAM ? "--param"
				: a.kind == ScriptAction::PRESS                      ? "--press"
				: a.kind == ScriptAction::DRAG                       ? "--drag"
				: a.kind == ScriptAction::RIGHT_CLICK                ? "--right-click"
																	 : "--double-click";
			error = option + " " + a.text + ": no " + (a.kind == ScriptAction::PARAM ? "parameter" : "control") +
				" has the channel \"" + a.channel + "\" (quorbel inspect lists them)";
			return false;
		}
	}
	actions.swap(resolved);
	return true;
}

int keyByName(const std::string& name) {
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

PanelPlayer::PanelPlayer(rack::app::ModuleWidget* panel) : panel(panel), state(APP->event) {
	state->rootWidget = panel;
	state->hoveredWidget = state->draggedWidget = state->selectedWidget = state->lastClickedWidget = NULL;
	// Start away from every widget, as a mouse coming in from elsewhere.
	mouse = rack::math::Vec(-1e6f, -1e6f);
}

PanelPlayer::~PanelPlayer() {
	state->finalizeWidget(panel);
	state->hoveredWidget = state->draggedWidget = state->selectedWidget = state->lastClickedWidget = NULL;
	state->rootWidget = NULL;
}

void PanelPlayer::moveTo(rack::math::Vec pos) {
	state->handleHover(pos, pos.minus(mouse));
	mouse = pos;
}

void PanelPlayer::button(int action) {
	state->handleButton(mouse, rack::event::MOUSE_BUTTON_LEFT, action, APP->window ? APP->window->getMods() : 0);
}

void PanelPlayer::perform(const ScriptAction& a) {
	using rack::event::ACTION_PRESS;
	using rack::event::ACTION_RELEASE;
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
		default:
			// Keys, menus and typing need the live window.
			break;
	}
}

} // namespace quorbel
