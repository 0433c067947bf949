/*
 * Directs an output either to a hidden temporary that is renamed over its destination once
 * complete, or straight to a device or pipe. open() decides which and records it in direct_; data
 * then goes through stream(), fd() or the name in writePath(). The order is open(), writing,
 * commit(); commit() closes first, though close() may also be called before it. done_ marks an
 * output already committed or discarded, so the destructor can end with discard() whatever
 * happened earlier.
 */
#include "output_file.hpp"

#include "termination.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

namespace fs = std::filesystem;

namespace quorbel {

namespace {

// The mode a new file gets from open(2): 0666 less the umask.
mode_t newFileMode() {
	// The umask can only be read by setting it, so it is put back at once. With a umask of 022 the
	// result is 0644.
	const mode_t mask = umask(0);
	umask(mask);
	return 0666 & ~mask;
}

const char* const kTemporaryMark = ".quorbel-";

// The process id in a temporary's name ".NAME.quorbel-PID-XXXXXX...", or 0.
long temporaryOwner(const std::string& name) {
	if (name.empty() || name[0] != '.')
		return 0;
	// The last mark counts, since NAME may itself contain one. ".out.wav.quorbel-1234-Ab3dE9.wav"
	// gives 1234.
	const std::string::size_type mark = name.rfind(kTemporaryMark);
	if (mark == std::string::npos)
		return 0;
	const std::string::size_type digits = mark + std::strlen(kTemporaryMark);
	const std::string::size_type dash = name.find('-', digits);
	// At most nine digits, so that the number fits a 32-bit long; after the dash there must be
	// room for the six random characters.
	if (dash == std::string::npos || dash == digits || dash - digits > 9 || name.size() < dash + 7)
		return 0;
	for (std::string::size_type i = digits; i < dash; i++)
		if (name[i] < '0' || name[i] > '9')
			return 0;
	return std::atol(name.c_str() + digits);
}

// Files of /proc and /sys look regular, but are the kernel's views of
// processes and devices: never a place for output.
bool isKernelView(const fs::path& folder) {
	struct statfs fsInfo;
	// A folder that cannot be examined counts as an ordinary one; making the temporary there then
	// reports the trouble.
	if (::statfs(folder.c_str(), &fsInfo) != 0)
		return false;
	const long type = (long)fsInfo.f_type;
	return type == 0x9fa0 /* proc */ || type == 0x62656572 /* sysfs */;
}

} // namespace

void OutputFile::removeStaleTemporaries(const std::string& folder) {
	DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
	if (!dir)
		return;
	std::vector<std::string> stale;
	while (struct dirent* entry = ::readdir(dir)) {
		const long owner = temporaryOwner(entry->d_name);
		// Signal 0 sends nothing and only asks whether the process exists. Only ESRCH means it is
		// gone: EPERM means it runs under another user, and its temporary must stay. Our own id is
		// skipped because other outputs of this run may be in the same folder.
		if (owner > 0 && owner != (long)::getpid() && ::kill((pid_t)owner, 0) != 0 && errno == ESRCH)
			stale.push_back(entry->d_name);
	}
	::closedir(dir);
	// Deletion waits until the listing is closed, so the folder does not change while it is read.
	// lstat keeps a link or folder that merely has such a name from being touched.
	for (const std::string& name : stale) {
		const fs::path file = fs::path(folder.empty() ? "." : folder) / name;
		struct stat st;
		if (::lstat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode))
			::unlink(file.c_str());
	}
}

std::string OutputFile::placeOf(const std::string& path) {
	std::error_code ec;
	const fs::path absolute = fs::absolute(path, ec);
	if (ec)
		return path;
	const fs::file_status status = fs::status(absolute, ec);
	if (fs::exists(status) && !fs::is_regular_file(status))
		return "";
	// The part of the path that exists is resolved and the rest is appended, so a file not made
	// yet has a place too.
	return fs::weakly_canonical(absolute, ec).string();
}

OutputFile::~OutputFile() {
	// A successful commit sets done_, as does a failed one through discard(), so the discard below
	// then does nothing.
	if (keep_) {
		std::string ignored;
		commit(ignored);
	}
	discard();
}

void OutputFile::forget() {
	forgetTemporary(slot_);
	slot_ = -1;
}

bool OutputFile::open(const std::string& path, std::string& error) {
	path_ = path;
	std::error_code ec;
	const fs::file_status status = fs::status(path, ec);
	if (ec && ec.value() == ELOOP) {
		error = "cannot write " + path + ": too many levels of symbolic links (a link that leads back to itself)";
		return false;
	}
	if (fs::is_directory(status)) {
		error = "cannot write " + path + ": it is a folder";
		return false;
	}
	// Renaming over a device or pipe would replace it with a plain file, so these are opened in
	// place and have no temporary, target_ or slot.
	if (fs::exists(status) && !fs::is_regular_file(status)) {
		direct_ = true;
		writePath_ = path;
		fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
		if (fd_ < 0) {
			error = "cannot write " + path + ": " + std::strerror(errno);
			return false;
		}
		return true;
	}
	// A link to a file is written through: the file it names is replaced,
	// the link stays.
	target_ = placeOf(path);
	if (isKernelView(fs::path(target_).parent_path())) {
		error = "cannot write " + path + ": it is one of the kernel's files (/proc, /sys), not a place for output";
		return false;
	}
	return openTemporary(error);
}

// ".NAME.quorbel-PID-XXXXXX.EXT" beside the place: hidden, its extension
// kept for writers that go by it, and its owner known to the next run.
bool OutputFile::openTemporary(std::string& error) {
	const fs::path target(target_);
	// Done here because the folder is now known to be one this run writes in.
	removeStaleTemporaries(target.parent_path().string());
	const std::string name = target.filename().string();
	const std::string suffix = target.extension().string();
	std::string temp = (target.parent_path() /
		("." + name + kTemporaryMark + std::to_string((long)::getpid()) + "-XXXXXX" + suffix))
						   .string();
	// mkostemps writes the random characters over XXXXXX in place, so it needs a writable,
	// NUL-terminated copy. The suffix length tells it where they end: 4 for ".wav".
	std::vector<char> buffer(temp.begin(), temp.end());
	buffer.push_back('\0');
	fd_ = mkostemps(buffer.data(), (int)suffix.size(), O_CLOEXEC);
	if (fd_ < 0) {
		error = "cannot write " + path_ + ": " + std::strerror(errno);
		return false;
	}
	writePath_ = buffer.data();
	slot_ = rememberTemporary(writePath_, target_, path_, keep_);
	// A replaced file keeps its permissions; a new one gets what open(2)
	// would have given it.
	struct stat st;
	// mkostemps makes the file with mode 0600, which the rename would carry over to the
	// destination. An existing target of mode 0640 gives 0640 here.
	fchmod(fd_, ::stat(target_.c_str(), &st) == 0 ? (st.st_mode & 07777) : newFileMode());
	return true;
}

void OutputFile::keepHoweverItEnds() {
	// Has no effect before open(), so it must be called after it.
	if (!isOpen() || keep_)
		return;
	keep_ = true;
	if (!direct_) {
		// The entry made in openTemporary() carries the flag as it was then, so it is replaced by
		// one with the flag set.
		forget();
		slot_ = rememberTemporary(writePath_, target_, path_, true);
	}
}

std::FILE* OutputFile::stream() {
	if (!stream_ && fd_ >= 0) {
		stream_ = fdopen(fd_, "wb");
		if (stream_) {
			// The stream closes the descriptor from now on; keeping the number would make
			// closeAll() close it twice. fd() therefore returns -1 after this.
			fd_ = -1;
			// Rows are small; the disk sees them in large blocks.
			std::setvbuf(stream_, nullptr, _IOFBF, 1 << 20);
		}
	}
	return stream_;
}

bool OutputFile::closeAll(std::string& why) {
	bool ok = true;
	if (stream_) {
		if (std::fflush(stream_) != 0 || std::ferror(stream_)) {
			// ferror can report an earlier write that failed while errno says nothing now; EIO
			// then stands in, so the message never reads "Success".
			why = std::strerror(errno ? errno : EIO);
			ok = false;
		}
		// Closed even after a failed flush, so nothing leaks; the first reason is the one kept.
		if (std::fclose(stream_) != 0 && ok) {
			why = std::strerror(errno);
			ok = false;
		}
		stream_ = nullptr;
	}
	if (fd_ >= 0) {
		if (::close(fd_) != 0 && ok) {
			why = std::strerror(errno);
			ok = false;
		}
		fd_ = -1;
	}
	return ok;
}

bool OutputFile::close(std::string& error) {
	std::string why;
	// Cleared so that closeAll() does not report an errno left by some unrelated call.
	errno = 0;
	if (!closeAll(why)) {
		error = "cannot write " + path_ + ": " + why;
		discard();
		return false;
	}
	return true;
}

bool OutputFile::commit(std::string& error) {
	if (done_)
		return true;
	// Closing comes before the rename, so a write error found only at the flush leaves the old
	// destination file untouched.
	if (!close(error))
		return false;
	if (!direct_ && std::rename(writePath_.c_str(), target_.c_str()) != 0) {
		error = "cannot write " + path_ + ": " + std::strerror(errno);
		discard();
		return false;
	}
	forget();
	done_ = true;
	return true;
}

void OutputFile::discard() {
	if (done_)
		return;
	std::string why;
	closeAll(why);
	// The name is unlinked before it leaves the process's list, so a signal between the two steps
	// still finds it there.
	if (!direct_ && !writePath_.empty())
		::unlink(writePath_.c_str());
	forget();
	done_ = true;
}

} // namespace quorbel
