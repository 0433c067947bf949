/*
 * Hands audio frames from one thread to another through a ring and writes them to a WAV file. push
 * fills slots and advances head, drain empties them and advances tail; both counters only grow,
 * and a frame's slot is its counter modulo the capacity. The file handle and the ring's storage
 * are not synchronised, so open has to finish before pushing starts and pushing has to end before
 * close.
 */
#include "recorder.hpp"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace quorbel::live {

Recorder::~Recorder() {
	std::string ignored;
	close(ignored);
}

bool Recorder::open(const std::string& p, double rate, int numChannels, std::string& error, double seconds) {
	path = p;
	channels_ = std::max(1, numChannels);
	SF_INFO info = {};
	info.samplerate = (int)std::lround(rate);
	info.channels = channels_;
	info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
	file = sf_open(path.c_str(), SFM_WRITE, &info);
	if (!file) {
		error = "--record: cannot write " + path + ": " + sf_strerror(nullptr);
		return false;
	}
	// The PEAK chunk carries the time of writing: without it two recordings
	// of one script are the same file, byte for byte.
	sf_command(file, SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
	capacity = std::max<size_t>(1024, (size_t)(rate * seconds));
	ring.assign(capacity * (size_t)channels_, 0.f);
	return true;
}

void Recorder::push(const float* frames, int numFrames) {
	if (!file)
		return;
	const uint64_t h = head.load(std::memory_order_relaxed);
	// Pairs with the release store in drain: slots counted as free have been read completely
	// before they are overwritten here.
	const uint64_t t = tail.load(std::memory_order_acquire);
	// With a capacity of 1024, h at 1500 and t at 1000, 500 frames are waiting and 524 fit. What
	// does not fit is counted as lost, as the audio thread must not wait.
	const size_t room = capacity - (size_t)(h - t);
	const size_t n = std::min((size_t)numFrames, room);
	for (size_t i = 0; i < n; i++) {
		const size_t slot = (size_t)((h + i) % capacity);
		std::memcpy(&ring[slot * channels_], frames + i * channels_, sizeof(float) * channels_);
	}
	if (n < (size_t)numFrames)
		lost.fetch_add(numFrames - n, std::memory_order_relaxed);
	// Stored after the copying, so drain never sees a frame counted whose samples are not in
	// place.
	head.store(h + n, std::memory_order_release);
}

bool Recorder::drain(std::string& error) {
	if (!file)
		return !failed;
	const uint64_t h = head.load(std::memory_order_acquire);
	uint64_t t = tail.load(std::memory_order_relaxed);
	while (t < h) {
		const size_t slot = (size_t)(t % capacity);
		// A write stops at the ring's end: with 100 frames waiting from slot 1000 of 1024, the
		// first pass writes 24 and the second 76 from slot 0.
		const size_t n = std::min((size_t)(h - t), capacity - slot);
		if (sf_writef_float(file, &ring[slot * channels_], (sf_count_t)n) != (sf_count_t)n) {
			error = "--record: cannot write " + path + ": " + sf_strerror(file);
			failed = true;
			// Gives up the frames still waiting, so push has room again; failed keeps the result
			// false from here on.
			tail.store(h, std::memory_order_release);
			return false;
		}
		written += n;
		t += n;
		tail.store(t, std::memory_order_release);
	}
	return !failed;
}

bool Recorder::close(std::string& error) {
	if (!file)
		return !failed;
	const bool ok = drain(error);
	sf_close(file);
	file = nullptr;
	return ok;
}

} // namespace quorbel::live
