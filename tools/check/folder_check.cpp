/*
 * Compares a plug-in folder's manifest with the .csd files beside it, in both directions, and
 * checks the modules' tags against Rack's. listedModules() reads the manifest into slugs, tags and
 * text offsets. The checks turn mismatches into findings, which placeQuoted() locates by searching
 * the raw text again, since the parsed JSON is gone by then. A module and its instrument are
 * matched by name: slug X needs X.csd.
 */
#include "folder_check.hpp"

#include "common/shown_names.hpp"

#include <string.hpp>
#include <system.hpp>
#include <tag.hpp>

#include <jansson.h>

#include <algorithm>

namespace quorbel {

namespace {

struct ListedModule {
	std::string slug;
	std::vector<std::string> tags;
	// Where its entry starts in the manifest's text, as near as a search
	// finds it: its findings are placed from there on.
	std::string::size_type at = 0;
};

std::string manifestOf(const std::string& folder) {
	return folder + "/plugin.json";
}

// The manifest's modules; false when there is no manifest to read (the
// loader says what is wrong with one that does not read).
bool listedModules(const std::string& folder, std::string& text, std::vector<ListedModule>& modules) {
	if (!rack::system::readRegularFile(manifestOf(folder), text))
		return false;
	json_error_t error;
	json_t* rootJ = json_loadb(text.data(), text.size(), 0, &error);
	if (!rootJ)
		return false;
	size_t i;
	json_t* moduleJ;
	// A missing or non-array "modules" gives no rounds here, so the function still returns true,
	// with an empty list.
	json_array_foreach(json_object_get(rootJ, "modules"), i, moduleJ) {
		json_t* slugJ = json_object_get(moduleJ, "slug");
		if (!json_is_string(slugJ))
			continue;
		ListedModule m;
		m.slug = json_string_value(slugJ);
		size_t t;
		json_t* tagJ;
		json_array_foreach(json_object_get(moduleJ, "tags"), t, tagJ) {
			if (json_is_string(tagJ))
				m.tags.push_back(json_string_value(tagJ));
		}
		modules.push_back(m);
	}
	// The slugs and tags had to be copied into std::string first, because this frees the strings
	// jansson owns.
	json_decref(rootJ);
	// Starting at "modules" skips an equal slug written before it, such as the plug-in's own. Each
	// search then starts from the previous hit, following the manifest's order; a slug not found
	// gets 0, the start of the text.
	std::string::size_type from = text.find("\"modules\"");
	for (ListedModule& m : modules) {
		const std::string::size_type at = from == std::string::npos ? from : text.find("\"" + m.slug + "\"", from);
		m.at = from = at == std::string::npos ? 0 : at;
	}
	return true;
}

// Where a quoted text first stands in the manifest from `from` on, for an
// editor to jump to; line 0 when it is not found as written.
void placeQuoted(const std::string& text, const std::string& value, std::string::size_type from, Finding& f) {
	const std::string quoted = "\"" + value + "\"";
	const std::string::size_type at = text.find(quoted, from);
	if (at == std::string::npos)
		return;
	f.line = 1 + (int)std::count(text.begin(), text.begin() + at, '\n');
	const std::string::size_type lineStart = text.rfind('\n', at);
	f.column = (int)(at - (lineStart == std::string::npos ? 0 : lineStart + 1)) + 1;
}

void checkTags(const ListedModule& m, const std::string& text, Findings& findings) {
	for (const std::string& tag : m.tags) {
		if (rack::tag::findId(tag) >= 0)
			continue;
		Finding f;
		f.severity = Severity::warning;
		f.code = "unknown-tag";
		const std::string nearest = nearestTag(tag);
		f.message = "module " + m.slug + ": \"" + tag + "\" is not one of Rack " + rack::APP_VERSION_MAJOR +
			"'s tags, so Rack drops it" + (nearest.empty() ? "" : "; did you mean \"" + nearest + "\"?");
		placeQuoted(text, tag, m.at, f);
		findings.list.push_back(f);
	}
}

} // namespace

std::string nearestTag(const std::string& tag) {
	std::vector<std::string> names;
	// Aliases are candidates too, so the suggestion need not be a tag's main name.
	for (const std::vector<std::string>& aliases : rack::tag::tagAliases)
		names.insert(names.end(), aliases.begin(), aliases.end());
	return nearestWord(tag, names);
}

std::vector<std::string> modulesWithoutInstrument(const std::string& folder) {
	std::string text;
	std::vector<ListedModule> modules;
	std::vector<std::string> missing;
	// An unreadable manifest gives the same empty result as a folder with nothing missing.
	if (!listedModules(folder, text, modules))
		return missing;
	for (const ListedModule& m : modules) {
		if (!rack::system::isFile(folder + "/" + m.slug + ".csd"))
			missing.push_back(m.slug);
	}
	return missing;
}

Findings checkPluginFolder(const std::string& folder) {
	Findings findings;
	findings.file = withShownNames(manifestOf(folder));
	std::string text;
	std::vector<ListedModule> modules;
	// Stopping here keeps an unreadable manifest from making each .csd look unlisted.
	if (!listedModules(folder, text, modules))
		return findings;
	for (const ListedModule& m : modules) {
		if (rack::system::isFile(folder + "/" + m.slug + ".csd"))
			continue;
		Finding f;
		f.severity = Severity::error;
		f.code = "missing-instrument";
		f.message = "the manifest lists module " + m.slug + ", but " + m.slug +
			".csd is not in the folder: Rack adds the module, and it is silent";
		placeQuoted(text, m.slug, m.at, f);
		findings.list.push_back(f);
	}
	for (const ListedModule& m : modules)
		checkTags(m, text, findings);
	std::vector<std::string> entries = rack::system::getEntries(folder);
	std::sort(entries.begin(), entries.end());
	for (const std::string& path : entries) {
		const std::string name = rack::string::filename(path);
		if (rack::string::filenameExtension(name) != "csd" || !rack::system::isFile(path))
			continue;
		const std::string stem = rack::string::filenameBase(name);
		const bool listed = std::any_of(
			modules.begin(), modules.end(), [&](const ListedModule& m) { return m.slug == stem; });
		if (listed)
			continue;
		Finding f;
		f.severity = Severity::warning;
		f.code = "unlisted-instrument";
		// This finding belongs to the .csd and not the manifest, so it names its own file and has
		// no line; sort() puts it after the manifest's findings.
		f.file = withShownNames(path);
		f.message = "the manifest lists no module " + stem +
			", so Rack does not load this instrument; add {\"slug\": \"" + stem + "\", \"name\": ...} to " +
			"\"modules\" in plugin.json, or move the file out of the folder";
		findings.list.push_back(f);
	}
	findings.sort();
	return findings;
}

} // namespace quorbel
