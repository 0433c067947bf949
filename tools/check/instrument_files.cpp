/*
 * Finds the files an instrument reads, in two ways. filesNamedIn scans the text line by line and
 * gives each name its place, but sees only names written out as strings; filesCsoundOpens compiles
 * the instrument, plays two control periods and records what Csound opens for reading, which
 * includes names made by then but gives no place. ScratchFolder keeps that run's output away from
 * the caller by changing two things the whole process shares, the current folder and SFDIR.
 */
#include "instrument_files.hpp"

#include "common/csound_setup.hpp"

#include <QuorbelCsoundSetup.hpp>

#include <csound/csound.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <set>

namespace fs = std::filesystem;

namespace quorbel {

namespace {

// Lines as Csound counts them: LF, CR LF or a lone CR ends one.
std::vector<std::string> csoundLines(const std::string& text) {
	// A CR LF pair ends one line, not two, or the numbers of later lines would drift. The last
	// line is added even when empty, so a text ending in a line feed gives one empty line more.
	std::vector<std::string> lines;
	std::string line;
	for (size_t i = 0; i < text.size(); i++) {
		if (text[i] != '\n' && text[i] != '\r') {
			line += text[i];
			continue;
		}
		if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
			i++;
		lines.push_back(line);
		line.clear();
	}
	lines.push_back(line);
	return lines;
}

bool isReader(const std::string& word) {
	static const std::set<std::string> readers = {"soundin", "diskin", "diskin2", "mp3in", "mp3len", "filelen",
		"filesr", "filenchnls", "filepeak", "filebit", "ftload", "ftloadk", "readk", "readk2", "readk3", "readk4",
		"readks", "readf", "readfi", "fin", "fini", "fink", "sfload", "fluidLoad", "pvsfread", "pvoc", "pvread",
		"pvbufread", "pvinterp", "pvcross", "lpread", "ATSread", "ATSinfo", "ftgen", "ftgenonce", "ftgentmp"};
	return readers.count(word.substr(0, word.find_first_of(".:"))) > 0;
}

// The first quoted string at or after `from`, with the place of its quote.
bool quotedAfter(const std::string& line, size_t from, std::string& text, size_t& quote) {
	quote = line.find('"', from);
	if (quote == std::string::npos)
		return false;
	const size_t close = line.find('"', quote + 1);
	if (close == std::string::npos)
		return false;
	text = line.substr(quote + 1, close - quote - 1);
	return true;
}

// Where a line's comment starts, past strings.
size_t commentAt(const std::string& line) {
	// A semicolon inside a string starts no comment: in "a;b" ; c the result is 6, the second
	// semicolon. Without a comment the line's length comes back, so cutting there keeps the whole
	// line.
	bool quoted = false;
	for (size_t i = 0; i < line.size(); i++) {
		if (line[i] == '"')
			quoted = !quoted;
		else if (!quoted && (line[i] == ';' || line.compare(i, 2, "//") == 0))
			return i;
	}
	return line.size();
}

// "#include "file"": Csound takes any character as the delimiter.
bool includeOn(const std::string& line, std::string& name, size_t& quote) {
	const size_t at = line.find("#include");
	if (at == std::string::npos || line.find_first_not_of(" \t") != at)
		return false;
	quote = line.find_first_not_of(" \t", at + 8);
	if (quote == std::string::npos)
		return false;
	const size_t close = line.find(line[quote], quote + 1);
	if (close == std::string::npos)
		return false;
	name = line.substr(quote + 1, close - quote - 1);
	return true;
}

void add(std::vector<NamedFile>& files, const std::string& name, const std::string& reader, int line, size_t quote) {
	// A name with a format in it is made as the orchestra runs.
	if (name.empty() || name.find('%') != std::string::npos)
		return;
	NamedFile f;
	f.name = name;
	f.reader = reader;
	f.line = line;
	f.column = (int)quote + 1;
	files.push_back(f);
}

void scanLine(const std::string& raw, int number, bool inScore, bool& blockComment, std::vector<NamedFile>& files) {
	std::string name;
	size_t quote;
	if (includeOn(raw, name, quote)) {
		add(files, name, "#include", number, quote);
		return;
	}
	std::string line = raw;
	if (blockComment) {
		const size_t end = line.find("*/");
		if (end == std::string::npos)
			return;
		blockComment = false;
		// Spaces replace the comment's tail one for one, so the columns of what follows stay those
		// of the raw line.
		line = std::string(end + 2, ' ') + line.substr(end + 2);
	}
	line = line.substr(0, commentAt(line));
	const size_t open = line.find("/*");
	if (open != std::string::npos) {
		blockComment = line.find("*/", open) == std::string::npos;
		line = line.substr(0, open);
	}
	if (inScore) {
		const size_t first = line.find_first_not_of(" \t");
		if (first != std::string::npos && line[first] == 'f' && quotedAfter(line, first, name, quote))
			add(files, name, "f", number, quote);
		return;
	}
	for (size_t i = 0; i < line.size(); i++) {
		if (line[i] == '"') {
			const size_t close = line.find('"', i + 1);
			if (close == std::string::npos)
				return;
			i = close;
			continue;
		}
		if (!std::isalpha((unsigned char)line[i]) && line[i] != '_')
			continue;
		size_t j = i;
		while (j < line.size() && (std::isalnum((unsigned char)line[j]) || line[j] == '_' || line[j] == '.' || line[j] == ':'))
			j++;
		const std::string word = line.substr(i, j - i);
		// The file is the first string after the reader: giA ftgen 1, 0, 0, 1, "a.wav" gives a.wav
		// at column 23, while giA is passed over as no reader.
		if (isReader(word) && quotedAfter(line, j, name, quote))
			add(files, name, word, number, quote);
		i = j - 1;
	}
}

// Csound's callback below captures nothing, so it reaches its list through this pointer; calls of
// filesCsoundOpens must therefore not overlap.
std::vector<std::string>* openedList = nullptr;

void silent(CSOUND*, int, const char*, va_list) {}

} // namespace

std::vector<NamedFile> filesNamedIn(const std::string& text) {
	std::vector<NamedFile> files;
	const std::vector<std::string> lines = csoundLines(text);
	bool csound = false, score = false, blockComment = false;
	for (size_t i = 0; i < lines.size(); i++) {
		const std::string& l = lines[i];
		if (l.find("<CsInstruments") != std::string::npos || l.find("<CsScore") != std::string::npos) {
			csound = true;
			score = l.find("<CsScore") != std::string::npos;
			// A block comment left open in one section must not swallow the next.
			blockComment = false;
			continue;
		}
		if (l.find("</CsInstruments>") != std::string::npos || l.find("</CsScore>") != std::string::npos) {
			csound = false;
			continue;
		}
		std::string name;
		size_t quote;
		if (csound)
			scanLine(l, (int)i + 1, score, blockComment, files);
		// An #include outside the sections is packed too: whoever wrote it
		// means the file to travel with the instrument.
		else if (includeOn(l, name, quote))
			add(files, name, "#include", (int)i + 1, quote);
	}
	return files;
}

std::vector<std::string> filesCsoundOpens(const std::string& path) {
	std::vector<std::string> opened;
	std::error_code ec;
	// Made absolute before ScratchFolder changes the current folder, from where a relative path
	// would no longer lead to the instrument.
	const std::string instrumentPath = fs::absolute(path, ec).string();
	ScratchFolder scratch;
	// Perhaps the process's first engine: Csound must not take its signals.
	initialiseCsound();
	CSOUND* cs = csoundCreate(nullptr);
	if (!cs)
		return opened;
	csoundSetMessageCallback(cs, silent);
	openedList = &opened;
	csoundSetFileOpenCallback(cs, [](CSOUND*, const char* name, int, int write, int) {
		if (openedList && name && !write)
			openedList->push_back(name);
	});
	if (QuorbelCsoundSetup::compile(cs, instrumentPath, 0.f) == 0) {
		for (int i = 0; i < 2; i++)
			csoundPerformKsmps(cs);
	}
	csoundDestroy(cs);
	openedList = nullptr;
	// Both sides are resolved before comparing, so the instrument is left out even when Csound
	// opened it by another spelling or through a link. Other files opened twice stay listed twice.
	const fs::path own = fs::weakly_canonical(instrumentPath, ec);
	opened.erase(std::remove_if(opened.begin(), opened.end(),
					 [&](const std::string& n) { return fs::weakly_canonical(n, ec) == own; }),
		opened.end());
	return opened;
}

ScratchFolder::ScratchFolder() {
	std::string pattern = (fs::temp_directory_path() / "quorbel-check-XXXXXX").string();
	// mkdtemp writes the folder's name over the six X. If it fails, folder stays empty, nothing is
	// redirected and the destructor has nothing to undo.
	if (!mkdtemp(&pattern[0]))
		return;
	folder = pattern;
	const char* own = std::getenv("SFDIR");
	hadSfdir = own != nullptr;
	if (own)
		savedSfdir = own;
	setenv("SFDIR", folder.c_str(), 1);
	// An open descriptor leads back even if the old folder is renamed meanwhile. Without one the
	// current folder is not changed, for there would be no way back; -1 marks that.
	savedCwd = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
	if (savedCwd >= 0 && chdir(folder.c_str()) != 0) {
		::close(savedCwd);
		savedCwd = -1;
	}
}

ScratchFolder::~ScratchFolder() {
	if (folder.empty())
		return;
	// Going back comes first, so that the process does not stand in the folder removed below.
	// Nested ScratchFolders must end in reverse order, as each restores what it found.
	if (savedCwd >= 0) {
		if (fchdir(savedCwd) != 0) {
		}
		::close(savedCwd);
	}
	if (hadSfdir)
		setenv("SFDIR", savedSfdir.c_str(), 1);
	else
		unsetenv("SFDIR");
	std::error_code ec;
	fs::remove_all(folder, ec);
}

} // namespace quorbel
