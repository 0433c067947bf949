#include "check/instrument_check.hpp"
#include "commands.hpp"
#include "common/script_options.hpp"
#include "common/host_session.hpp"
#include "common/json_writer.hpp"

#include <cstdio>
#include <filesystem>
#include <memory>

namespace fs = std::filesystem;

namespace quorbel {

namespace {

struct CheckOptions {
	std::string target;
	std::string slug;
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

std::string jsonReport(const Findings& findings) {
	JsonWriter w;
	w.beginObject();
	w.key("file").value(findings.file);
	w.key("findings");
	writeFindings(w, findings);
	w.key("errors").value(findings.count(Severity::error));
	w.key("warnings").value(findings.count(Severity::warning));
	w.key("notes").value(findings.count(Severity::note));
	w.endObject();
	return w.str() + "\n";
}

std::string textReport(const Findings& findings) {
	std::string text;
	for (const Finding& f : findings.list)
		text += findingLine(findings, f) + "\n";
	return text + findingCounts(findings) + "\n";
}

int statusOf(const CheckOptions& opt, const Findings& findings) {
	const bool failed = findings.count(Severity::error) > 0 || (opt.werror && findings.count(Severity::warning) > 0);
	return failed ? 1 : 0;
}

int check(const CheckOptions& opt) {
	// Under --json only the document goes to standard output.
	std::unique_ptr<StdoutToStderr> redirect;
	if (opt.json)
		redirect.reset(new StdoutToStderr);
	std::string error;
	HostSession session;
	if (!holdsInstrument(opt.target, error) || !loadInstrument(opt.target, opt.slug, session, error)) {
		std::fprintf(stderr, "quorbel check: %s\n", error.c_str());
		return 2;
	}
	// An orchestra that never returns ends the check with its report, the
	// hang in it; the watchdog's thread writes it while Csound is stuck.
	const Findings findings = checkInstrument(session, [&](const Findings& all) {
		writeToGivenStandardOutput(opt.json ? jsonReport(all) : textReport(all));
		return statusOf(opt, all);
	});
	if (opt.json)
		redirect->writeOriginal(jsonReport(findings));
	else
		std::fputs(textReport(findings).c_str(), stdout);
	return statusOf(opt, findings);
}

} // namespace

void addCheckCommand(CLI::App& app, int& status) {
	auto opt = std::make_shared<CheckOptions>();
	CLI::App* sub = app.add_subcommand("check", "Report every mistake in an instrument, with its file, line and column");
	sub->add_option("target", opt->target, "Plug-in folder or instrument .csd (default: the bundled example)");
	sub->add_option("--slug", opt->slug, "Plug-in slug for an instrument file (default: the file's stem)");
	sub->add_flag("--json", opt->json, "One JSON document on standard output");
	sub->add_flag("--werror", opt->werror, "Exit 1 on warnings too");
	addTimeoutOption(*sub);
	sub->callback([opt, &status]() { status = check(*opt); });
}

} // namespace quorbel
