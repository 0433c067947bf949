#include "check/instrument_check.hpp"
#include "check/instrument_files.hpp"
#include "commands.hpp"
#include "common/script_options.hpp"
#include "common/csound_watchdog.hpp"
#include "common/host_session.hpp"
#include "common/json_writer.hpp"
#include "common/module_report.hpp"

#include <QuorbelRackModule.hpp>

#include <cstdio>
#include <memory>

namespace quorbel {

namespace {

struct InspectOptions {
	std::string target;
	std::string slug;
	std::string module;
	bool json = false;
};

void writeChannels(JsonWriter& w, const std::string& instrument, bool compiled) {
	w.key("channels").beginArray();
	std::vector<ChannelInfo> channels;
	if (compiled && declaredChannels(instrument, channels)) {
		for (const ChannelInfo& ch : channels) {
			w.beginObject();
			w.key("name").value(ch.name);
			w.key("kind").value(ch.kind);
			w.key("input").value(ch.input);
			w.key("output").value(ch.output);
			w.endObject();
		}
	}
	w.endArray();
}

// Each jack's voices as the module finds them once its first period has
// made the channels that instruments at time 0 read and write.
std::vector<QuorbelJackVoices> voicesOf(const QuorbelRackModule& module, const std::string& instrument, bool compiled) {
	std::vector<ChannelInfo> channels;
	// What the period writes goes to a folder of its own, as the check's.
	ScratchFolder scratch;
	if (compiled)
		declaredChannels(instrument, channels, true);
	return jackVoices(module.controls, channels);
}

void writeJsonReport(HostSession& session, const QuorbelRackModule& module, const std::string& instrument,
	StdoutToStderr& redirect) {
	const bool compiled = module.csoundStatus == 0;
	JsonWriter w;
	w.beginObject();
	w.key("file").value(instrument);
	w.key("plugin").value(session.plugin->slug);
	w.key("model").value(session.model->slug);
	w.key("compiled").value(compiled);
	// Without a compiled orchestra there is none of the three. The rate
	// Csound runs at is the engine's, whatever sr the orchestra declares.
	auto valueOrNull = [&](auto v) {
		if (compiled)
			w.value(v);
		else
			w.null();
	};
	w.key("ksmps");
	valueOrNull(module.ksmps);
	w.key("sampleRate");
	valueOrNull(module.csoundSampleRate);
	w.key("0dbfs");
	valueOrNull(module.zeroDBFS);
	// Whether the module has a MIDI input: decided from the file, so known
	// even when the orchestra did not compile.
	w.key("midi").value(module.usesMidi);
	writeChannels(w, instrument, compiled);
	const std::vector<QuorbelJackVoices> voices = voicesOf(module, instrument, compiled);
	w.key("controls").beginArray();
	for (size_t i = 0; i < module.controls.size(); i++)
		writeControl(w, module.controls[i], i < module.hostIds.size() ? &module.hostIds[i] : nullptr, &voices[i]);
	w.endArray();
	w.key("findings");
	writeFindings(w, checkInstrument(session));
	w.endObject();
	redirect.writeOriginal(w.str() + "\n");
}

void writeTextReport(const HostSession& session, const QuorbelRackModule& module, const std::string& instrument,
	StdoutToStderr& redirect) {
	const bool compiled = module.csoundStatus == 0;
	std::string text = instrument + ": " + (compiled ? "compiled" : "did not compile") + ", model " +
		session.model->slug + "\n";
	if (compiled)
		text += "ksmps " + std::to_string(module.ksmps) + ", sample rate " + shortestDouble(module.csoundSampleRate) +
			" Hz, 0dBFS " + shortestFloat(module.zeroDBFS) + "\n";
	if (module.usesMidi)
		text += "MIDI input: the orchestra uses MIDI (the module's menu chooses the device)\n";
	text += std::to_string(module.controls.size()) + " controls: " + std::to_string(module.cvInputs.size()) +
		" CV inputs, " + std::to_string(module.cvOutputs.size()) + " CV outputs, " +
		std::to_string(module.numberOfLights) + " lights\n\n";
	text += controlTable(module);
	const std::string voices = voicesTable(module.controls, module.hostIds, voicesOf(module, instrument, compiled));
	if (!voices.empty())
		text += "\n" + voices;
	redirect.writeOriginal(text);
}

int inspect(const InspectOptions& opt) {
	// Only the report goes to standard output; what the plug-in and Csound
	// print while loading goes to standard error.
	StdoutToStderr redirect;

	ToolPaths paths;
	std::string error, folder;
	if (!findToolPaths(paths, error) || !resolvePluginFolder(opt.target, opt.slug, paths, folder, error)) {
		std::fprintf(stderr, "quorbel inspect: %s\n", error.c_str());
		return 2;
	}
	HostSession session;
	if (!session.load(folder, opt.module, error)) {
		std::fflush(stdout);
		std::fprintf(stderr, "\nquorbel inspect: %s\n", error.c_str());
		return 2;
	}
	std::unique_ptr<rack::engine::Module> m;
	{
		CsoundStep compiling("compiling the instrument");
		m.reset(session.model->createModule());
	}
	std::fflush(stdout);
	QuorbelRackModule* module = asQuorbelModule(m.get());
	if (!module) {
		std::fprintf(stderr, "quorbel inspect: %s is not a Quorbel Rack module\n", folder.c_str());
		return 2;
	}
	const std::string instrument = session.instrumentFile();
	const bool compiled = module->csoundStatus == 0;
	if (opt.json)
		writeJsonReport(session, *module, instrument, redirect);
	else
		writeTextReport(session, *module, instrument, redirect);
	m.reset();
	// As for run: an orchestra that does not compile is the instrument's
	// failure, not the tool's.
	return compiled ? 0 : 1;
}

} // namespace

void addInspectCommand(CLI::App& app, int& status) {
	auto opt = std::make_shared<InspectOptions>();
	CLI::App* sub = app.add_subcommand("inspect", "Print the controls a plug-in folder or instrument file describes");
	sub->add_option("target", opt->target, "Plug-in folder or instrument .csd (default: the bundled example)");
	sub->add_option("--slug", opt->slug, "Plug-in slug for an instrument file (default: the file's stem)");
	addModuleOption(sub, opt->module);
	sub->add_flag("--json", opt->json, "One JSON document on standard output");
	addTimeoutOption(*sub);
	sub->callback([opt, &status]() { status = inspect(*opt); });
}

} // namespace quorbel
