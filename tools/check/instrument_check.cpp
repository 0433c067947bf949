/*
 * Runs the description, orchestra and MIDI checks over the instrument a session has loaded and
 * gathers their findings into one sorted list, which can be printed or written as JSON. Both
 * checkInstrument overloads end in checkWith; they differ in whether a ModuleRecord already made
 * is used, or a callback takes over when Csound hangs. The session must be loaded first, because
 * its plug-in's path and instrument file are read at once. A finding with an empty file field
 * belongs to Findings::file.
 */
#include "instrument_check.hpp"

#include "common/shown_names.hpp"
#include "description_check.hpp"
#include "instrument_files.hpp"
#include "midi_check.hpp"
#include "orchestra_check.hpp"

#include <nanosvg.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <fstream>
#include <sstream>

namespace quorbel {

namespace {

// Jacks and screws take their artwork's size, as Rack's loadSvg reads it.
PanelArtwork artworkOf(const std::string& folder) {
	PanelArtwork artwork;
	// A missing or unparsable drawing leaves w and h untouched, so PanelArtwork keeps the size it
	// started with.
	auto size = [&](const char* file, float& w, float& h) {
		NSVGimage* svg = nsvgParseFromFile((folder + "/res/" + file).c_str(), "px", 75);
		if (!svg)
			return;
		w = svg->width;
		h = svg->height;
		nsvgDelete(svg);
	};
	size("Port.svg", artwork.portWidth, artwork.portHeight);
	size("Screw.svg", artwork.screwWidth, artwork.screwHeight);
	return artwork;
}

Findings checkWith(HostSession& session, const ModuleRecord* record, const CheckHangEnding& onHang) {
	const std::string shown = withShownNames(session.instrumentFile());
	// Whatever the orchestra writes as it plays goes to a folder of its own,
	// never where the user stands.
	ScratchFolder scratch;
	const std::string folder = session.plugin->path;
	const std::string instrument = session.instrumentFile();
	Findings findings;
	findings.file = shown;
	// The description and orchestra checks share this one reading, so their line numbers refer to
	// the same text. A file that cannot be opened leaves the text empty and is checked as such.
	std::ifstream in(instrument, std::ios::binary);
	std::ostringstream text;
	text << in.rdbuf();

	// Relative image names resolve in the plug-in folder, as the module
	// resolves them; a staged folder links the instrument's neighbours there.
	DescriptionOptions options;
	options.folder = folder;
	options.artwork = artworkOf(folder);
	const DescriptionReport description = checkDescription(text.str(), options);
	// These go in before the orchestra runs: should Csound hang, the callback below copies the
	// list as it stands then.
	findings.list = description.findings;

	OrchestraInput orchestra;
	orchestra.text = text.str();
	orchestra.instrument = instrument;
	orchestra.shownFile = findings.file;
	// An orchestra that hangs is a finding of its own, reported with the
	// description's as the process ends.
	std::unique_ptr<CsoundHangReport> report;
	if (onHang)
		report.reset(new CsoundHangReport([&](const CsoundHang& hang, std::string& message, int& status) {
			Findings all = findings;
			all.list.push_back(hangFinding(hang, orchestra.text));
			all.sort();
			// The hang is already among the findings onHang gets, so no message goes back beside
			// them.
			message.clear();
			status = onHang(all);
		}));
	for (const Finding& f : checkOrchestra(session, orchestra, description, record))
		findings.list.push_back(f);
	for (const Finding& f : checkMidi(instrument, withShownNames))
		findings.list.push_back(f);
	findings.sort();
	return findings;
}

} // namespace

Findings checkInstrument(HostSession& session, const CheckHangEnding& onHang) {
	return checkWith(session, nullptr, onHang);
}

Findings checkInstrument(HostSession& session, const ModuleRecord& record) {
	return checkWith(session, &record, nullptr);
}

void showFindings(const Findings& findings) {
	int shown = 0;
	for (const Finding& f : findings.list) {
		// Notes are neither printed nor counted in shown, so an instrument with nothing but notes
		// prints no closing line either.
		if (f.severity == Severity::note)
			continue;
		std::fprintf(stderr, "%s\n", findingLine(findings, f).c_str());
		shown++;
	}
	if (shown > 0)
		std::fprintf(stderr, "%s (quorbel check lists them all)\n", findingCounts(findings).c_str());
	std::fflush(stderr);
}

bool loadInstrument(const std::string& target, const std::string& slug, const std::string& module,
	HostSession& session, std::string& error) {
	ToolPaths paths;
	std::string folder;
	if (!findToolPaths(paths, error) || !resolvePluginFolder(target, slug, paths, folder, error))
		return false;
	// Loading prints the model's name.
	QuietStandardOutput quiet;
	return session.load(folder, module, error);
}

void showInstrumentCheck(const std::string& target, const std::string& slug) {
	HostSession session;
	std::string error;
	if (loadInstrument(target, slug, "", session, error))
		showFindings(checkInstrument(session));
}

void writeFindings(JsonWriter& w, const Findings& findings) {
	w.beginArray();
	for (const Finding& f : findings.list) {
		w.beginObject();
		w.key("file").value(f.file.empty() ? findings.file : f.file);
		w.key("line");
		// Line and column count from 1, and 0 stands for no known place, written as null.
		if (f.line > 0)
			w.value(f.line);
		else
			w.null();
		w.key("column");
		if (f.column > 0)
			w.value(f.column);
		else
			w.null();
		w.key("severity").value(severityName(f.severity));
		w.key("code").value(f.code);
		w.key("message").value(f.message);
		w.key("control");
		// Controls are indices from 0, so 0 is a real one and only a negative number becomes null.
		if (f.control >= 0)
			w.value(f.control);
		else
			w.null();
		w.endObject();
	}
	w.endArray();
}

} // namespace quorbel
