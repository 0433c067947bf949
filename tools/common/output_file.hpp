#pragma once
// A file the tool writes. It is made at once, so that a place the tool cannot
// write is found before any work, and written under a temporary name beside
// its place, renamed into place only when complete: a run that fails or is
// interrupted leaves nothing behind and never spoils a file that was there.
// Devices and pipes (/dev/stdout, /dev/null, a FIFO) are written directly.
//
// The temporary is ".NAME.quorbel-PID-XXXXXX.EXT" and is listed with the
// process's temporaries (termination.hpp), so a signal or a hang removes it
// too. Only SIGKILL can leave one behind: the next output made in that
// folder removes the temporaries of processes that are gone.
#include <cstdio>
#include <string>

namespace quorbel {

class OutputFile {
public:
	OutputFile() = default;
	~OutputFile();
	OutputFile(const OutputFile&) = delete;
	OutputFile& operator=(const OutputFile&) = delete;

	bool open(const std::string& path, std::string& error);
	// For a log, once the outputs are known to replace nothing the run
	// reads: from now on it is moved into place however the run ends (a
	// refusal, a signal, an orchestra that hangs), so that it tells why.
	void keepHoweverItEnds();
	bool keptHoweverItEnds() const { return keep_; }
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

	// Removes the temporaries in `folder` that processes now gone left
	// there (a run ended by SIGKILL).
	static void removeStaleTemporaries(const std::string& folder);

private:
	bool closeAll(std::string& why);
	bool openTemporary(std::string& error);
	void forget();
	std::string path_, target_, writePath_;
	int fd_ = -1;
	std::FILE* stream_ = nullptr;
	bool direct_ = false;
	bool done_ = false;
	bool keep_ = false;
	int slot_ = -1;  // in the list of the process's temporaries
};

} // namespace quorbel
