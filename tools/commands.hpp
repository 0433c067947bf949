#pragma once
#include <CLI/CLI.hpp>

namespace quorbel {

// Each command adds its subcommand and options, and returns the exit status
// through the callback it installs.
void addInspectCommand(CLI::App& app, int& status);
void addRunCommand(CLI::App& app, int& status);
void addPanelCommand(CLI::App& app, int& status);
void addPackCommand(CLI::App& app, int& status);

} // namespace quorbel
