/*
 * Wraps POSIX file calls and the monotonic clock. Reading goes through three layers:
 * readRegularFile caps the size, openRegularFile makes the stream, and openRegularFd refuses what
 * is not a regular file. These report failure as false, null or -1, with a reason in why if the
 * caller passed one.
 */
#include <system.hpp>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <cstring>

namespace rack {
namespace system {

namespace {
const char* notRegular(mode_t mode) {
	if (S_ISDIR(mode))
		return "is a folder, not a file";
	if (S_ISFIFO(mode))
		return "is a FIFO, not a regular file";
	if (S_ISCHR(mode) || S_ISBLK(mode))
		return "is a device, not a regular file";
	return "is not a regular file";
}

// Switches units at 1048576: 3145728 gives "3 MB", while 1048575 gives "1048575 bytes".
std::string megabytes(size_t bytes) {
	char text[32];
	if (bytes >= ((size_t)1 << 20))
		std::snprintf(text, sizeof text, "%.0f MB", bytes / 1048576.0);
	else
		std::snprintf(text, sizeof text, "%zu bytes", bytes);
	return text;
}
} // namespace

int openRegularFd(const std::string& path, std::string* why) {
	std::string dummy;
	if (!why)
		why = &dummy;
	// O_NONBLOCK: opening a FIFO for reading waits for a writer otherwise.
	const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
	if (fd < 0) {
		*why = std::strerror(errno);
		return -1;
	}
	struct stat st;
	// Checks the open descriptor, not the path, so the file judged is the one later read even if
	// the path is replaced meanwhile.
	if (::fstat(fd, &st) != 0) {
		*why = std::strerror(errno);
		::close(fd);
		return -1;
	}
	if (!S_ISREG(st.st_mode)) {
		*why = notRegular(st.st_mode);
		::close(fd);
		return -1;
	}
	// Regular files never block; reads go back to the usual mode all the same.
	::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
	return fd;
}

std::FILE* openRegularFile(const std::string& path, std::string* why) {
	const int fd = openRegularFd(path, why);
	if (fd < 0)
		return NULL;
	std::FILE* file = ::fdopen(fd, "rb");
	// On success the stream owns fd, and the caller's fclose closes both. Only after a failed
	// fdopen is fd still to be closed here.
	if (!file) {
		if (why)
			*why = std::strerror(errno);
		::close(fd);
	}
	return file;
}

// Use contents only on true: it is untouched when the open fails, empty after a size refusal and
// possibly partial after a read error.
bool readRegularFile(const std::string& path, std::string& contents, std::string* why, size_t most) {
	std::FILE* file = openRegularFile(path, why);
	if (!file)
		return false;
	contents.clear();
	struct stat st;
	if (::fstat(fileno(file), &st) == 0) {
		if ((unsigned long long)st.st_size > (unsigned long long)most) {
			if (why)
				*why = "it is " + megabytes((size_t)st.st_size) + ", more than the " + megabytes(most) +
					" such a file may be; it was not read";
			std::fclose(file);
			return false;
		}
		contents.reserve((size_t)st.st_size);
	}
	char buffer[65536];
	size_t n;
	while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
		contents.append(buffer, n);
		// A file that grows as it is read is stopped at the limit too.
		if (contents.size() > most) {
			if (why)
				*why = "it grew beyond the " + megabytes(most) + " such a file may be as it was read";
			std::fclose(file);
			contents.clear();
			return false;
		}
	}
	const bool failed = std::ferror(file) != 0;
	std::fclose(file);
	if (failed && why)
		*why = "read error";
	return !failed;
}

bool isFile(const std::string& path) {
	struct stat st;
	return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool isDirectory(const std::string& path) {
	struct stat st;
	return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Full paths in directory order, unsorted. A folder that cannot be opened looks the same as an
// empty one.
std::vector<std::string> getEntries(const std::string& dirPath) {
	std::vector<std::string> entries;
	DIR* dir = opendir(dirPath.c_str());
	if (!dir)
		return entries;
	while (struct dirent* entry = readdir(dir)) {
		const std::string name = entry->d_name;
		if (name != "." && name != "..")
			entries.push_back(dirPath + "/" + name);
	}
	closedir(dir);
	return entries;
}

// Seconds from an arbitrary start, fit for measuring intervals but not for telling the date.
double getTime() {
	struct timespec ts;
	clock_gettime(CLOCK_MONOTONIC, &ts);
	return ts.tv_sec + ts.tv_nsec * 1e-9;
}

} // namespace system
} // namespace rack
