/*
 * Parses a Standard MIDI File held in memory into channel messages timed in seconds. The header is
 * checked first, then each track is walked event by event, collecting messages by tick and tempo
 * changes in one map shared by the tracks. Ticks become seconds only after the last declared track
 * is read, because a tempo change in one track also times the others. The first failure ends the
 * parse with a message that starts with the file's name, and the caller's event list then stays
 * empty.
 */
#include "midi_file.hpp"

#include <system.hpp>

#include <algorithm>
#include <map>

namespace quorbel {

namespace {

// Far more than any piece of music: a file beyond it is refused unread.
constexpr size_t kMostBytes = 64u << 20;
// A quarter note at 120 beats per minute, until the file says otherwise.
constexpr uint32_t kDefaultTempo = 500000;

// A message whose time is still in ticks, kept until the whole tempo map is known.
struct TickEvent {
	uint64_t tick;
	int track;
	size_t order;
	MidiFileEvent event;
};

// Reads a chunk's bytes, each read checked against the chunk's end.
class Reader {
public:
	Reader(const std::string& bytes, size_t begin, size_t end) : bytes(bytes), at(begin), end(end) {}
	bool more() const { return at < end; }
	size_t offset() const { return at; }
	bool byte(uint8_t& b) {
		if (at >= end)
			return false;
		b = (uint8_t)bytes[at++];
		return true;
	}
	// Compares with the bytes left rather than adding to `at`, so a huge length cannot wrap
	// around. On failure the position does not move.
	bool skip(uint64_t n) {
		if (n > end - at)
			return false;
		at += (size_t)n;
		return true;
	}
	// A variable-length quantity: at most four bytes, seven bits each.
	bool varlen(uint32_t& value) {
		value = 0;
		for (int i = 0; i < 4; i++) {
			uint8_t b;
			if (!byte(b))
				return false;
			// The bytes 81 48 read as 1 << 7 | 0x48 = 200; a clear top bit marks the last byte.
			value = (value << 7) | (b & 0x7f);
			if (!(b & 0x80))
				return true;
		}
		// The fourth byte still asked for another one, which the format does not allow.
		return false;
	}

private:
	const std::string& bytes;
	size_t at, end;
};

// The caller must have checked that `n` bytes exist from `at` on; more than four would not fit the
// result.
uint32_t bigEndian(const std::string& bytes, size_t at, int n) {
	uint32_t v = 0;
	for (int i = 0; i < n; i++)
		v = (v << 8) | (uint8_t)bytes[at + i];
	return v;
}

// Program change (0xc) and channel pressure (0xd) carry one data byte, the other channel messages
// two.
int dataBytesOf(uint8_t status) {
	const int kind = status >> 4;
	return kind == 0xc || kind == 0xd ? 1 : 2;
}

class Parser {
public:
	Parser(const std::string& bytes, const std::string& name, MidiFileContents& out, std::string& error)
		: bytes(bytes), name(name), out(out), error(error) {}

	bool parse() {
		if (!header())
			return false;
		// The declared length leaves out the chunk's own 8 bytes of name and length. Using it
		// instead of a fixed 6 steps over a longer header.
		size_t at = 8 + headerLength;
		int found = 0;
		// Only MTrk chunks count towards the declared number, and bytes after the last of them are
		// not looked at.
		while (found < declaredTracks) {
			if (at + 8 > bytes.size())
				return fail("the file ends after " + std::to_string(found) + " of the " +
					std::to_string(declaredTracks) + " tracks its header declares: it is truncated");
			const uint32_t length = bigEndian(bytes, at + 4, 4);
			// The test above left at least 8 bytes after `at`, so the subtraction cannot go below
			// zero.
			if (length > bytes.size() - at - 8)
				return fail("track " + std::to_string(found + 1) + " at byte " + std::to_string(at) + " declares " +
					std::to_string(length) + " bytes, but only " + std::to_string(bytes.size() - at - 8) +
					" follow: the file is truncated");
			// Chunks of other kinds are skipped, as the format asks.
			if (bytes.compare(at, 4, "MTrk") == 0) {
				if (!track(found, at + 8, at + 8 + length))
					return false;
				found++;
			}
			at += 8 + length;
		}
		timeEvents();
		return true;
	}

private:
	const std::string& bytes;
	const std::string& name;
	MidiFileContents& out;
	std::string& error;
	uint32_t headerLength = 0;
	int declaredTracks = 0;
	uint16_t division = 0;
	std::vector<TickEvent> events;
	std::map<uint64_t, uint32_t> tempos;  // tick -> microseconds per quarter note
	// The furthest tick of any event, meta and SysEx events included, so the length covers silence
	// after the last note.
	uint64_t lastTick = 0;

	bool fail(const std::string& why) {
		error = name + ": " + why;
		return false;
	}

	bool header() {
		if (bytes.size() < 14 || bytes.compare(0, 4, "MThd") != 0)
			return fail("not a Standard MIDI File (it does not start with an MThd header)");
		headerLength = bigEndian(bytes, 4, 4);
		// Format, track count and division take six bytes. The size test above guarantees 14
		// bytes, so the reads below stay inside.
		if (headerLength < 6 || headerLength > bytes.size() - 8)
			return fail("its header is damaged (length " + std::to_string(headerLength) + ")");
		out.format = (int)bigEndian(bytes, 8, 2);
		declaredTracks = (int)bigEndian(bytes, 10, 2);
		division = (uint16_t)bigEndian(bytes, 12, 2);
		out.tracks = declaredTracks;
		if (out.format == 2)
			return fail("format 2 (independent sequences) is not played; save it as format 0 or 1");
		if (out.format > 2)
			return fail("format " + std::to_string(out.format) + " is no Standard MIDI File format");
		if (declaredTracks == 0)
			return fail("its header declares no track");
		if (out.format == 0 && declaredTracks != 1)
			return fail("a format 0 file has one track, its header declares " + std::to_string(declaredTracks));
		// With the top bit set, the high byte holds a negated SMPTE frame rate and the low byte
		// the ticks per frame. A zero in either form would make secondsPerTick() divide by zero.
		if (division == 0 || (division & 0x8000 && (division & 0xff) == 0))
			return fail("its header gives no time division");
		return true;
	}

	std::string where(int number, const Reader& r) const {
		return "track " + std::to_string(number + 1) + ", byte " + std::to_string(r.offset());
	}

	bool track(int number, size_t begin, size_t end) {
		Reader r(bytes, begin, end);
		uint64_t tick = 0;
		// Zero means that no status has been seen yet; running status does not carry over from one
		// track to the next.
		uint8_t running = 0;
		size_t order = 0;
		while (r.more()) {
			uint32_t delta;
			if (!r.varlen(delta))
				return fail(where(number, r) + ": the track ends inside an event's time: it is damaged or truncated");
			tick += delta;
			lastTick = std::max(lastTick, tick);
			uint8_t status;
			if (!r.byte(status))
				return fail(where(number, r) + ": the track ends after an event's time: it is damaged or truncated");
			bool ended = false;
			if (!event(number, r, tick, status, running, order, ended))
				return false;
			// Whatever follows an end-of-track event inside the chunk is ignored. A track whose
			// bytes simply run out after a whole event is accepted too.
			if (ended)
				break;
		}
		return true;
	}

	bool event(int number, Reader& r, uint64_t tick, uint8_t status, uint8_t& running, size_t& order, bool& ended) {
		if (status == 0xff)
			return meta(number, r, tick, ended);
		if (status == 0xf0 || status == 0xf7) {
			uint32_t length;
			if (!r.varlen(length) || !r.skip(length))
				return fail(where(number, r) + ": a SysEx message runs past the track's end: it is damaged or truncated");
			return true;
		}
		if (status > 0xf0)
			return fail(where(number, r) + ": byte " + std::to_string(status) + " starts no event a file may hold");
		uint8_t first = 0;
		// Running status: after 90 3C 64, the next event may hold just 3E 64. Since 3E is below
		// 0x80, it is the first data byte of another 90 message.
		if (status < 0x80) {
			if (!running)
				return fail(where(number, r) + ": a data byte where an event should start: the track is damaged");
			first = status;
			status = running;
		}
		else {
			// Values from 0xf0 up have returned by now, so only channel statuses, 0x80 to 0xef,
			// are remembered.
			running = status;
			if (!r.byte(first))
				return fail(where(number, r) + ": the track ends inside a message: it is damaged or truncated");
		}
		TickEvent e;
		e.tick = tick;
		e.track = number;
		e.order = order++;
		e.event.track = number;
		e.event.bytes[0] = status;
		e.event.bytes[1] = first;
		e.event.size = 1 + dataBytesOf(status);
		if (e.event.size == 3 && !r.byte(e.event.bytes[2]))
			return fail(where(number, r) + ": the track ends inside a message: it is damaged or truncated");
		if (first >= 0x80 || (e.event.size == 3 && e.event.bytes[2] >= 0x80))
			return fail(where(number, r) + ": a message's data byte is above 127: the track is damaged");
		events.push_back(e);
		return true;
	}

	bool meta(int number, Reader& r, uint64_t tick, bool& ended) {
		uint8_t type;
		uint32_t length;
		if (!r.byte(type) || !r.varlen(length))
			return fail(where(number, r) + ": the track ends inside a meta event: it is damaged or truncated");
		// Noted before skip() moves on; once skip() succeeds, the tempo bytes are known to lie
		// inside the track.
		const size_t at = r.offset();
		if (!r.skip(length))
			return fail(where(number, r) + ": a meta event runs past the track's end: it is damaged or truncated");
		if (type == 0x51) {
			if (length != 3)
				return fail(where(number, r) + ": a tempo event of " + std::to_string(length) + " bytes, not 3");
			const uint32_t tempo = bigEndian(bytes, at, 3);
			if (tempo == 0)
				return fail(where(number, r) + ": a tempo of 0 microseconds per quarter note");
			// The bytes 07 A1 20 give 500000. When two changes fall on one tick, the one read last
			// replaces the other.
			tempos[tick] = tempo;
		}
		ended = type == 0x2f;
		return true;
	}

	// Seconds per tick from `tick` on; SMPTE divisions have no tempo.
	double secondsPerTick(uint32_t tempo) const {
		if (division & 0x8000) {
			// A high byte of 0xE7 is -25, so 25 frames a second; with 40 ticks per frame a tick
			// lasts 1 ms. The value 29 stands for the 29.97 rate.
			const int fps = -(int8_t)(division >> 8);
			const double frames = fps == 29 ? 29.97 : fps;
			return 1.0 / (frames * (division & 0xff));
		}
		return tempo * 1e-6 / division;
	}

	// The reference parameters remember the last tempo change passed and its time, so calls must
	// come with ticks that never go back. With division 480 and a tempo of 250000 set at tick 480,
	// tick 960 lies at 0.5 + 0.25 = 0.75 s.
	double secondsAt(uint64_t tick, std::map<uint64_t, uint32_t>::const_iterator& next, uint64_t& fromTick,
		double& fromSeconds, uint32_t& tempo) const {
		while (next != tempos.end() && next->first <= tick) {
			fromSeconds += (double)(next->first - fromTick) * secondsPerTick(tempo);
			fromTick = next->first;
			tempo = next->second;
			++next;
		}
		return fromSeconds + (double)(tick - fromTick) * secondsPerTick(tempo);
	}

	void timeEvents() {
		// Events were added track by track in file order, and the stable sort keeps that order
		// within one track and tick.
		std::stable_sort(events.begin(), events.end(), [](const TickEvent& a, const TickEvent& b) {
			if (a.tick != b.tick)
				return a.tick < b.tick;
			return a.track < b.track;
		});
		std::map<uint64_t, uint32_t>::const_iterator next = tempos.begin();
		uint64_t fromTick = 0;
		double fromSeconds = 0.0;
		uint32_t tempo = kDefaultTempo;
		out.events.clear();
		for (TickEvent& e : events) {
			e.event.seconds = secondsAt(e.tick, next, fromTick, fromSeconds, tempo);
			out.events.push_back(e.event);
		}
		// No event lies after lastTick, so the same walk through the tempo map can simply go on.
		out.seconds = secondsAt(lastTick, next, fromTick, fromSeconds, tempo);
	}
};

} // namespace

bool parseMidiFile(const std::string& bytes, const std::string& name, MidiFileContents& out, std::string& error) {
	out = MidiFileContents();
	return Parser(bytes, name, out, error).parse();
}

bool readMidiFile(const std::string& path, MidiFileContents& out, std::string& error) {
	std::string bytes, why;
	if (!rack::system::readRegularFile(path, bytes, &why)) {
		error = path + ": " + (why.empty() ? "cannot be read" : why);
		return false;
	}
	if (bytes.size() > kMostBytes) {
		error = path + ": " + std::to_string(bytes.size() >> 20) + " MB is more than a MIDI file can sensibly be";
		return false;
	}
	return parseMidiFile(bytes, path, out, error);
}

} // namespace quorbel
