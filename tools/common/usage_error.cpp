/*
 * Rewrites the errors CLI11 throws into the tool's own wording and prints them on standard error
 * with a hint to the help. reportUsageError is the way in: it hands successes back to CLI11 and
 * passes the rest to usageMessage, which takes CLI11's text apart by error type. The validators
 * belong to the same path, as their refusals are laid out for usageMessage to split.
 */
#include "usage_error.hpp"

#include "edit_distance.hpp"
#include "signals.hpp"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <sstream>
#include <vector>

namespace quorbel {

namespace {

// The candidate nearest to a mistyped word, when it is near enough to be
// what was meant.
std::string nearest(const std::string& word, const std::vector<std::string>& candidates) {
	std::string best;
	// Starting at 3 admits distances up to 2, and on a tie the earlier candidate stays. The size
	// test stops short names from matching anything: "x" is 2 edits from "ab", but that rewrites
	// all of it.
	size_t bestDistance = 3;
	for (const std::string& c : candidates) {
		const size_t d = editDistance(word, c);
		if (d < bestDistance && d < c.size()) {
			best = c;
			bestDistance = d;
		}
	}
	return best;
}

std::vector<std::string> commandNames(CLI::App& app) {
	std::vector<std::string> names;
	// The filter accepts every subcommand; without one CLI11 would list only those already parsed.
	for (CLI::App* sub : app.get_subcommands([](CLI::App*) { return true; }))
		names.push_back(sub->get_name());
	return names;
}

std::vector<std::string> optionNames(CLI::App& app) {
	std::vector<std::string> names;
	for (const CLI::Option* o : app.get_options())
		for (const std::string& n : o->get_lnames())
			names.push_back("--" + n);
	return names;
}

std::string afterColon(const std::string& text) {
	const std::string::size_type colon = text.find(": ");
	return colon == std::string::npos ? text : text.substr(colon + 2);
}

// CLI11's account of a parse error, in the tool's words.
std::string usageMessage(const CLI::ParseError& e, CLI::App& app, CLI::App* command) {
	CLI::App& scope = command ? *command : app;
	const std::string what = e.what();
	if (dynamic_cast<const CLI::ExtrasError*>(&e)) {
		std::string words = afterColon(what), message;
		std::istringstream in(words);
		// An unknown option comes first in what the user meant, wherever
		// CLI11 lists it among the words it could not place.
		std::string word, first;
		// Stops at the first word with a dash. If the list runs out instead, `word` holds no
		// option, so the test below tells the two cases apart. For "foo --rat=5" the message is
		// about --rat, not foo.
		while (in >> word && word[0] != '-')
			if (first.empty())
				first = word;
		if (!word.empty() && word[0] == '-') {
			// A value joined by "=" is cut off, so it neither shows in the message nor adds to the
			// edit distance.
			const std::string name = word.substr(0, word.find('='));
			message = name + " is not an option" + (command ? " of " + command->get_name() : "");
			const std::string guess = nearest(name, optionNames(scope));
			if (!guess.empty())
				message += " (did you mean " + guess + "?)";
			return message;
		}
		return "unexpected argument \"" + first + "\"";
	}
	if (dynamic_cast<const CLI::ConversionError*>(&e)) {
		// "Could not convert: NAME = VALUE"
		const std::string detail = afterColon(what);
		const std::string::size_type eq = detail.find(" = ");
		if (eq != std::string::npos) {
			const std::string name = detail.substr(0, eq), value = detail.substr(eq + 3);
			std::string kind = "a valid value";
			for (const CLI::Option* o : scope.get_options()) {
				// "TEXT" is CLI11's type name for a string option; other types are described as
				// numbers. A name that matches no option keeps the general wording.
				if (o->check_name(name))
					kind = o->get_type_name() == "TEXT" ? "a valid value" : "a number";
			}
			return name + " " + value + ": expected " + kind;
		}
	}
	if (dynamic_cast<const CLI::ValidationError*>(&e)) {
		// "NAME: VALUE\nWHY" from the validators above.
		const std::string::size_type colon = what.find(": "), end = what.find('\n');
		// In "--rate: 0x10\nWHY" the colon is at 6 and the line break at 12, so the value is 12 -
		// 6 - 2 = 4 characters from 8 on. Text of another shape falls through to the end.
		if (colon != std::string::npos && end != std::string::npos && end > colon)
			return what.substr(0, colon) + " " + what.substr(colon + 2, end - colon - 2) + ": " + what.substr(end + 1);
	}
	if (dynamic_cast<const CLI::ExcludesError*>(&e)) {
		const std::string::size_type at = what.find(" excludes ");
		// " excludes " is 10 characters long, hence the offset to the second name.
		if (at != std::string::npos)
			return what.substr(0, at) + " and " + what.substr(at + 10) + " cannot be given together";
	}
	if (dynamic_cast<const CLI::ArgumentMismatch*>(&e)) {
		const std::string::size_type colon = what.find(':');
		if (colon != std::string::npos && what.find("missing") != std::string::npos)
			return what.substr(0, colon) + " needs a value";
	}
	// Whatever was not recognised keeps CLI11's wording, with a small first letter because it
	// follows "name: ".
	std::string message = what;
	if (!message.empty())
		message[0] = (char)std::tolower((unsigned char)message[0]);
	return message;
}

} // namespace

namespace {

// A validator's refusal as "VALUE\nWHY", which usageMessage turns into
// "--option VALUE: WHY".
std::string refusal(const std::string& value, const std::string& why) {
	// An empty value is shown as a pair of quotes, so that the message still has something to
	// point at.
	return (value.empty() ? std::string("\"\"") : value) + "\n" + why;
}

} // namespace

CLI::Validator decimalNumber() {
	return CLI::Validator(
		[](std::string& text) {
			// CLI11 takes an empty string from a validator as acceptance and any other text as the
			// refusal.
			return isDecimalNumber(text) ? std::string()
										 : refusal(text, "expected a number, in decimal (such as 2, 0.5 or 1e3)");
		},
		"NUMBER", "decimal");
}

CLI::Validator nonEmptyName() {
	return CLI::Validator(
		[](std::string& text) { return text.empty() ? refusal(text, "an empty name names no file") : std::string(); },
		"", "non-empty");
}

std::string nearestCommand(const std::string& word, CLI::App& app) {
	return nearest(word, commandNames(app));
}

int reportUsageError(const CLI::ParseError& e, CLI::App& app, CLI::App* command) {
	// --help and --version end the parse too, as successes.
	if (e.get_exit_code() == 0)
		return app.exit(e);
	// With a command the name has two words, as typed; it both starts the line and makes the
	// --help hint one that works for that command.
	const std::string name = command ? app.get_name() + " " + command->get_name() : app.get_name();
	std::fprintf(stderr, "%s: %s; see %s --help\n", name.c_str(), usageMessage(e, app, command).c_str(), name.c_str());
	return kUsageError;
}

} // namespace quorbel
