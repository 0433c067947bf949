/*
 * Turns MIDI files and note specifications into messages stamped with engine frames, then hands
 * them to the loopback input device as the run reaches those frames. MidiPlan gathers the
 * messages, converting seconds to frames on the way in. MidiFeed holds a reference to the plan's
 * list and an index that only moves forward, so the plan must be complete and sorted before
 * playing starts and must outlive the feed.
 */
#include "midi_play.hpp"

#include "midi_file.hpp"

#include <loopback.hpp>

#include <algorithm>
#include <cctype>
#include <cmath>

namespace quorbel {

namespace {

bool parseSeconds(const std::string& text, double& seconds) {
	if (text.empty())
		return false;
	char* end = nullptr;
	seconds = std::strtod(text.c_str(), &end);
	// strtod also takes leading blanks, hexadecimal and words such as inf; the character check
	// refuses those, while 1e3 passes.
	return end && *end == '\0' && std::isfinite(seconds) && seconds >= 0.0 &&
		text.find_first_not_of("0123456789.eE+-") == std::string::npos;
}

bool parseWhole(const std::string& text, int lowest, int highest, int& value) {
	// At most four digits reach std::stoi, which therefore cannot throw for a number out of range.
	if (text.empty() || text.size() > 4 || text.find_first_not_of("0123456789") != std::string::npos)
		return false;
	value = std::stoi(text);
	return value >= lowest && value <= highest;
}

} // namespace

bool parseNoteName(const std::string& text, int& note) {
	if (parseWhole(text, 0, 127, note))
		return true;
	static const int semitones[] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
	if (text.empty())
		return false;
	const char letter = (char)std::toupper((unsigned char)text[0]);
	if (letter < 'A' || letter > 'G')
		return false;
	int value = semitones[letter - 'A'];
	size_t at = 1;
	if (at < text.size() && (text[at] == '#' || text[at] == 'b')) {
		value += text[at] == '#' ? 1 : -1;
		at++;
	}
	const std::string octave = text.substr(at);
	// The minus sign is taken off first because parseWhole() accepts digits alone.
	const bool negative = !octave.empty() && octave[0] == '-';
	int number;
	if (!parseWhole(negative ? octave.substr(1) : octave, 0, 10, number))
		return false;
	// F#3 gives 5 + 1 + 12 * 4 = 54, and C-1 gives 0. The range check below is still needed: G9 is
	// 127, but G#9 would be 128.
	note = value + 12 * ((negative ? -number : number) + 1);
	return note >= 0 && note <= 127;
}

bool MidiPlan::addFile(const std::string& path, double rate, std::string& error) {
	MidiFileContents file;
	if (!readMidiFile(path, file, error))
		return false;
	paths.push_back(path);
	for (const MidiFileEvent& e : file.events)
		add(e.seconds, rate, e.bytes, e.size);
	return true;
}

bool MidiPlan::addNote(const std::string& spec, double rate, std::string& error) {
	const std::string::size_type colon = spec.find(':'), at = spec.find('@');
	// Searched from the @ on, to find the colon between START and END rather than the one before
	// VELOCITY.
	const std::string::size_type second = at == std::string::npos ? at : spec.find(':', at);
	int note = 0, velocity = 0;
	double start = 0.0, end = 0.0;
	// Evaluated left to right, so the position tests must come before the substr() calls that rely
	// on them.
	const bool read = colon != std::string::npos && at != std::string::npos && colon < at &&
		second != std::string::npos && parseNoteName(spec.substr(0, colon), note) &&
		parseWhole(spec.substr(colon + 1, at - colon - 1), 0, 127, velocity) &&
		parseSeconds(spec.substr(at + 1, second - at - 1), start) && parseSeconds(spec.substr(second + 1), end);
	if (!read) {
		error = "--midi-note " + spec +
			": expected NOTE:VELOCITY@START:END, NOTE a number 0 to 127 or a name such as C4 or F#3, VELOCITY 1 to "
			"127, START and END in seconds (C4:100@0.5:1.5)";
		return false;
	}
	if (velocity == 0) {
		error = "--midi-note " + spec + ": velocity 0 is a note-off; give 1 to 127";
		return false;
	}
	if (!(end > start)) {
		error = "--midi-note " + spec + ": the note must end after it starts";
		return false;
	}
	const uint8_t on[3] = {0x90, (uint8_t)note, (uint8_t)velocity};
	const uint8_t off[3] = {0x80, (uint8_t)note, 0};
	add(start, rate, on, 3);
	add(end, rate, off, 3);
	return true;
}

void MidiPlan::add(double seconds, double rate, const uint8_t* bytes, int size) {
	// The sample whose span holds the time; a hair over for times that are
	// a whole number of samples but not quite in floating point.
	// Past any run's length (2^53 samples) a message is never played.
	const double frame = std::floor(seconds * rate + 1e-6);
	addMessage(frame < 9.0e15 ? (long)frame : 9000000000000000L, bytes, size);
}

void MidiPlan::addMessage(long frame, const uint8_t* bytes, int size) {
	TimedMidiMessage m;
	m.frame = frame;
	// Clamped to the three bytes a TimedMidiMessage can hold.
	size = std::min(std::max(size, 0), 3);
	std::copy(bytes, bytes + size, m.bytes);
	m.size = size;
	m.order = messages.size();
	messages.push_back(m);
}

void MidiPlan::sort() {
	std::stable_sort(messages.begin(), messages.end(),
		[](const TimedMidiMessage& a, const TimedMidiMessage& b) { return a.frame < b.frame; });
}

MidiFeed::MidiFeed(const MidiPlan& plan, rack::midi::Input& input, rack::engine::Engine& engine)
	: messages(plan.all()), engine(engine) {
	// The driver goes first because a device id is looked up within the chosen driver. Channel -1
	// lets all MIDI channels through.
	input.setDriverId(rack::loopback::DRIVER_ID);
	input.setDeviceId(0);
	input.setChannel(-1);
	device = rack::loopback::getInputDevice();
}

// After the frame is stepped, so that even a message at the first frame of
// a control period belongs to that period: the pass that takes it runs at
// the next period's start.
void MidiFeed::deliver(long frame) {
	// A loop, since several messages may share a frame or have fallen due since the last call.
	while (next < messages.size() && messages[next].frame <= frame) {
		const TimedMidiMessage& t = messages[next++];
		rack::midi::Message m;
#if QUORBEL_HOST_RACK >= 2
		m.setSize(t.size);
		std::copy(t.bytes, t.bytes + t.size, m.bytes.begin());
		// The engine's counter has already moved past the frame just stepped, hence the minus one.
		m.setFrame(engine.getFrame() - 1);
#else
		m.setSize(t.size);
		std::copy(t.bytes, t.bytes + t.size, m.bytes);
#endif
		// Without a device the messages are dropped, yet `next` still advances, so nextFrame()
		// does not get stuck.
		if (device)
			device->onMessage(m);
	}
}

} // namespace quorbel
