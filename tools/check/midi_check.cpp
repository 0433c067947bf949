/*
 * Works out which instrument each of the 16 MIDI channels plays and warns of a massign to an
 * undefined instrument, or of an opcode reading the MIDI note in an instrument no channel reaches.
 * The order in run matters: numberInstruments fills numbers and lowest, route builds channelTo
 * from them, and warnUnreached reads the result, but only when the text settles the routing. An
 * orchestra without MIDI use gives no findings.
 */
#include "midi_check.hpp"

#include <QuorbelMidiUse.hpp>

#include <algorithm>
#include <map>
#include <set>

namespace quorbel {

namespace {

bool isNumber(const std::string& s) {
	// Fewer than nine digits, so std::stoi of an accepted string cannot overflow an int.
	return !s.empty() && s.find_first_not_of("0123456789") == std::string::npos && s.size() < 9;
}

std::string unquoted(const std::string& s) {
	return s.size() >= 2 && s.front() == '"' && s.back() == '"' ? s.substr(1, s.size() - 2) : s;
}

class MidiChecker {
public:
	MidiChecker(const std::string& instrument, std::string (*shownName)(const std::string&))
		: instrument(instrument), shownName(shownName), use(QuorbelMidiUse::ofFile(instrument)) {}

	std::vector<Finding> run() {
		if (!use.uses())
			return findings;
		numberInstruments();
		noteReplacedOption();
		const bool routed = route();
		if (routed)
			warnUnreached();
		return findings;
	}

private:
	std::string instrument;
	std::string (*shownName)(const std::string&);
	QuorbelMidiUse use;
	std::vector<Finding> findings;
	// Each instrument's number as Csound gives it: its own, or for a named
	// one the next after the highest numbered, in the order they are defined.
	std::map<std::string, int> numbers;
	int lowest = 0;
	// Index c stands for MIDI channel c + 1; 0 means the channel plays nothing.
	int channelTo[16] = {};

	void add(Severity severity, const std::string& code, const std::string& file, int line, int column,
		const std::string& message) {
		Finding f = makeFinding(severity, code, line, column, message);
		// An empty file field stands for the instrument itself; only findings in other files carry
		// a name.
		if (file != instrument)
			f.file = shownName ? shownName(file) : file;
		findings.push_back(f);
	}

	void numberInstruments() {
		// Two passes, since a named instrument's number depends on the highest number anywhere in
		// the orchestra: instr 3, Lead, 10, Pad become 3, 11, 10 and 12. A name met again keeps
		// its first number.
		int highest = 0;
		for (const QuorbelMidiUse::Instrument& in : use.instruments) {
			if (isNumber(in.name))
				highest = std::max(highest, std::stoi(in.name));
		}
		for (const QuorbelMidiUse::Instrument& in : use.instruments) {
			if (numbers.count(in.name))
				continue;
			numbers[in.name] = isNumber(in.name) ? std::stoi(in.name) : ++highest;
		}
		for (const auto& n : numbers)
			lowest = lowest == 0 ? n.second : std::min(lowest, n.second);
	}

	bool defined(int number) const {
		for (const auto& n : numbers) {
			if (n.second == number)
				return true;
		}
		return false;
	}

	void noteReplacedOption() {
		if (use.inputOption.empty())
			return;
		add(Severity::note, "midi-option-replaced", instrument, use.inputOptionLine, 1,
			use.inputOption + " in <CsOptions> is replaced by the module's MIDI input: inside Rack Csound opens no "
							  "MIDI device, and the module's menu chooses one");
	}

	// Csound's routing: channel n plays instr n, or the lowest-numbered
	// instrument where there is none; then each massign in order. False
	// when it cannot be known from the text (an argument computed at run
	// time, pgmassign).
	bool route() {
		// With instr 3 and 5 defined, channels 3 and 5 play their own and the other fourteen play
		// 3.
		for (int c = 0; c < 16; c++)
			channelTo[c] = defined(c + 1) ? c + 1 : lowest;
		// An unknown argument does not end the loop: later massign calls are still checked for
		// undefined targets.
		bool known = true;
		for (const QuorbelMidiUse::Call& call : use.calls) {
			if (call.opcode == "pgmassign")
				known = false;
			if (call.opcode != "massign")
				continue;
			if (call.args.size() < 2 || !isNumber(call.args[0])) {
				known = false;
				continue;
			}
			const int channel = std::stoi(call.args[0]);
			const std::string target = unquoted(call.args[1]);
			// A quoted name that is not defined leaves -1, which the test for undefined targets
			// below reports; a target of 0 is accepted there and silences the channel.
			int number = -1;
			if (isNumber(target))
				number = std::stoi(target);
			else if (call.args[1].front() == '"' && numbers.count(target))
				number = numbers[target];
			else if (call.args[1].front() != '"') {
				known = false;
				continue;
			}
			if (number != 0 && !defined(number)) {
				add(Severity::warning, "massign-no-instrument", call.file, call.line, call.column,
					"massign sends MIDI channel " + (channel == 0 ? std::string("every channel") : call.args[0]) +
						" to instr " + call.args[1] + ", which the orchestra does not define: its notes play nothing");
				number = 0;
			}
			// Later calls overwrite earlier ones: massign 0, 5 and then massign 2, 7 leave channel
			// 2 on instr 7 and the others on 5.
			for (int c = 0; c < 16; c++) {
				if (channel == 0 || channel == c + 1)
					channelTo[c] = number;
			}
		}
		return known;
	}

	void warnUnreached() {
		std::set<int> reached(channelTo, channelTo + 16);
		std::set<std::string> told;
		for (const QuorbelMidiUse::Call& call : use.calls) {
			// The set told limits this to one warning for each instrument, at its first call that
			// reads the note.
			if (call.instrument.empty() || !QuorbelMidiUse::readsTheNote(call.opcode) || told.count(call.instrument))
				continue;
			const auto n = numbers.find(call.instrument);
			if (n == numbers.end() || reached.count(n->second))
				continue;
			told.insert(call.instrument);
			add(Severity::warning, "midi-unreached", call.file, call.line, call.column,
				call.opcode + " in instr " + call.instrument +
					" reads the MIDI note that started it, but no MIDI channel plays instr " + call.instrument +
					" (channel n plays instr n, or the lowest-numbered instrument when there is none; massign routes "
					"otherwise)");
		}
	}
};

} // namespace

std::vector<Finding> checkMidi(const std::string& instrument, std::string (*shownName)(const std::string&)) {
	return MidiChecker(instrument, shownName).run();
}

} // namespace quorbel
