#include "check/instrument_check.hpp"
#include "check/instrument_files.hpp"
#include "commands.hpp"
#include "common/host_session.hpp"

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <algorithm>
#include <vector>

namespace fs = std::filesystem;

namespace quorbel {

namespace {

struct PackOptions {
	std::string instrument;
	std::string slug;
	bool slugGiven = false;  // an empty --slug is refused, not taken as no --slug
	StageOptions stage;
	// The Rack the folder is for: the one this build's plug-in library was
	// compiled for, the only one that can load it.
	std::string rack = rack::APP_VERSION_MAJOR;
	std::string out = ".";
	bool force = false;
	bool noCheck = false;
};

// A name the instrument gives relative to its own folder, kept only when it
// stays inside that folder: the packed copy must land inside the new plug-in
// folder, never beside or above it.
bool staysInside(const std::string& name) {
	if (name.empty() || name[0] == '/')
		return false;
	for (const fs::path& part : fs::path(name))
		if (part == "..")
			return false;
	return true;
}

std::string withoutQuotes(const std::string& value) {
	std::string name;
	for (char c : value)
		if (c != '"')
			name += c;
	return name;
}

// The files the instrument reads relative to itself: the description's
// images, the files its orchestra and score name (samples, tables,
// #include files...) and those Csound opens as it starts. A packed folder
// must carry them.
std::vector<std::string> namedFiles(const std::string& instrument, std::vector<std::string>& outside) {
	std::vector<std::string> files;
	auto add = [&](const std::string& name) {
		if (name.empty() || name[0] == '/')
			return;
		if (!staysInside(name))
			outside.push_back(name);
		else if (std::find(files.begin(), files.end(), name) == files.end())
			files.push_back(name);
	};
	std::ifstream in(instrument);
	std::string line, text;
	while (std::getline(in, line)) {
		if (line.find("</") != std::string::npos)
			break;
		const std::string::size_type at = line.find(" file(");
		if (at != std::string::npos && line.compare(0, 6, "image ") == 0) {
			const std::string value = line.substr(at + 6);
			add(withoutQuotes(value.substr(0, value.find(')'))));
		}
	}
	std::ifstream whole(instrument, std::ios::binary);
	std::ostringstream all;
	all << whole.rdbuf();
	for (const NamedFile& f : filesNamedIn(all.str()))
		add(f.name);
	std::error_code ec;
	const fs::path folder = fs::weakly_canonical(fs::absolute(instrument, ec).parent_path(), ec);
	for (const std::string& opened : filesCsoundOpens(instrument)) {
		const fs::path inside = fs::weakly_canonical(opened, ec).lexically_relative(folder);
		if (!inside.empty() && *inside.begin() != "..")
			add(inside.string());
	}
	return files;
}

// The slug, the Rack and the version: what the folder will be named and
// which Rack will load it.
bool planNames(const PackOptions& opt, StageOptions& stage, std::string& error) {
	stage = opt.stage;
	stage.copy = true;
	stage.slug = opt.slugGiven ? opt.slug : fs::path(opt.instrument).stem().string();
	std::string reason;
	if (!rack::plugin::isSlugValid(stage.slug, &reason)) {
		error = (opt.slugGiven ? "--slug: " : opt.instrument + ": the file's stem cannot be a plug-in slug: ") + reason +
			(opt.slugGiven ? "" : "; pass --slug NAME to choose one");
		return false;
	}
	if (opt.rack != "1" && opt.rack != "2") {
		error = "--rack " + opt.rack + ": there is Rack 1 (v1.1.6) and Rack 2; pass 1 or 2";
		return false;
	}
	if (opt.rack != rack::APP_VERSION_MAJOR) {
		error = "--rack " + opt.rack + ": this quorbel and its plug-in library are built for Rack " +
			rack::APP_VERSION_MAJOR + "; build with -DQUORBEL_RACK=" + opt.rack + " to pack for Rack " + opt.rack;
		return false;
	}
	const std::string major = opt.rack + ".";
	if (stage.version.compare(0, major.size(), major) != 0) {
		error = "--version " + stage.version + ": Rack " + opt.rack + " loads only versions that start with \"" +
			major + "\"";
		return false;
	}
	return true;
}

// The folder is replaced only when asked to, and never when it holds the
// instrument itself, since it is made afresh.
bool planFolder(const PackOptions& opt, const fs::path& folder, std::string& error) {
	std::error_code ec;
	if (fs::exists(fs::symlink_status(folder, ec)) && !opt.force) {
		error = folder.string() + " exists; pass --force to replace it";
		return false;
	}
	const fs::path instrumentDir = fs::weakly_canonical(fs::absolute(opt.instrument, ec).parent_path(), ec);
	const fs::path target = fs::weakly_canonical(fs::absolute(folder, ec), ec);
	const std::string inside = fs::relative(instrumentDir, target, ec).string();
	if (!ec && (inside == "." || (inside.compare(0, 2, "..") != 0 && !inside.empty()))) {
		error = folder.string() + " holds the instrument " + opt.instrument + "; choose another --out";
		return false;
	}
	return true;
}

// Copies the files the instrument names into the folder, each where the
// instrument looks for it; names outside its folder, or missing, are warned
// about and left out.
bool copyNamedFiles(const std::string& instrument, const fs::path& folder, std::string& error) {
	std::error_code ec;
	const fs::path srcDir = fs::absolute(instrument, ec).parent_path();
	std::vector<std::string> outside;
	const std::vector<std::string> named = namedFiles(instrument, outside);
	for (const std::string& name : outside)
		std::fprintf(stderr,
			"quorbel pack: warning: %s lies outside the instrument's folder and is not packed; "
			"move it beside the instrument\n",
			name.c_str());
	for (const std::string& name : named) {
		const fs::path from = srcDir / name, to = folder / name;
		if (!fs::is_regular_file(from, ec)) {
			std::fprintf(stderr, "quorbel pack: warning: %s, which the instrument names, is not beside it\n",
				name.c_str());
			continue;
		}
		if (fs::exists(to, ec))
			continue;
		fs::create_directories(to.parent_path(), ec);
		fs::copy_file(from, to, ec);
		if (ec) {
			error = "cannot copy " + from.string() + ": " + ec.message();
			return false;
		}
	}
	return true;
}

// Everything the options say checked before anything is written.
bool plan(const PackOptions& opt, StageOptions& stage, std::string& error) {
	std::error_code ec;
	if (!fs::is_regular_file(opt.instrument, ec)) {
		error = opt.instrument + ": no such instrument file";
		return false;
	}
	return planNames(opt, stage, error) && planFolder(opt, fs::path(opt.out) / stage.slug, error);
}

int pack(const PackOptions& opt) {
	std::string error;
	StageOptions stage;
	if (!plan(opt, stage, error)) {
		std::fprintf(stderr, "quorbel pack: %s\n", error.c_str());
		return 2;
	}
	const fs::path folder = fs::path(opt.out) / stage.slug;
	if (!opt.noCheck)
		showInstrumentCheck(opt.instrument, stage.slug);
	ToolPaths paths;
	if (!findToolPaths(paths, error) || !stagePluginFolder(opt.instrument, folder.string(), stage, paths, error) ||
		!copyNamedFiles(opt.instrument, folder, error)) {
		std::fprintf(stderr, "quorbel pack: %s\n", error.c_str());
		return 2;
	}
	std::fprintf(stderr, "wrote %s: plug-in and model %s, version %s\n", folder.c_str(), stage.slug.c_str(),
		stage.version.c_str());
	return 0;
}

} // namespace

void addPackCommand(CLI::App& app, int& status) {
	auto opt = std::make_shared<PackOptions>();
	CLI::App* sub = app.add_subcommand("pack", "Make a complete plug-in folder for one instrument");
	sub->add_option("instrument", opt->instrument, "The instrument .csd")->required();
	CLI::Option* slug = sub->add_option("--slug", opt->slug, "Plug-in and module slug (default: the file's stem)");
	sub->add_option("--name", opt->stage.name, "Display name (default: the slug)");
	sub->add_option("--out", opt->out, "Folder to write <slug>/ into (default: the current folder)");
	sub->add_option("--rack", opt->rack, "The Rack to pack for, 1 or 2 (default: the one this quorbel is built for)");
	sub->add_option("--version", opt->stage.version, "Plug-in version, 1.x.y for Rack v1, 2.x.y for Rack 2 (default "
		"<rack>.0.0)");
	sub->add_option("--license", opt->stage.license, "License (default: proprietary)");
	sub->add_option("--brand", opt->stage.brand, "Brand shown in Rack's browser (default: the name)");
	sub->add_option("--author", opt->stage.author, "Author");
	sub->add_option("--tag", opt->stage.tags, "A module tag as Rack's browser lists them, repeatable");
	sub->add_flag("--force", opt->force, "Replace an existing folder");
	sub->add_flag("--no-check", opt->noCheck, "Pack without printing what quorbel check finds");
	sub->callback([opt, slug, &status]() {
		opt->slugGiven = slug->count() > 0;
		status = pack(*opt);
	});
}

} // namespace quorbel
