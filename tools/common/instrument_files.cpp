/*
 * Finds the files an instrument pulls in through its include directives and hands them, with the
 * files of its plug-in folder, to a ReadFiles list. The text is cut into lines, stripped of
 * comments and searched for directives; each name is then looked up on disk, checked to be a
 * regular file, recorded, and its own text scanned the same way. Run findIncludes first:
 * addInstrumentReads takes the list it filled and searches nothing itself.
 */
#include "instrument_files.hpp"

#include "shown_names.hpp"

#include <QuorbelRackModule.hpp>

#include <system.hpp>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <set>

namespace fs = std::filesystem;

namespace quorbel {

namespace {

// Csound's own limit on nested includes is lower; this only stops a loop.
const int kDeepestInclude = 32;

// The lines of a text, ended as Csound ends them: by LF, CR LF or a lone CR.
std::vector<std::string> csoundLines(const std::string& text) {
	std::vector<std::string> lines;
	std::string line;
	for (size_t i = 0; i < text.size(); i++) {
		const char c = text[i];
		if (c == '\n' || c == '\r') {
			lines.push_back(line);
			line.clear();
			// The LF of a CR LF pair is skipped, so "a\r\nb" gives two lines, not three, and the
			// line numbers in error messages stay right.
			if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
				i++;
			continue;
		}
		line += c;
	}
	// Text after the last line end still counts as a line, but "a\n" gives one line, with no empty
	// one after it.
	if (!line.empty())
		lines.push_back(line);
	return lines;
}

struct Directive {
	std::string name;
	int line = 0;
};

// The line without its comments; `inBlock` carries a /* */ comment across
// lines.
std::string withoutComments(const std::string& line, bool& inBlock) {
	std::string kept;
	// Quote state starts afresh on each line, while inBlock belongs to the caller and lasts.
	bool inString = false;
	for (size_t i = 0; i < line.size(); i++) {
		if (inBlock) {
			if (line.compare(i, 2, "*/") == 0) {
				inBlock = false;
				i++;
			}
			continue;
		}
		const char c = line[i];
		if (c == '"' && (i == 0 || line[i - 1] != '\\'))
			inString = !inString;
		if (!inString && (c == ';' || line.compare(i, 2, "//") == 0))
			break;
		if (!inString && line.compare(i, 2, "/*") == 0) {
			inBlock = true;
			i++;
			continue;
		}
		kept += c;
	}
	return kept;
}

// "#include "name"" and "#includestr "name"": Csound takes any character as
// the name's delimiter. A name built from macros is Csound's to read.
std::vector<Directive> includeDirectives(const std::string& text, bool fromCsoundPart) {
	std::vector<Directive> found;
	const std::vector<std::string> lines = csoundLines(text);
	bool started = !fromCsoundPart, inBlock = false;
	for (size_t n = 0; n < lines.size(); n++) {
		if (!started) {
			// The line holding the tag is itself not searched, and comments before it leave
			// inBlock untouched.
			started = lines[n].find("<CsoundSynthesizer>") != std::string::npos;
			continue;
		}
		const std::string line = withoutComments(lines[n], inBlock);
		for (size_t at = line.find("#include"); at != std::string::npos; at = line.find("#include", at + 8)) {
			size_t i = at + 8;
			if (line.compare(i, 3, "str") == 0)
				i += 3;
			while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
				i++;
			if (i >= line.size())
				continue;
			const size_t close = line.find(line[i], i + 1);
			if (close == std::string::npos)
				continue;
			Directive d;
			// For #include "a.inc" at the line's start, i is 9 and close is 15, so five characters
			// from 10 on are taken: a.inc.
			d.name = line.substr(i + 1, close - i - 1);
			// Counted from 1 over the whole text, including the lines skipped before the Csound
			// part.
			d.line = (int)n + 1;
			if (!d.name.empty() && d.name.find('$') == std::string::npos)
				found.push_back(d);
		}
	}
	return found;
}

// Where the preprocessor looks for a name, in its order.
std::vector<fs::path> candidates(const std::string& name, const std::string& from, const std::string& instrument) {
	if (!name.empty() && name[0] == '/')
		return {fs::path(name)};
	std::vector<fs::path> places = {fs::path(from).parent_path() / name, fs::path(instrument).parent_path() / name,
		fs::path(name)};
	if (const char* incdir = std::getenv("INCDIR")) {
		std::string dirs = incdir;
		// Splits at either separator and drops empty pieces: "/a:;/b" adds /a and /b. A trailing
		// separator leaves start equal to the size, which substr accepts.
		for (size_t start = 0; start <= dirs.size();) {
			const size_t end = dirs.find_first_of(";:", start);
			const std::string dir = dirs.substr(start, end == std::string::npos ? std::string::npos : end - start);
			if (!dir.empty())
				places.push_back(fs::path(dir) / name);
			if (end == std::string::npos)
				break;
			start = end + 1;
		}
	}
	return places;
}

// Why Csound must not be given this file, or empty for a regular file.
std::string notAFile(const struct stat& st) {
	if (S_ISREG(st.st_mode))
		return "";
	if (S_ISFIFO(st.st_mode))
		return "a FIFO, not a file: Csound would wait for a writer for ever";
	if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode))
		return "a device, not a file: Csound would read it for ever";
	if (S_ISDIR(st.st_mode))
		return "a folder, not a file";
	return "not a regular file";
}

// Walks the include tree depth first, adding to the caller's list and error text. It keeps
// references to all three constructor arguments, so they must outlive it.
class IncludeScan {
public:
	IncludeScan(const std::string& instrument, std::vector<IncludedFile>& found, std::string& error)
		: instrument(instrument), found(found), error(error) {}

	bool scan(const std::string& file, const std::string& text, bool csoundPart, int depth) {
		for (const Directive& d : includeDirectives(text, csoundPart)) {
			struct stat st;
			fs::path place;
			for (const fs::path& p : candidates(d.name, file, instrument)) {
				// The first place that exists wins, whatever its kind, and the loop stops there so
				// that st still describes it for notAFile.
				if (::stat(p.c_str(), &st) == 0) {
					place = p;
					break;
				}
			}
			if (place.empty())
				continue;
			const std::string why = notAFile(st);
			if (!why.empty()) {
				error = withShownNames(file) + ":" + std::to_string(d.line) + ": #include \"" + d.name + "\" names " +
					why + "; include a file instead";
				return false;
			}
			IncludedFile f;
			f.name = d.name;
			f.path = place.string();
			f.from = file;
			f.line = d.line;
			// Recorded before the repeat check: a file included from two lines is listed twice,
			// with each line, though its text is scanned once.
			found.push_back(f);
			const FileIdentity id = identityOf(f.path);
			std::string included;
			// The order matters: at the depth limit nothing enters seen, so a file first met there
			// can still be scanned when a shallower include names it.
			if (depth >= kDeepestInclude || !seen.insert(id.place).second ||
				!rack::system::readRegularFile(f.path, included))
				continue;
			if (!scan(f.path, included, false, depth + 1))
				return false;
		}
		return true;
	}

private:
	const std::string& instrument;
	std::vector<IncludedFile>& found;
	std::string& error;
	std::set<std::string> seen;
};

// The staged instrument's source file, as its staging recorded it, or empty.
std::string stagedSource(const std::string& pluginFolder) {
	std::string source;
	// The record lies beside the plug-in folder, not in it: for x/slug it is x/source.
	if (!rack::system::readRegularFile((fs::path(pluginFolder).parent_path() / "source").string(), source))
		return "";
	while (!source.empty() && (source.back() == '\n' || source.back() == '\r'))
		source.pop_back();
	return source;
}

} // namespace

bool findIncludes(const std::string& instrument, std::vector<IncludedFile>& found, std::string& error) {
	found.clear();
	std::string text;
	// An unreadable instrument gives true with an empty list and no error text, so true does not
	// prove that the file was read.
	if (!rack::system::readRegularFile(instrument, text))
		return true;
	return IncludeScan(instrument, found, error).scan(instrument, text, true, 0);
}

void addInstrumentReads(ReadFiles& reads, const std::string& folder, const std::string& instrument,
	const std::vector<IncludedFile>& includes, const QuorbelRackModule* module) {
	reads.add(instrument, "the instrument");
	reads.add(stagedSource(folder), "the instrument");
	for (const IncludedFile& f : includes)
		reads.add(f.path, "a file the instrument #includes");
	reads.add(folder + "/plugin.json", "the plug-in's manifest");
	reads.add(folder + "/plugin.so", "the plug-in's library");
	reads.addFolder(folder + "/res", "a file of the plug-in's res/ folder");
	if (!module)
		return;
	for (const QuorbelControl& c : module->controls) {
		if (c.file.empty())
			continue;
		// A relative image path is taken from the plug-in folder, not from the current one.
		reads.add(c.file[0] == '/' ? c.file : folder + "/" + c.file, "an image of the panel");
	}
}

} // namespace quorbel
