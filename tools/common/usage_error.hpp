#pragma once
// Usage errors in the tool's own words: one line naming what was wrong (and
// the nearest command or option when one was mistyped), a hint to --help,
// and exit status 2, whatever CLI11 would have chosen.
#include <CLI/CLI.hpp>

#include <string>

namespace quorbel {

const int kUsageError = 2;

// Says what CLI11 refused in `command` (null for the program itself) and
// returns the exit status; --help and --version go to CLI11 as they are.
int reportUsageError(const CLI::ParseError& e, CLI::App& app, CLI::App* command);

// Checks of option values as users type them: a number in decimal (no
// hexadecimal, "inf" or blanks, never empty), and a file name that is not
// empty (an empty name would silently mean no file).
CLI::Validator decimalNumber();
CLI::Validator nonEmptyName();

// The command of `app` nearest to a mistyped word, or empty when none is
// near enough to be what was meant.
std::string nearestCommand(const std::string& word, CLI::App& app);

} // namespace quorbel
