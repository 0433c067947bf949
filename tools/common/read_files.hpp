#pragma once
// The files a command reads, so that no output of it ever replaces one: an
// output is compared with each as the same file (device and inode, links
// followed), and by its place when it does not exist yet.
#include <sys/types.h>

#include <string>
#include <vector>

namespace quorbel {

// A file as the system knows it.
struct FileIdentity {
	bool exists = false;
	dev_t device = 0;
	ino_t inode = 0;
	// Absolute, links followed as far as they exist.
	std::string place;
	bool operator==(const FileIdentity& o) const {
		return exists && o.exists ? device == o.device && inode == o.inode : place == o.place;
	}
};
FileIdentity identityOf(const std::string& path);

class ReadFiles {
public:
	// `what` says what the file is to the command: "the instrument",
	// "--patch", "a file the instrument #includes".
	void add(const std::string& path, const std::string& what);
	// Every regular file under `folder`, a few levels deep.
	void addFolder(const std::string& folder, const std::string& what);

	struct Entry {
		std::string path, what;
		FileIdentity identity;
	};
	// The read file that writing `output` would replace, or null.
	const Entry* replacedBy(const std::string& output) const;
	// The first read file that lies in `folder` or below, or null.
	const Entry* inside(const std::string& folder) const;
	const std::vector<Entry>& entries() const { return files; }

private:
	std::vector<Entry> files;
};

// An output of a command: its option and its path (empty: not asked for).
struct NamedOutput {
	std::string option, path;
};

// Refuses an output that is a file the command reads, or two outputs on one
// file, naming both. Devices and pipes (/dev/null, /dev/stdout) may take
// several outputs.
bool checkOutputs(const std::vector<NamedOutput>& outputs, const ReadFiles& reads, std::string& error);

} // namespace quorbel
