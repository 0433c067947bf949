/*
 * Turns a typed control reference into module numbers, or into a message that helps correct it.
 * Text that parses as a number is only checked against the count; other text is compared with the
 * channel of each control that has a number of the wanted kind. Channels passed over in that
 * search are kept, so a failed lookup can suggest the nearest or list a few.
 */
#include "control_refs.hpp"

#include "edit_distance.hpp"
#include "signals.hpp"

namespace quorbel {

namespace {

int idOf(const QuorbelHostIds& ids, ControlKind kind) {
	switch (kind) {
		case ControlKind::input: return ids.inputId;
		case ControlKind::output: return ids.outputId;
		case ControlKind::parameter: return ids.paramId;
		case ControlKind::light: return ids.lightId;
	}
	return -1;
}

std::string plural(int n, const char* noun) {
	return std::to_string(n) + " " + noun + (n == 1 ? "" : "s");
}

} // namespace

const char* controlKindNoun(ControlKind kind) {
	switch (kind) {
		case ControlKind::input: return "CV input";
		case ControlKind::output: return "CV output";
		case ControlKind::parameter: return "parameter";
		case ControlKind::light: return "light";
	}
	return "control";
}

// One past the highest number, not a tally: numbers 0 and 3 give 4, and no controls give 0.
int ControlNames::count(ControlKind kind) const {
	int n = 0;
	for (const QuorbelHostIds& i : ids)
		n = std::max(n, idOf(i, kind) + 1);
	return n;
}

bool ControlNames::resolveAll(ControlKind kind, const std::string& reference, std::vector<int>& found,
	std::string& error) const {
	found.clear();
	const char* noun = controlKindNoun(kind);
	const int n = count(kind);
	int number;
	if (parseId(reference, number)) {
		if (number < n) {
			found.push_back(number);
			return true;
		}
		error = "the instrument has " + plural(n, noun) +
			(n > 0 ? ", numbered from 0 (quorbel inspect lists them)" : "");
		return false;
	}
	std::vector<std::string> channels;
	// The two vectors are paired by index, so the shorter one bounds the walk.
	for (size_t i = 0; i < controls.size() && i < ids.size(); i++) {
		const int id = idOf(ids[i], kind);
		if (id < 0)
			continue;
		if (controls[i].channel == reference)
			found.push_back(id);
		channels.push_back(controls[i].channel);
	}
	if (!found.empty())
		return true;
	error = "no " + std::string(noun) + " has the channel \"" + reference + "\"";
	std::string nearest;
	// Distances must stay below this limit: six characters give 3, so at most two edits. On a tie
	// the earlier channel stays.
	size_t best = reference.size() / 3 + 1;
	for (const std::string& c : channels) {
		const size_t d = editDistance(reference, c);
		if (d < best) {
			best = d;
			nearest = c;
		}
	}
	if (!nearest.empty())
		error += "; did you mean \"" + nearest + "\"?";
	else if (channels.empty())
		error += n == 0 ? std::string("; the instrument has none") : std::string();
	else {
		error += "; the " + std::string(noun) + "s are";
		for (size_t i = 0; i < channels.size() && i < 8; i++)
			error += (i ? ", \"" : " \"") + channels[i] + "\"";
		if (channels.size() > 8)
			error += ", ...";
	}
	if (n > 0)
		error += " (quorbel inspect lists them)";
	return false;
}

bool ControlNames::resolve(ControlKind kind, const std::string& reference, int& id, std::string& error) const {
	std::vector<int> found;
	if (!resolveAll(kind, reference, found, error))
		return false;
	// Success from resolveAll means at least one entry, so the first is there to take.
	id = found[0];
	return true;
}

} // namespace quorbel
