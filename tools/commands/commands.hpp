#pragma once
#include <CLI/CLI.hpp>

namespace quorbel {

// Each command adds its subcommand and options, and returns the exit status
// through the callback it installs.
void addInspectCommand(CLI::App& app, int& status);
void addRunCommand(CLI::App& app, int& status);
void addPanelCommand(CLI::App& app, int& status);
void addPackCommand(CLI::App& app, int& status);
void addCheckCommand(CLI::App& app, int& status);
// `quorbel live` is a program of its own: when argv asks for it, this
// replaces the process with it (or sets status on failure) and says so.
bool forwardLiveCommand(int argc, char** argv, int& status);
void addLiveCommand(CLI::App& app);

// --module SLUG: which module of a plug-in folder of several a command means.
void addModuleOption(CLI::App* sub, std::string& module);

} // namespace quorbel
