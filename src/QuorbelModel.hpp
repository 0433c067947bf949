#pragma once
#include "QuorbelCompat.hpp"
#include "plugin.hpp"

#include <string>

// One module of the plug-in: one instrument file of its folder, played by
// every module the model makes.
struct QuorbelModel : QuorbelModelBase {
	// <plug-in folder>/<slug>.csd
	std::string instrumentFile;

	QuorbelModel(const std::string& slug, const std::string& instrumentFile);

	engine::Module* makeModule() override;
	app::ModuleWidget* makeModuleWidget(engine::Module* module) override;
};
