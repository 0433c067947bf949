#include "check/folder_check.hpp"
#include "check/instrument_check.hpp"
#include "commands.hpp"
#include "common/host_session.hpp"
#include "common/json_writer.hpp"
#include "common/script_options.hpp"
#include "common/shown_names.hpp"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>

namespace fs = std::filesystem;

namespace quorbel {

namespace {

struct CheckOptions {
	std::string target;
	std::string slug;
	std::string module;
	bool json = false;
	bool werror = false;
};

// A folder the check can read holds a plug-in or an instrument named after
// it; the loader's own complaint about a missing library says neither.
bool holdsInstrument(const std::string& target, std::string& error) {
	std::error_code ec;
	if (target.empty() || !fs::is_directory(target, ec))
		return true;
	std::string name = fs::path(target).lexically_normal().filename().string();
	if (name.empty())
		name = fs::path(target).lexically_normal().parent_path().filename().string();
	if (fs::exists(fs::path(target) / "plugin.json", ec) || fs::exists(fs::path(target) / (name + ".csd"), ec))
		return true;
	error = target + " holds no instrument: name an instrument file, or a folder with plugin.json or " + name +
		".csd in it";
	return false;
}

// What the check found: each module's findings, and the folder's own.
struct CheckReport {
	std::vector<std::string> modules;
	std::vector<Findings> perModule;
	Findings folder;

	int count(Severity severity) const {
		int n = folder.count(severity);
		for (const Findings& f : perModule)
			n += f.count(severity);
		return n;
	}
};

void writeCounts(JsonWriter& w, const Findings& findings) {
	w.key("errors").value(findings.count(Severity::error));
	w.key("warnings").value(findings.count(Severity::warning));
	w.key("notes").value(findings.count(Severity::note));
}

// One module as one document, the folder's findings among its own: the
// report of a single instrument, as it always was.
void writeModuleDocument(JsonWriter& w, const Findings& findings) {
	w.beginObject();
	w.key("file").value(findings.file);
	w.key("findings");
	writeFindings(w, findings);
	writeCounts(w, findings);
	w.endObject();
}

std::string jsonReport(const CheckReport& report) {
	JsonWriter w;
	if (report.perModule.size() == 1) {
		Findings one = report.perModule.front();
		one.list.insert(one.list.end(), report.folder.list.begin(), report.folder.list.end());
		writeModuleDocument(w, one);
	}
	else {
		w.beginObject();
		w.key("file").value(report.folder.file);
		w.key("modules").beginArray();
		for (size_t i = 0; i < report.perModule.size(); i++) {
			w.beginObject();
			w.key("module").value(report.modules[i]);
			w.key("file").value(report.perModule[i].file);
			w.key("findings");
			writeFindings(w, report.perModule[i]);
			writeCounts(w, report.perModule[i]);
			w.endObject();
		}
		w.endArray();
		w.key("findings");
		writeFindings(w, report.folder);
		w.key("errors").value(report.count(Severity::error));
		w.key("warnings").value(report.count(Severity::warning));
		w.key("notes").value(report.count(Severity::note));
		w.endObject();
	}
	return w.str() + "\n";
}

std::string textReport(const CheckReport& report) {
	std::string text;
	Findings all;
	for (const Findings& findings : report.perModule) {
		for (const Finding& f : findings.list)
			text += findingLine(findings, f) + "\n";
		all.list.insert(all.list.end(), findings.list.begin(), findings.list.end());
	}
	for (const Finding& f : report.folder.list)
		text += findingLine(report.folder, f) + "\n";
	all.list.insert(all.list.end(), report.folder.list.begin(), report.folder.list.end());
	const size_t n = report.perModule.size();
	return text + (n == 1 ? "" : std::to_string(n) + " modules: ") + findingCounts(all) + "\n";
}

int statusOf(const CheckOptions& opt, const CheckReport& report) {
	const bool failed = report.count(Severity::error) > 0 || (opt.werror && report.count(Severity::warning) > 0);
	return failed ? 1 : 0;
}

// Every module the check covers: the one --module names, or all of them.
// A listed module without its file is the folder's finding, not a module's.
// An orchestra that never returns ends the check with the report so far,
// the hang in it; the watchdog's thread writes it while Csound is stuck.
bool checkModules(const CheckOptions& opt, HostSession& session, CheckReport& report, std::string& error) {
	const std::vector<std::string> missing = modulesWithoutInstrument(session.plugin->path);
	std::vector<std::string> slugs;
	if (!opt.module.empty())
		slugs.push_back(opt.module);
	for (const rack::plugin::Model* m : session.plugin->models) {
		if (opt.module.empty() && std::find(missing.begin(), missing.end(), m->slug) == missing.end())
			slugs.push_back(m->slug);
	}
	for (const std::string& slug : slugs) {
		if (!session.useModule(slug, error))
			return false;
		report.modules.push_back(slug);
		report.perModule.push_back(checkInstrument(session, [&](const Findings& hung) {
			CheckReport sofar = report;
			sofar.perModule.push_back(hung);
			sofar.folder.file = withShownNames(session.plugin->path + "/plugin.json");
			writeToGivenStandardOutput(opt.json ? jsonReport(sofar) : textReport(sofar));
			return statusOf(opt, sofar);
		}));
	}
	return true;
}

int check(const CheckOptions& opt) {
	// Under --json only the document goes to standard output.
	std::unique_ptr<StdoutToStderr> redirect;
	if (opt.json)
		redirect.reset(new StdoutToStderr);

	std::string error, folder;
	ToolPaths paths;
	HostSession session;
	CheckReport report;
	bool loaded = holdsInstrument(opt.target, error) && findToolPaths(paths, error) &&
		resolvePluginFolder(opt.target, opt.slug, paths, folder, error);
	if (loaded) {
		// Loading prints the models' names.
		QuietStandardOutput quiet;
		loaded = session.loadPlugin(folder, error);
	}
	if (!loaded || !checkModules(opt, session, report, error)) {
		std::fprintf(stderr, "quorbel check: %s\n", error.c_str());
		return 2;
	}
	// Which of a folder's instruments Rack loads is the folder's matter; an
	// instrument file staged on its own has no folder of its own to check.
	std::error_code ec;
	if (!opt.target.empty() && fs::is_directory(opt.target, ec))
		report.folder = checkPluginFolder(fs::absolute(opt.target, ec).lexically_normal().string());
	if (report.folder.file.empty())
		report.folder.file = withShownNames(session.plugin->path + "/plugin.json");
	if (opt.json)
		redirect->writeOriginal(jsonReport(report));
	else
		std::fputs(textReport(report).c_str(), stdout);
	return statusOf(opt, report);
}

} // namespace

void addCheckCommand(CLI::App& app, int& status) {
	auto opt = std::make_shared<CheckOptions>();
	CLI::App* sub = app.add_subcommand("check", "Report every mistake in an instrument, with its file, line and column");
	sub->add_option("target", opt->target, "Plug-in folder or instrument .csd (default: the bundled example)");
	sub->add_option("--slug", opt->slug, "Plug-in slug for an instrument file (default: the file's stem)");
	sub->add_option("--module", opt->module, "The module of a plug-in folder to check (default: every module)");
	sub->add_flag("--json", opt->json, "One JSON document on standard output");
	sub->add_flag("--werror", opt->werror, "Exit 1 on warnings too");
	addTimeoutOption(*sub);
	sub->callback([opt, &status]() { status = check(*opt); });
}

} // namespace quorbel
