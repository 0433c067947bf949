#include "midi_cv.hpp"

#include <algorithm>
#include <cmath>

namespace quorbel::live {

MidiCv::MidiCv() {
	for (auto& o : outputs)
		o.store(0.f);
	for (int i = 0; i < 128; i++) {
		controllers[i].store(0);
		controllerChanged[i].store(false);
	}
}

void MidiCv::message(const uint8_t* bytes, size_t size) {
	if (size < 1)
		return;
	received.fetch_add(1, std::memory_order_relaxed);
	const int status = bytes[0] & 0xf0;
	const int a = size > 1 ? bytes[1] & 0x7f : 0;
	const int b = size > 2 ? bytes[2] & 0x7f : 0;
	switch (status) {
		case 0x90:
			if (size < 3)
				return;
			// A note on at velocity 0 is how running status sends a note off.
			if (b == 0)
				noteOff(a);
			else
				noteOn(a, b);
			break;
		case 0x80:
			if (size >= 2)
				noteOff(a);
			break;
		case 0xe0:
			if (size < 3)
				return;
			// 14 bits, 8192 at rest; the top value falls just short of +5 V.
			outputs[BEND].store(((float)((b << 7) | a) / 16384.f) * 10.f - 5.f, std::memory_order_relaxed);
			break;
		case 0xb0:
			if (size < 3)
				return;
			if (a == 1)
				outputs[MOD].store((float)b / 127.f * 10.f, std::memory_order_relaxed);
			controllers[a].store(b, std::memory_order_relaxed);
			controllerChanged[a].store(true, std::memory_order_release);
			break;
		default:
			break;
	}
}

void MidiCv::noteOn(int note, int velocity) {
	std::lock_guard<std::mutex> lock(mutex);
	held.erase(std::remove(held.begin(), held.end(), note), held.end());
	held.push_back(note);
	outputs[VOCT].store((float)(note - 60) / 12.f, std::memory_order_relaxed);
	outputs[VELOCITY].store((float)velocity / 127.f * 10.f, std::memory_order_relaxed);
	outputs[GATE].store(10.f, std::memory_order_relaxed);
	playing.store(note, std::memory_order_relaxed);
	noteOns.fetch_add(1, std::memory_order_relaxed);
}

void MidiCv::noteOff(int note) {
	std::lock_guard<std::mutex> lock(mutex);
	held.erase(std::remove(held.begin(), held.end(), note), held.end());
	if (held.empty()) {
		// The pitch stays where it was, so a release tail keeps its note.
		outputs[GATE].store(0.f, std::memory_order_relaxed);
		playing.store(-1, std::memory_order_relaxed);
		return;
	}
	// Last-note priority: back to the latest key still held.
	const int back = held.back();
	outputs[VOCT].store((float)(back - 60) / 12.f, std::memory_order_relaxed);
	playing.store(back, std::memory_order_relaxed);
}

bool MidiCv::takeController(int controller, int& value) {
	if (controller < 0 || controller > 127 || !controllerChanged[controller].exchange(false, std::memory_order_acquire))
		return false;
	value = controllers[controller].load(std::memory_order_relaxed);
	return true;
}

void MidiCvSignal::fill(long, float* out, long n) {
	const float target = cv.voltage(output);
	if (output != MidiCv::BEND && output != MidiCv::MOD) {
		std::fill(out, out + n, target);
		return;
	}
	if (!started) {
		smoothed = target;
		started = true;
	}
	// A one-pole low-pass with a 10 ms time constant.
	const float k = rate > 0.0 ? std::min(1.f, (float)(100.0 / rate)) : 1.f;
	for (long i = 0; i < n; i++) {
		smoothed += (target - smoothed) * k;
		out[i] = smoothed;
	}
}

// ---- the computer keyboard ------------------------------------------------------

namespace {

// GLFW's codes for the device's keys, in note order.
const int kLowerRow[] = {'Z', 'S', 'X', 'D', 'C', 'V', 'G', 'B', 'H', 'N', 'J', 'M', ',', 'L', '.', ';', '/'};
const int kUpperRow[] = {'Q', '2', 'W', '3', 'E', 'R', '5', 'T', '6', 'Y', '7', 'U', 'I', '9', 'O', '0', 'P', '[',
	'=', ']'};
const int kOctaveDown = 96;  // GLFW_KEY_GRAVE_ACCENT
const int kOctaveUp = '1';

} // namespace

int ComputerKeyboard::noteOf(int key, int octave) {
	int offset = -1;
	for (int i = 0; i < (int)(sizeof kLowerRow / sizeof kLowerRow[0]); i++) {
		if (kLowerRow[i] == key)
			offset = i;
	}
	for (int i = 0; i < (int)(sizeof kUpperRow / sizeof kUpperRow[0]); i++) {
		if (kUpperRow[i] == key)
			offset = 12 + i;
	}
	if (offset < 0)
		return -1;
	const int note = offset + 12 * octave;
	return note <= 127 ? note : -1;
}

bool ComputerKeyboard::isKey(int key) {
	return key == kOctaveDown || key == kOctaveUp || noteOf(key, 0) >= 0;
}

ComputerKeyboard::ComputerKeyboard(MidiSink& sink) : sink(sink) {
	std::fill(std::begin(pressed), std::end(pressed), -1);
}

bool ComputerKeyboard::press(int key) {
	if (key == kOctaveDown || key == kOctaveUp) {
		octave_ = std::max(0, std::min(9, octave_ + (key == kOctaveUp ? 1 : -1)));
		return true;
	}
	const int note = noteOf(key, octave_);
	if (note < 0 || key < 0 || key >= 512)
		return false;
	pressed[key] = note;
	const uint8_t on[3] = {0x90, (uint8_t)note, 127};
	sink.message(on, 3);
	return true;
}

bool ComputerKeyboard::release(int key) {
	if (key < 0 || key >= 512 || pressed[key] < 0)
		return isKey(key);
	const uint8_t off[3] = {0x80, (uint8_t)pressed[key], 0};
	pressed[key] = -1;
	sink.message(off, 3);
	return true;
}

std::string noteName(int note) {
	static const char* names[] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
	if (note < 0)
		return "";
	return std::string(names[note % 12]) + std::to_string(note / 12 - 1);
}

} // namespace quorbel::live
