/*
 * Turns MIDI messages into control voltages, and computer keys into such messages. message() sorts
 * each one by status; the note and pedal handlers then take the mutex, change which keys are held
 * and what each channel plays, and publish the result in atomics. voltage() and fill() read only
 * those atomics, so reading never waits for the lock. assignChannel(), setNote() and setGate()
 * take no lock themselves and rely on their caller holding it.
 */
#include "midi_cv.hpp"

#include <algorithm>
#include <cmath>

namespace quorbel::live {

MidiCv::MidiCv() {
	for (auto& output : outputs)
		for (auto& channel : output)
			channel.store(0.f);
	for (auto& w : wheels)
		w.store(0.f);
	for (int c = 0; c < kMaxChannels; c++) {
		notes[c] = -1;
		gates[c] = false;
		playing[c].store(-1);
	}
	for (int i = 0; i < 128; i++) {
		controllers[i].store(0);
		controllerChanged[i].store(false);
	}
}

void MidiCv::setPolyphony(int channels, Mode mode) {
	std::lock_guard<std::mutex> lock(mutex);
	channelCount = std::max(1, std::min(kMaxChannels, channels));
	polyMode = mode;
}

const char* MidiCv::modeName(Mode mode) {
	switch (mode) {
		case REUSE: return "reuse";
		case RESET: return "reset";
		default: return "rotate";
	}
}

bool MidiCv::modeByName(const std::string& name, Mode& mode) {
	for (Mode m : {ROTATE, REUSE, RESET}) {
		if (name == modeName(m)) {
			mode = m;
			return true;
		}
	}
	return false;
}

void MidiCv::message(const uint8_t* bytes, size_t size) {
	if (size < 1)
		return;
	received.fetch_add(1, std::memory_order_relaxed);
	// The low four bits, the MIDI channel, are dropped: 0x93 plays like 0x90. Masking the data
	// bytes to seven bits keeps `a` within the 128 controller slots.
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
			wheels[BEND - BEND].store(((float)((b << 7) | a) / 16384.f) * 10.f - 5.f, std::memory_order_relaxed);
			break;
		case 0xb0:
			if (size < 3)
				return;
			if (a == 1)
				wheels[MOD - BEND].store((float)b / 127.f * 10.f, std::memory_order_relaxed);
			if (a == 64)
				pedal(b >= 64);
			controllers[a].store(b, std::memory_order_relaxed);
			// Raised after the value is stored, with release order, so that takeController() never
			// sees the flag with an older value.
			controllerChanged[a].store(true, std::memory_order_release);
			break;
		default:
			break;
	}
}

// One volt per octave with note 60 at 0 V: 69 gives 0.75 V. A negative velocity leaves the
// velocity output as it was.
void MidiCv::setNote(int channel, int note, int velocity) {
	notes[channel] = note;
	outputs[VOCT][channel].store((float)(note - 60) / 12.f, std::memory_order_relaxed);
	if (velocity >= 0)
		outputs[VELOCITY][channel].store((float)velocity / 127.f * 10.f, std::memory_order_relaxed);
}

// The pitch stays where it was when the gate falls, so a release tail keeps
// its note.
void MidiCv::setGate(int channel, bool on) {
	gates[channel] = on;
	outputs[GATE][channel].store(on ? 10.f : 0.f, std::memory_order_relaxed);
	// Copies the channel's note, so setNote() has to run before the gate is raised.
	playing[channel].store(on ? notes[channel] : -1, std::memory_order_relaxed);
}

int MidiCv::assignChannel(int note) const {
	const int n = channelCount;
	if (polyMode == RESET) {
		for (int c = 0; c < n; c++)
			if (!gates[c])
				return c;
		return n - 1;
	}
	// A note no channel played yet rotates, in reuse too.
	if (polyMode == REUSE) {
		for (int c = 0; c < n; c++)
			if (notes[c] == note)
				return c;
	}
	// Starts one past the last channel used and ends on that channel itself: with 4 channels and
	// rotateIndex 2 the order is 3, 0, 1, 2. The initial -1 makes channel 0 the first.
	for (int i = 1; i <= n; i++) {
		const int c = (rotateIndex + i + n) % n;
		if (!gates[c])
			return c;
	}
	// Every channel busy: the next one is taken over.
	return (rotateIndex + 1 + n) % n;
}

void MidiCv::noteOn(int note, int velocity) {
	std::lock_guard<std::mutex> lock(mutex);
	// Removing the note before adding it keeps it in the list once, at the back, where noteOff()
	// looks for the latest key.
	held.erase(std::remove(held.begin(), held.end(), note), held.end());
	held.push_back(note);
	const int channel = channelCount == 1 ? 0 : assignChannel(note);
	rotateIndex = channel;
	setNote(channel, note, velocity);
	setGate(channel, true);
	noteOns.fetch_add(1, std::memory_order_relaxed);
}

void MidiCv::noteOff(int note) {
	std::lock_guard<std::mutex> lock(mutex);
	// Done even with the pedal down: pedal() later tells by this list which keys are up.
	held.erase(std::remove(held.begin(), held.end(), note), held.end());
	if (channelCount > 1) {
		// The pedal holds every gate until it is let go.
		if (sustain)
			return;
		// Rotation can put one note on several channels, so each match is closed. A channel since
		// taken over holds another note and stays open.
		for (int c = 0; c < channelCount; c++)
			if (gates[c] && notes[c] == note)
				setGate(c, false);
		return;
	}
	if (held.empty()) {
		if (!sustain)
			setGate(0, false);
		return;
	}
	// Last-note priority: back to the latest key still held.
	setNote(0, held.back(), -1);
	// With 60 and then 64 held, letting go of 64 returns to 60; the gate stays at 10 V throughout,
	// and this call publishes the new note in `playing`.
	setGate(0, true);
}

// Let go, the pedal releases every gate whose key is up.
void MidiCv::pedal(bool down) {
	std::lock_guard<std::mutex> lock(mutex);
	sustain = down;
	if (down)
		return;
	for (int c = 0; c < channelCount; c++) {
		if (gates[c] && std::find(held.begin(), held.end(), notes[c]) == held.end())
			setGate(c, false);
	}
}

bool MidiCv::takeController(int controller, int& value) {
	if (controller < 0 || controller > 127 || !controllerChanged[controller].exchange(false, std::memory_order_acquire))
		return false;
	value = controllers[controller].load(std::memory_order_relaxed);
	return true;
}

void MidiCvSignal::fill(long, float* out, long n) {
	const float target = cv.voltage(output, channel);
	if (output != MidiCv::BEND && output != MidiCv::MOD) {
		std::fill(out, out + n, target);
		return;
	}
	// The first block starts at the wheel's position instead of gliding there from 0 V.
	if (!started) {
		smoothed = target;
		started = true;
	}
	// A one-pole low-pass with a 10 ms time constant.
	const float k = rate > 0.0 ? std::min(1.f, (float)(100.0 / rate)) : 1.f;
	// At 48000 Hz k is about 0.002 per sample; `smoothed` carries over, so the glide continues
	// across blocks.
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

// At octave 5 'Z' gives 60 and 'Q' 72, as does ','. At octave 9 'T' reaches 127 and the keys after
// it in the upper row give -1.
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
	// Nothing to end: octave keys and unpressed note keys send no message but still count as the
	// device's own.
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
