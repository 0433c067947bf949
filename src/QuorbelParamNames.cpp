#include "QuorbelParamNames.hpp"

#include "QuorbelParser.hpp"

#include <cmath>

namespace {

// More values than this get no labels: a menu of them would say nothing.
const float MAX_LABELS = 1000.f;

} // namespace

std::string quorbelParamName(const QuorbelControl& control) {
	if (!control.caption.empty())
		return control.caption;
	const bool captioned = control.type == "rslider" || control.type == "checkbox";
	if (captioned && !control.textItems.empty() && !control.textItems[0].empty())
		return control.textItems[0];
	return control.channel;
}

int quorbelButtonTextCount(const QuorbelControl& control) {
	return control.textItems.size() < 2 ? (int)control.textItems.size() : 2;
}

int quorbelButtonTextIndex(int textCount, float value) {
	// The truncated value picks the text; a value past the two texts, or a
	// text the description left out, shows none.
	const int i = QuorbelParser::saturatingInt(value);
	return i >= 0 && i < textCount ? i : -1;
}

int quorbelComboboxItemIndex(const std::vector<std::string>& items, float value) {
	if (items.empty())
		return -1;
	int i = QuorbelParser::saturatingInt(value - 1.f);
	if (i < 0)
		i = 0;
	if (i >= (int)items.size())
		i = (int)items.size() - 1;
	return i;
}

namespace {

// A checkbox, and a button that has no text for each of its two values, is
// a switch Rack 2 shows as Off and On.
bool isOnOffSwitch(const QuorbelControl& control, float min, float max) {
	if (max - min != 1.f)
		return false;
	if (control.type == "checkbox")
		return true;
	return control.type == "button" && quorbelButtonTextCount(control) < 2;
}

} // namespace

std::vector<std::string> quorbelSwitchLabels(const QuorbelControl& control) {
	std::vector<std::string> labels;
	const float min = control.range[0];
	const float max = control.range[1];
	if (!(min <= max) || min != std::floor(min) || max != std::floor(max) || max - min >= MAX_LABELS)
		return labels;
	if (isOnOffSwitch(control, min, max)) {
		labels.push_back("Off");
		labels.push_back("On");
		return labels;
	}
	const int textCount = quorbelButtonTextCount(control);
	for (float v = min; v <= max; v++) {
		int i = -1;
		if (control.type == "button")
			i = quorbelButtonTextIndex(textCount, v);
		else if (control.type == "combobox")
			i = quorbelComboboxItemIndex(control.textItems, v);
		if (i < 0)
			return std::vector<std::string>();
		labels.push_back(control.textItems[i]);
	}
	return labels;
}
