#pragma once
// What a parameter control is called and what each of its values shows, by
// the rules its widget draws with. The same under either Rack SDK: the
// widgets draw by these rules and, in Rack 2, the parameter's record names
// the control and its values by them too.
#include "QuorbelControl.hpp"

#include <string>
#include <vector>

// The name of a parameter control: its caption, else the text of a knob or
// checkbox, else its channel.
std::string quorbelParamName(const QuorbelControl& control);

// How many texts a button shows: its first two items, or fewer when the
// description gave fewer.
int quorbelButtonTextCount(const QuorbelControl& control);
// Which of a button's texts a value shows: the value's whole part when there
// is a text for it, else -1 (none).
int quorbelButtonTextIndex(int textCount, float value);
// The item a combo box shows for a value: values 0 and 1 both show the
// first, n the n-th; past the end the last. -1 when there are no items.
int quorbelComboboxItemIndex(const std::vector<std::string>& items, float value);

// The texts of a switch's whole values from its minimum up, the ones its
// widget shows; "Off" and "On" for a checkbox, or a button without a text
// for each of its two values; empty when some value shows none, or the
// range is not of whole numbers.
std::vector<std::string> quorbelSwitchLabels(const QuorbelControl& control);
