#include "output_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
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
	const mode_t mask = umask(0);
	umask(mask);
	return 0666 & ~mask;
}

} // namespace

std::string OutputFile::placeOf(const std::string& path) {
	std::error_code ec;
	const fs::path absolute = fs::absolute(path, ec);
	if (ec)
		return path;
	const fs::file_status status = fs::status(absolute, ec);
	if (fs::exists(status) && !fs::is_regular_file(status))
		return "";
	return fs::weakly_canonical(absolute, ec).string();
}

OutputFile::~OutputFile() {
	discard();
}

bool OutputFile::open(const std::string& path, std::string& error, Mode mode) {
	path_ = path;
	std::error_code ec;
	const fs::file_status status = fs::status(path, ec);
	if (fs::is_directory(status)) {
		error = "cannot write " + path + ": it is a folder";
		return false;
	}
	if (mode == IN_PLACE || (fs::exists(status) && !fs::is_regular_file(status))) {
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
	const fs::path target(target_);
	const std::string name = target.filename().string();
	const std::string suffix = target.extension().string();
	std::string temp = (target.parent_path() / ("." + name + "-XXXXXX" + suffix)).string();
	std::vector<char> buffer(temp.begin(), temp.end());
	buffer.push_back('\0');
	fd_ = mkostemps(buffer.data(), (int)suffix.size(), O_CLOEXEC);
	if (fd_ < 0) {
		error = "cannot write " + path + ": " + std::strerror(errno);
		return false;
	}
	writePath_ = buffer.data();
	// A replaced file keeps its permissions; a new one gets what open(2)
	// would have given it.
	struct stat st;
	fchmod(fd_, ::stat(target_.c_str(), &st) == 0 ? (st.st_mode & 07777) : newFileMode());
	return true;
}

std::FILE* OutputFile::stream() {
	if (!stream_ && fd_ >= 0) {
		stream_ = fdopen(fd_, "wb");
		if (stream_) {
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
			why = std::strerror(errno ? errno : EIO);
			ok = false;
		}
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
	if (!close(error))
		return false;
	if (!direct_ && std::rename(writePath_.c_str(), target_.c_str()) != 0) {
		error = "cannot write " + path_ + ": " + std::strerror(errno);
		discard();
		return false;
	}
	done_ = true;
	return true;
}

void OutputFile::discard() {
	if (done_)
		return;
	std::string why;
	closeAll(why);
	if (!direct_ && !writePath_.empty())
		::unlink(writePath_.c_str());
	done_ = true;
}

} // namespace quorbel
