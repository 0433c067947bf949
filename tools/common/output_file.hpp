#pragma once
// A file the tool writes. It is made at once, so that a place the tool cannot
// write is found before any work, and written under a temporary name beside
// its place, renamed into place only when complete: a run that fails or is
// interrupted leaves nothing behind and never spoils a file that was there.
// Devices and pipes (/dev/stdout, /dev/null, a FIFO) are written directly.
#include <cstdio>
#include <string>

namespace quorbel {

class OutputFile {
public:
	OutputFile() = default;
	~OutputFile();
	OutputFile(const OutputFile&) = delete;
	OutputFile& operator=(const OutputFile&) = delete;

	// IN_PLACE writes the file itself from the start, for a log that is
	// worth reading while the run goes and whatever its end.
	enum Mode { REPLACE_WHEN_DONE, IN_PLACE };
	bool open(const std::string& path, std::string& error, Mode mode = REPLACE_WHEN_DONE);
	bool isOpen() const { return fd_ >= 0 || stream_; }
	// As the user gave it, for messages.
	const std::string& path() const { return path_; }
	// Where a writer that takes a name writes now: the temporary, or the
	// device itself.
	const std::string& writePath() const { return writePath_; }
	// The open descriptor on writePath(), for a writer that takes one.
	int fd() const { return fd_; }
	// A buffered stream on the descriptor, made on first use; it then owns
	// the descriptor.
	std::FILE* stream();
	// Flushes and closes, checking both (a full disk often shows only
	// there). False with the reason; the temporary is then gone.
	bool close(std::string& error);
	// Closes if still open, then moves the file into place.
	bool commit(std::string& error);
	// Removes the temporary; a device is left as it is.
	void discard();

	// The place a path names: existing links followed, so that two names of
	// one file compare equal. Empty for a device or a pipe.
	static std::string placeOf(const std::string& path);

private:
	bool closeAll(std::string& why);
	std::string path_, target_, writePath_;
	int fd_ = -1;
	std::FILE* stream_ = nullptr;
	bool direct_ = false;
	bool done_ = false;
};

} // namespace quorbel
