/*
 * Reduces each path to what the system knows of it, then compares those identities to find an
 * output that would overwrite an input or share a file with another output. The files a command
 * reads are gathered first, through add and addFolder; checkOutputs knows only what was gathered
 * before it runs. Nothing is opened or created here, only looked up.
 */
#include "read_files.hpp"

#include <sys/stat.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace quorbel {

namespace {

// Folders this deep or files this many are not a plug-in's res/.
const int kDeepest = 4;
const size_t kMostFiles = 10000;

// stat follows links, so a link to /dev/null counts as a stream; a path that does not exist yet
// does not.
bool isStream(const std::string& path) {
	struct stat st;
	return ::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode);
}

// The character after the prefix must be a slash, or /a/resource would count as lying in /a/res.
bool within(const std::string& place, const std::string& folder) {
	return place.size() > folder.size() && place.compare(0, folder.size(), folder) == 0 &&
		(folder.back() == '/' || place[folder.size()] == '/');
}

} // namespace

FileIdentity identityOf(const std::string& path) {
	FileIdentity id;
	std::error_code ec;
	const fs::path absolute = fs::absolute(path, ec);
	// An output not created yet gets a comparable place too: its existing leading folders are
	// resolved and the rest is appended.
	id.place = ec ? path : fs::weakly_canonical(absolute, ec).string();
	if (ec)
		id.place = absolute.lexically_normal().string();
	struct stat st;
	if (::stat(path.c_str(), &st) == 0) {
		id.exists = true;
		id.device = st.st_dev;
		id.inode = st.st_ino;
	}
	return id;
}

void ReadFiles::add(const std::string& path, const std::string& what) {
	if (path.empty())
		return;
	Entry e;
	e.path = path;
	e.what = what;
	e.identity = identityOf(path);
	// A file reached by two names is kept once, under the first description.
	for (const Entry& f : files)
		if (f.identity == e.identity)
			return;
	files.push_back(e);
}

void ReadFiles::addFolder(const std::string& folder, const std::string& what) {
	std::error_code ec;
	size_t count = 0;
	fs::recursive_directory_iterator it(folder, fs::directory_options::follow_directory_symlink, ec), end;
	for (; !ec && it != end && count < kMostFiles; it.increment(ec)) {
		// Direct children have depth 0, so a/b/c/d.txt (depth 3) is still added and anything at
		// depth 4 is not.
		if (it.depth() >= kDeepest) {
			it.disable_recursion_pending();
			continue;
		}
		if (it->is_regular_file(ec)) {
			add(it->path().string(), what);
			count++;
		}
	}
}

const ReadFiles::Entry* ReadFiles::replacedBy(const std::string& output) const {
	if (output.empty() || isStream(output))
		return nullptr;
	const FileIdentity id = identityOf(output);
	for (const Entry& f : files)
		if (f.identity == id)
			return &f;
	return nullptr;
}

const ReadFiles::Entry* ReadFiles::inside(const std::string& folder) const {
	const FileIdentity id = identityOf(folder);
	for (const Entry& f : files)
		if (within(f.identity.place, id.place))
			return &f;
	return nullptr;
}

bool checkOutputs(const std::vector<NamedOutput>& outputs, const ReadFiles& reads, std::string& error) {
	for (size_t i = 0; i < outputs.size(); i++) {
		const NamedOutput& o = outputs[i];
		if (o.path.empty() || isStream(o.path))
			continue;
		const FileIdentity id = identityOf(o.path);
		// Existing files compare by inode, so two hard links to one file clash here as well.
		for (size_t j = i + 1; j < outputs.size(); j++) {
			if (!outputs[j].path.empty() && identityOf(outputs[j].path) == id) {
				error = o.option + " and " + outputs[j].option + " both name " + o.path +
					"; give each output a file of its own";
				return false;
			}
		}
		if (const ReadFiles::Entry* r = reads.replacedBy(o.path)) {
			// The file itself, links followed, unless the output names it so.
			std::error_code ec;
			const std::string named = fs::absolute(o.path, ec).lexically_normal().string();
			const std::string real = r->identity.place;
			error = o.option + " " + o.path + " is " + r->what + (named == real ? "" : " " + real) +
				", which this command reads: writing there would destroy it; write elsewhere";
			return false;
		}
	}
	return true;
}

} // namespace quorbel
