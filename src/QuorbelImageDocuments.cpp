/*
 * Parses SVG files and lets callers that show the same unchanged file share one document. The map
 * holds weak references, so a document is freed with its last user. A changed stamp makes the next
 * call parse afresh.
 */
#include "QuorbelImageDocuments.hpp"

#include <map>

#include <sys/stat.h>

namespace {

// What tells one state of a file from another.
struct FileStamp {
	off_t size;
	time_t modified;
	ino_t inode;

	bool operator==(const FileStamp& o) const {
		return size == o.size && modified == o.modified && inode == o.inode;
	}
};

struct SharedDocument {
	FileStamp stamp;
	std::weak_ptr<NSVGimage> document;
};

// Panels are made on the interface thread only.
std::map<std::string, SharedDocument>& documents() {
	static std::map<std::string, SharedDocument> shared;
	return shared;
}

} // namespace

std::shared_ptr<NSVGimage> QuorbelImageDocuments::share(const std::string& path) {
	struct stat info;
	if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
		return std::shared_ptr<NSVGimage>();
	const FileStamp stamp = {info.st_size, info.st_mtime, info.st_ino};
	SharedDocument& entry = documents()[path];
	std::shared_ptr<NSVGimage> document = entry.document.lock();
	if (document && entry.stamp == stamp)
		return document;
	NSVGimage* parsed = nsvgParseFromFile(path.c_str(), "px", 96);
	if (!parsed) {
		// Drops the entry the lookup above may have just made; `entry` dangles from here on.
		documents().erase(path);
		return std::shared_ptr<NSVGimage>();
	}
	document.reset(parsed, nsvgDelete);
	// Images still holding an older document keep it; later calls get this one.
	entry.stamp = stamp;
	entry.document = document;
	return document;
}
