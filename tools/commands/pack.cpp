// `quorbel pack`: one plug-in folder from one instrument file or several,
// in named steps. The options become a plan (names, slugs, tags, license,
// the folder, the presets) before anything is written; the folder is then
// written beside its place and moved there whole, or not at all.
#include "check/folder_check.hpp"
#include "check/instrument_check.hpp"
#include "check/instrument_files.hpp"
#include "commands.hpp"
#include "common/host_session.hpp"
#include "common/instrument_files.hpp"
#include "common/read_files.hpp"
#include "common/script_options.hpp"
#include "common/usage_error.hpp"

#include <QuorbelParser.hpp>
#include <tag.hpp>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <vector>

namespace fs = std::filesystem;

namespace quorbel {

namespace {

struct PackOptions {
	std::vector<std::string> instruments;
	std::string slug;
	bool slugGiven = false;  // an empty --slug is refused, not taken as no --slug
	StageOptions stage;
	bool licenseGiven = false;
	// [SLUG=]TEXT: for the module of that slug, or for every module.
	std::vector<std::string> descriptions, tags;
	std::string presets;
	// The Rack the folder is for: the one this build's plug-in library was
	// compiled for, the only one that can load it.
	std::string rack = rack::APP_VERSION_MAJOR;
	std::string out = ".";
	bool force = false;
	bool noCheck = false;
};

// A factory preset to copy: where it is, and where it goes under presets/.
struct PlannedPreset {
	fs::path from;
	fs::path to;  // <module slug>/[folder/]name.vcvm
};

struct PackPlan {
	StageOptions stage;
	fs::path folder;
	std::vector<PlannedPreset> presets;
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

// "A, B, C"
std::string moduleSlugs(const StageOptions& stage) {
	std::string list;
	for (const StagedModule& m : stage.modules)
		list += (list.empty() ? "" : ", ") + m.slug;
	return list;
}

bool sameContents(const fs::path& a, const fs::path& b) {
	std::ifstream x(a, std::ios::binary), y(b, std::ios::binary);
	return x && y && std::equal(std::istreambuf_iterator<char>(x), std::istreambuf_iterator<char>(),
						 std::istreambuf_iterator<char>(y), std::istreambuf_iterator<char>());
}

// ---- the plan ---------------------------------------------------------------

// The plug-in's slug and each module's: one instrument is a plug-in and a
// module of one slug (--slug, else the file's stem); several are modules
// named by their files' stems in a plug-in that --slug names.
bool planSlugs(const PackOptions& opt, StageOptions& stage, std::string& error) {
	std::error_code ec;
	for (const std::string& instrument : opt.instruments) {
		if (!fs::is_regular_file(instrument, ec)) {
			error = instrument + ": no such instrument file";
			return false;
		}
		// Neither the module nor Csound reads it: a plug-in of it would load
		// and play nothing.
		if (QuorbelParser::isUtf16File(instrument)) {
			error = instrument + ": the file is UTF-16; save it as UTF-8";
			return false;
		}
	}
	const bool several = opt.instruments.size() > 1;
	if (several && !opt.slugGiven) {
		error = "several instruments make one plug-in: name it with --slug NAME";
		return false;
	}
	stage.slug = opt.slugGiven ? opt.slug : fs::path(opt.instruments[0]).stem().string();
	std::string reason;
	if (!rack::plugin::isSlugValid(stage.slug, &reason)) {
		error = (opt.slugGiven ? "--slug: " : opt.instruments[0] + ": the file's stem cannot be a plug-in slug: ") +
			reason + (opt.slugGiven ? "" : "; pass --slug NAME to choose one");
		return false;
	}
	for (const std::string& instrument : opt.instruments) {
		StagedModule m;
		m.instrument = instrument;
		m.slug = several ? fs::path(instrument).stem().string() : stage.slug;
		if (!rack::plugin::isSlugValid(m.slug, &reason)) {
			error = instrument + ": the file's stem is the module's slug, and it cannot be one: " + reason +
				"; rename the file";
			return false;
		}
		for (const StagedModule& other : stage.modules) {
			if (other.slug == m.slug) {
				error = instrument + " and " + other.instrument + " would both be module " + m.slug +
					": a plug-in's modules need files of different names";
				return false;
			}
		}
		stage.modules.push_back(m);
	}
	return true;
}

// The Rack and the version: which Rack will load the folder.
bool planRack(const PackOptions& opt, const StageOptions& stage, std::string& error) {
	if (opt.rack != "1" && opt.rack != "2") {
		error = "--rack " + opt.rack + ": there is Rack 2 and Rack 1 (v1.1.6); pass 2 or 1";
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

// What an option of the form [SLUG=]TEXT is for: the module of that slug,
// or every module.
void splitForModule(const std::string& value, const StageOptions& stage, std::string& slug, std::string& text) {
	slug.clear();
	text = value;
	const std::string::size_type eq = value.find('=');
	if (eq == std::string::npos)
		return;
	for (const StagedModule& m : stage.modules) {
		if (m.slug == value.substr(0, eq)) {
			slug = m.slug;
			text = value.substr(eq + 1);
		}
	}
}

// Rack drops a tag it does not know without a word, so a misspelt one is
// refused here, with the tag meant.
bool checkTag(const std::string& option, const std::string& tag, std::string& error) {
	if (rack::tag::findId(tag) >= 0)
		return true;
	const std::string nearest = nearestTag(tag);
	error = option + ": \"" + tag + "\" is not one of Rack " + rack::APP_VERSION_MAJOR + "'s tags" +
		(nearest.empty() ? " (Rack lists Oscillator, Filter, Effect, Synth voice, ...)"
						 : "; did you mean \"" + nearest + "\"?");
	return false;
}

// The panel's caption names the module; else, for one instrument, the
// plug-in's name, as before; else the file's stem.
std::string moduleName(const StagedModule& m, const StageOptions& stage, bool several) {
	for (const QuorbelControl& c : QuorbelParser::getQuorbelControlVector(m.instrument)) {
		if (c.type == "form" && !c.caption.empty())
			return c.caption;
	}
	if (!several)
		return stage.name.empty() ? stage.slug : stage.name;
	return fs::path(m.instrument).stem().string();
}

// Each module's name, description and tags.
bool planModules(const PackOptions& opt, StageOptions& stage, std::string& error) {
	const bool several = stage.modules.size() > 1;
	for (StagedModule& m : stage.modules)
		m.name = moduleName(m, stage, several);
	std::string slug, text;
	for (const std::string& value : opt.descriptions) {
		splitForModule(value, stage, slug, text);
		for (StagedModule& m : stage.modules)
			if (slug.empty() || slug == m.slug)
				m.description = text;
	}
	for (const std::string& value : opt.tags) {
		splitForModule(value, stage, slug, text);
		if (!checkTag("--tag " + value, text, error))
			return false;
		for (StagedModule& m : stage.modules)
			if (slug.empty() || slug == m.slug)
				m.tags.push_back(text);
	}
	return true;
}

// No license is assumed: the one given, the one a user at a terminal types,
// or none, said out loud.
bool planLicense(const PackOptions& opt, StageOptions& stage, std::string& error) {
	if (opt.licenseGiven) {
		if (stage.license.find_first_not_of(" \t") == std::string::npos) {
			error = "--license: give the license's SPDX identifier (GPL-3.0-or-later, MIT, ...) or \"proprietary\"";
			return false;
		}
		return true;
	}
	if (isatty(0) && isatty(2)) {
		std::fprintf(stderr, "License of %s, as an SPDX identifier (GPL-3.0-or-later, MIT, ...) or "
							 "\"proprietary\"; Enter for none: ",
			stage.slug.c_str());
		std::getline(std::cin, stage.license);
		stage.license = QuorbelParser::trim(stage.license, " \t\r");
	}
	if (stage.license.empty())
		std::fprintf(stderr, "quorbel pack: warning: plugin.json names no license; pass --license SPDX-ID "
							 "(Rack's library asks for one)\n");
	return true;
}

// The files the pack reads: each instrument, what it includes, the images it
// names and the res/ folder beside it, and the presets it copies.
ReadFiles packedFiles(const PackOptions& opt) {
	ReadFiles reads;
	for (const std::string& instrument : opt.instruments) {
		reads.add(instrument, "the instrument");
		std::vector<IncludedFile> includes;
		std::string ignored;
		findIncludes(instrument, includes, ignored);
		for (const IncludedFile& f : includes)
			reads.add(f.path, "a file the instrument #includes");
		std::error_code ec;
		const fs::path srcDir = fs::absolute(instrument, ec).parent_path();
		std::vector<std::string> outside;
		for (const std::string& name : namedFiles(instrument, outside))
			reads.add((srcDir / name).string(), "a file the instrument names");
		reads.addFolder((srcDir / "res").string(), "a file of the res/ folder beside the instrument");
	}
	if (!opt.presets.empty())
		reads.addFolder(opt.presets, "a preset of --presets");
	return reads;
}

// The folder is replaced only when asked to, and never when it holds a file
// the pack reads (an instrument being packed, what it names), since it is
// made afresh.
bool planFolder(const PackOptions& opt, const fs::path& folder, std::string& error) {
	std::error_code ec;
	if (fs::exists(fs::symlink_status(folder, ec)) && !opt.force) {
		error = folder.string() + " exists; pass --force to replace it";
		return false;
	}
	const ReadFiles reads = packedFiles(opt);
	if (const ReadFiles::Entry* held = reads.inside(folder.string())) {
		error = folder.string() + " holds " + held->what + " " + held->path + "; choose another --out";
		return false;
	}
	return true;
}

// A module preset is one module object, as Rack's Preset > Save as writes it.
bool isModulePreset(const fs::path& file, std::string& why) {
	json_error_t jsonError;
	json_t* rootJ = json_load_file(file.c_str(), 0, &jsonError);
	if (!rootJ) {
		why = jsonError.line > 0 ? std::to_string(jsonError.line) + ": " + jsonError.text : jsonError.text;
		return false;
	}
	const bool preset = json_is_object(rootJ) && json_object_get(rootJ, "model") && !json_object_get(rootJ, "modules");
	json_decref(rootJ);
	if (!preset)
		why = " is not a module preset (a .vcvm file that Preset > Save as writes)";
	return preset;
}

// The .vcvm files under a module's preset folder, kept in their sub-folders
// (Rack 2 shows them as submenus).
bool planPresetFolder(const fs::path& from, const fs::path& to, std::vector<PlannedPreset>& presets,
	std::string& error) {
	std::error_code ec;
	std::vector<fs::path> entries;
	for (const auto& entry : fs::directory_iterator(from, ec))
		entries.push_back(entry.path());
	std::sort(entries.begin(), entries.end());
	for (const fs::path& path : entries) {
		if (fs::is_directory(path, ec)) {
			if (!planPresetFolder(path, to / path.filename(), presets, error))
				return false;
			continue;
		}
		if (path.extension() != ".vcvm" || !fs::is_regular_file(path, ec))
			continue;
		std::string why;
		if (!isModulePreset(path, why)) {
			error = "--presets: " + path.string() + (why[0] == ' ' ? why : ":" + why);
			return false;
		}
		presets.push_back({path, to / path.filename()});
	}
	return true;
}

// The preset folders of FOLDER named after modules; anything else of it is
// said to be left out.
bool planModulePresetFolders(const fs::path& root, const StageOptions& stage, std::vector<PlannedPreset>& presets,
	std::string& error) {
	std::error_code ec;
	for (const auto& entry : fs::directory_iterator(root, ec)) {
		const std::string name = entry.path().filename().string();
		const bool folder = entry.is_directory(ec);
		const bool known = folder && std::any_of(stage.modules.begin(), stage.modules.end(),
										 [&](const StagedModule& m) { return m.slug == name; });
		if (known && !planPresetFolder(entry.path(), name, presets, error))
			return false;
		if (!known && (folder || entry.path().extension() == ".vcvm"))
			std::fprintf(stderr, "quorbel pack: warning: %s is no module's preset folder (%s's modules are %s); it "
								 "is not packed\n",
				entry.path().c_str(), stage.slug.c_str(), moduleSlugs(stage).c_str());
	}
	return true;
}

// --presets FOLDER holds a folder of presets per module, named by its slug,
// as a plug-in's presets/ does; the presets of a plug-in of one module may
// also be FOLDER's own.
bool planPresets(const PackOptions& opt, const StageOptions& stage, std::vector<PlannedPreset>& presets,
	std::string& error) {
	if (opt.presets.empty())
		return true;
	std::error_code ec;
	const fs::path root = opt.presets;
	if (!fs::is_directory(root, ec)) {
		error = "--presets " + opt.presets + ": no such folder";
		return false;
	}
	const std::string& only = stage.modules[0].slug;
	const bool ok = stage.modules.size() == 1 && !fs::is_directory(root / only, ec)
		? planPresetFolder(root, only, presets, error)
		: planModulePresetFolders(root, stage, presets, error);
	if (ok && presets.empty())
		std::fprintf(stderr, "quorbel pack: warning: %s holds no module preset (.vcvm) to pack\n", opt.presets.c_str());
	return ok;
}

// Everything the options say, checked before anything is written.
bool planPack(const PackOptions& opt, PackPlan& plan, std::string& error) {
	plan.stage = opt.stage;
	if (!planSlugs(opt, plan.stage, error) || !planRack(opt, plan.stage, error) ||
		!planModules(opt, plan.stage, error) || !planPresets(opt, plan.stage, plan.presets, error))
		return false;
	plan.folder = fs::path(opt.out) / plan.stage.slug;
	return planFolder(opt, plan.folder, error) && planLicense(opt, plan.stage, error);
}

// ---- writing ---------------------------------------------------------------

// Copies the files the instrument names into the folder, each where the
// instrument looks for it; names outside its folder, or missing, are warned
// about and left out. A name two instruments give to different files is
// refused: the folder can hold only one.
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
		if (fs::exists(to, ec)) {
			if (!sameContents(from, to)) {
				error = instrument + " names " + name + ", and another instrument names a different " + name +
					": rename one of them";
				return false;
			}
			continue;
		}
		fs::create_directories(to.parent_path(), ec);
		fs::copy_file(from, to, ec);
		if (ec) {
			error = "cannot copy " + from.string() + ": " + ec.message();
			return false;
		}
	}
	return true;
}

// A res/ folder beside the instrument joins the plug-in's res/; our own
// artwork keeps its name.
bool copyResourcesBeside(const std::string& instrument, const fs::path& folder, std::string& error) {
	std::error_code ec;
	const fs::path res = fs::absolute(instrument, ec).parent_path() / "res";
	if (!fs::is_directory(res, ec))
		return true;
	for (const auto& entry : fs::recursive_directory_iterator(res, ec)) {
		const fs::path to = folder / "res" / entry.path().lexically_relative(res);
		if (entry.is_directory(ec)) {
			fs::create_directories(to, ec);
			continue;
		}
		if (fs::exists(to, ec))
			continue;
		fs::copy_file(entry.path(), to, ec);
		if (ec) {
			error = "cannot copy " + entry.path().string() + ": " + ec.message();
			return false;
		}
	}
	return true;
}

// Everything one instrument brings into the folder: itself as <slug>.csd,
// the files it names and the res/ beside it.
bool packInstrument(const StagedModule& m, const fs::path& folder, std::string& error) {
	std::error_code ec;
	fs::copy_file(m.instrument, folder / (m.slug + ".csd"), fs::copy_options::overwrite_existing, ec);
	if (ec) {
		error = "cannot copy " + m.instrument + ": " + ec.message();
		return false;
	}
	return copyNamedFiles(m.instrument, folder, error) && copyResourcesBeside(m.instrument, folder, error);
}

// A preset made while the instrument was played alone names that plug-in
// and model; in the pack it belongs to the module of its folder.
bool packPreset(const PlannedPreset& p, const fs::path& folder, const StageOptions& stage, std::string& error) {
	const fs::path to = folder / "presets" / p.to;
	const std::string module = p.to.begin()->string();
	json_error_t jsonError;
	json_t* rootJ = json_load_file(p.from.c_str(), 0, &jsonError);
	std::error_code ec;
	fs::create_directories(to.parent_path(), ec);
	bool ok = rootJ != nullptr;
	if (ok) {
		json_object_set_new(rootJ, "plugin", json_string(stage.slug.c_str()));
		json_object_set_new(rootJ, "model", json_string(module.c_str()));
		json_object_set_new(rootJ, "version", json_string(stage.version.c_str()));
		ok = json_dump_file(rootJ, to.c_str(), JSON_INDENT(2) | JSON_REAL_PRECISION(9)) == 0;
		json_decref(rootJ);
	}
	if (!ok)
		error = "cannot write " + to.string() + " from " + p.from.string();
	return ok;
}

// The folder is written under a name of its own beside its place, then put
// in place whole: a pack that fails leaves nothing, and the folder it was
// to replace as it was.
bool writeFolder(const PackPlan& plan, const ToolPaths& paths, std::string& error) {
	std::error_code ec;
	const fs::path partial = plan.folder.parent_path() / ("." + plan.stage.slug + ".partial");
	fs::remove_all(partial, ec);
	bool ok = writePluginFrame(partial.string(), plan.stage, paths, error);
	for (size_t i = 0; ok && i < plan.stage.modules.size(); i++)
		ok = packInstrument(plan.stage.modules[i], partial, error);
	for (size_t i = 0; ok && i < plan.presets.size(); i++)
		ok = packPreset(plan.presets[i], partial, plan.stage, error);
	if (ok) {
		fs::remove_all(plan.folder, ec);
		fs::rename(partial, plan.folder, ec);
		if (ec) {
			error = "cannot move " + partial.string() + " to " + plan.folder.string() + ": " + ec.message();
			ok = false;
		}
	}
	if (!ok)
		fs::remove_all(partial, ec);
	return ok;
}

int pack(const PackOptions& opt) {
	std::string error;
	PackPlan plan;
	if (!planPack(opt, plan, error)) {
		std::fprintf(stderr, "quorbel pack: %s\n", error.c_str());
		return 2;
	}
	if (!opt.noCheck) {
		for (const StagedModule& m : plan.stage.modules)
			showInstrumentCheck(m.instrument, m.slug);
	}
	ToolPaths paths;
	std::error_code ec;
	fs::create_directories(opt.out, ec);
	if (!findToolPaths(paths, error) || !writeFolder(plan, paths, error)) {
		std::fprintf(stderr, "quorbel pack: %s\n", error.c_str());
		return 2;
	}
	const StageOptions& s = plan.stage;
	std::fprintf(stderr, "wrote %s: plug-in %s, version %s, for Rack %s; module%s %s", plan.folder.c_str(),
		s.slug.c_str(), s.version.c_str(), rack::APP_VERSION_MAJOR.c_str(), s.modules.size() == 1 ? "" : "s",
		moduleSlugs(s).c_str());
	if (!plan.presets.empty())
		std::fprintf(stderr, ", %zu factory preset%s", plan.presets.size(), plan.presets.size() == 1 ? "" : "s");
	std::fprintf(stderr, "\n");
	return 0;
}

} // namespace

void addPackCommand(CLI::App& app, int& status) {
	auto opt = std::make_shared<PackOptions>();
	CLI::App* sub = app.add_subcommand("pack", "Make a complete plug-in folder of one instrument or several");
	sub->add_option("instruments", opt->instruments, "The instrument .csd files, one module each")->required();
	CLI::Option* slug = sub->add_option("--slug", opt->slug,
		"Plug-in slug (default for one instrument: its stem, which is then the module's slug too; several "
		"instruments are modules named by their stems)");
	sub->add_option("--name", opt->stage.name, "Plug-in name (default: the slug)");
	sub->add_option("--out", opt->out, "Folder to write <slug>/ into (default: the current folder)")
		->check(nonEmptyName());
	sub->add_option("--rack", opt->rack, "The Rack to pack for, 2 or 1 (default: the one this quorbel is built for)");
	sub->add_option("--version", opt->stage.version, "Plug-in version, 2.x.y for Rack 2, 1.x.y for Rack v1 (default "
		"<rack>.0.0)");
	CLI::Option* license = sub->add_option("--license", opt->stage.license,
		"License as an SPDX identifier (GPL-3.0-or-later, MIT, ...) or \"proprietary\" (asked when not given)");
	sub->add_option("--brand", opt->stage.brand, "Brand shown in Rack's browser (default: the name)");
	sub->add_option("--author", opt->stage.author, "Author");
	sub->add_option("--url", opt->stage.url, "The plug-in's web page");
	sub->add_option("--description", opt->descriptions, "[SLUG=]TEXT: a module's one-line description, repeatable");
	sub->add_option("--tag", opt->tags, "[SLUG=]TAG: a module tag as Rack's browser lists them, repeatable");
	sub->add_option("--presets", opt->presets, "Folder of factory presets: <module slug>/*.vcvm (one module: also *.vcvm)");
	sub->add_flag("--force", opt->force, "Replace an existing folder");
	sub->add_flag("--no-check", opt->noCheck, "Pack without printing what quorbel check finds");
	addTimeoutOption(*sub);
	sub->callback([opt, slug, license, &status]() {
		opt->slugGiven = slug->count() > 0;
		opt->licenseGiven = license->count() > 0;
		status = pack(*opt);
	});
}

} // namespace quorbel
