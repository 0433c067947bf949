#pragma once
// What the session sends to the sound card, written to a WAV file: the audio
// thread only copies blocks into a ring, the interface thread writes them.
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

struct sf_private_tag;

namespace quorbel::live {

class Recorder {
public:
	Recorder() = default;
	~Recorder();
	Recorder(const Recorder&) = delete;
	Recorder& operator=(const Recorder&) = delete;

	// 32-bit float WAV at Rack's audio scale, as the card gets it. The ring
	// holds `seconds` of sound for the writer to catch up on.
	bool open(const std::string& path, double rate, int channels, std::string& error, double seconds = 4.0);
	// Audio thread: interleaved frames of `channels` samples each.
	void push(const float* frames, int numFrames);
	// Interface thread: writes what the ring holds. False once writing
	// failed, with the reason.
	bool drain(std::string& error);
	// Writes the rest and closes the file.
	bool close(std::string& error);

	uint64_t framesWritten() const { return written; }
	// Frames the ring had no room for (the writer fell behind by more than
	// the ring holds).
	uint64_t framesLost() const { return lost.load(std::memory_order_relaxed); }
	int channels() const { return channels_; }

private:
	sf_private_tag* file = nullptr;
	std::string path;
	int channels_ = 2;
	std::vector<float> ring;  // whole frames
	size_t capacity = 0;      // in frames
	std::atomic<uint64_t> head{0}, tail{0};  // frames pushed, frames taken
	std::atomic<uint64_t> lost{0};
	uint64_t written = 0;
	bool failed = false;
};

} // namespace quorbel::live
