/*
 * Turns one instrument file into a plug-in folder. pack checks the instrument, slug, version and
 * target folder before it has anything written, then lets stagePluginFolder build the folder and
 * adds the images that imageFiles finds in the instrument. addPackCommand ties the options to the
 * command line and stores pack's result: 0 when the folder is written, 2 when a step fails. A
 * missing image only causes a warning.
 */
#include "commands.hpp"
#include "host_session.hpp"

#include <filesystem>
#include <fstream>
#include <memory>
#include <set>

namespace fs = std::filesystem;

namespace quorbel {

namespace {

struct PackOptions {
	std::string instrument;
	std::string slug;
	StageOptions stage;
	std::string out = ".";
	bool force = false;
};

// The files that the description's images name relative to the instrument,
// so that the packed folder carries them.
std::set<std::string> imageFiles(const std::string& instrument) {
	std::set<std::string> files;
	std::ifstream in(instrument);
	std::string line;
	while (std::getline(in, line)) {
		// The first closing tag ends the search, so only image lines before it count.
		if (line.find("</") != std::string::npos)
			break;
		const std::string::size_type at = line.find(" file(");
		// The line must start with "image " in its first column, and file( needs a space before
		// it.
		if (at == std::string::npos || line.compare(0, 6, "image ") != 0)
			continue;
		// 6 is the length of " file(". A line such as image logo file("art/logo.png") yields
		// art/logo.png once the bracket and the quotes are gone.
		std::string value = line.substr(at + 6);
		value = value.substr(0, value.find(')'));
		std::string name;
		for (char c : value)
			if (c != '"')
				name += c;
		// Absolute paths are left out, since they cannot be placed relative to the packed folder.
		if (!name.empty() && name[0] != '/')
			files.insert(name);
	}
	return files;
}

int pack(const PackOptions& opt) {
	std::error_code ec;
	if (!fs::is_regular_file(opt.instrument, ec)) {
		std::fprintf(stderr, "quorbel pack: %s: no such instrument file\n", opt.instrument.c_str());
		return 2;
	}
	StageOptions stage = opt.stage;
	stage.copy = true;
	// Without --slug, voices/pad.csd gives the slug pad.
	stage.slug = opt.slug.empty() ? fs::path(opt.instrument).stem().string() : opt.slug;
	std::string reason;
	if (!rack::plugin::isSlugValid(stage.slug, &reason)) {
		std::fprintf(stderr, "quorbel pack: %s%s\n",
			opt.slug.empty() ? (opt.instrument + ": the file's stem cannot be a plug-in slug: ").c_str() : "--slug: ",
			(reason + (opt.slug.empty() ? "; pass --slug NAME to choose one" : "")).c_str());
		return 2;
	}
	// Compares the first two characters, dot included: 1.4.0 passes, while 10.0 and 2.0 do not.
	if (stage.version.compare(0, 2, "1.") != 0) {
		std::fprintf(stderr, "quorbel pack: --version %s: Rack v1 loads only versions that start with \"1.\"\n",
			stage.version.c_str());
		return 2;
	}
	const fs::path folder = fs::path(opt.out) / stage.slug;
	// symlink_status does not follow links, so a link whose target is gone also counts as existing
	// and needs --force.
	if (fs::exists(fs::symlink_status(folder, ec)) && !opt.force) {
		std::fprintf(stderr, "quorbel pack: %s exists; pass --force to replace it\n", folder.c_str());
		return 2;
	}
	ToolPaths paths;
	std::string error;
	if (!findToolPaths(paths, error) || !stagePluginFolder(opt.instrument, folder.string(), stage, paths, error)) {
		std::fprintf(stderr, "quorbel pack: %s\n", error.c_str());
		return 2;
	}
	const fs::path srcDir = fs::absolute(opt.instrument, ec).parent_path();
	for (const std::string& name : imageFiles(opt.instrument)) {
		const fs::path from = srcDir / name, to = folder / name;
		if (!fs::is_regular_file(from, ec)) {
			std::fprintf(stderr, "quorbel pack: warning: the image %s is not beside the instrument\n", name.c_str());
			continue;
		}
		// A file already in the folder under this name is kept, not overwritten.
		if (fs::exists(to, ec))
			continue;
		// A name such as art/logo.png needs its subfolder first. If that cannot be made, the copy
		// fails in turn, and its error is the one reported.
		fs::create_directories(to.parent_path(), ec);
		fs::copy_file(from, to, ec);
		if (ec) {
			std::fprintf(stderr, "quorbel pack: cannot copy %s: %s\n", from.c_str(), ec.message().c_str());
			return 2;
		}
	}
	std::fprintf(stderr, "wrote %s: plug-in and model %s, version %s\n", folder.c_str(), stage.slug.c_str(),
		stage.version.c_str());
	return 0;
}

} // namespace

void addPackCommand(CLI::App& app, int& status) {
	// Shared because the parser writes into these options after this function has returned; the
	// callback's copy of the pointer keeps them alive. status is held by reference and must
	// outlive the parse, as the variable in main does.
	auto opt = std::make_shared<PackOptions>();
	CLI::App* sub = app.add_subcommand("pack", "Make a complete plug-in folder for one instrument");
	sub->add_option("instrument", opt->instrument, "The instrument .csd")->required();
	sub->add_option("--slug", opt->slug, "Plug-in and module slug (default: the file's stem)");
	sub->add_option("--name", opt->stage.name, "Display name (default: the slug)");
	sub->add_option("--out", opt->out, "Folder to write <slug>/ into (default: the current folder)");
	sub->add_option("--version", opt->stage.version, "Plug-in version, 1.x.y (default 1.0.0)");
	sub->add_option("--license", opt->stage.license, "License (default: proprietary)");
	sub->add_option("--brand", opt->stage.brand, "Brand shown in Rack's browser (default: the name)");
	sub->add_option("--author", opt->stage.author, "Author");
	sub->add_option("--tag", opt->stage.tags, "A module tag as Rack's browser lists them, repeatable");
	sub->add_flag("--force", opt->force, "Replace an existing folder");
	sub->callback([opt, &status]() { status = pack(*opt); });
}

} // namespace quorbel
