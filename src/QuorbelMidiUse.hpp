#pragma once
#include <string>
#include <vector>

// What an instrument file asks of Csound's MIDI, read from its text (the
// orchestra with the files it #includes, and the <CsOptions>), as the module
// decides when it compiles whether to open a MIDI input. Csound's lexer
// takes an opcode's name for the opcode wherever it stands, so a name
// outside comments and strings is a use of it.
struct QuorbelMidiUse {
	// One use of a MIDI opcode, where it stands.
	struct Call {
		std::string opcode;
		std::string file;
		int line;
		int column;  // 1-based
		// The instrument it is in, as its instr line names it first; empty
		// outside instruments (the header, a user-defined opcode).
		std::string instrument;
		// massign's and pgmassign's arguments, as written.
		std::vector<std::string> args;
	};
	// An instrument the orchestra defines, as its instr line names it.
	struct Instrument {
		std::string name;  // a number or a name, as written
		std::string file;
		int line;
	};

	// MIDI opcodes that read the MIDI input, in file order, massign and
	// pgmassign among them.
	std::vector<Call> calls;
	std::vector<Instrument> instruments;
	// The first option in <CsOptions> that names a MIDI input device (-M,
	// --midi-device), as written; empty when there is none.
	std::string inputOption;
	int inputOptionLine;

	QuorbelMidiUse() : inputOptionLine(0) {}

	// Whether the orchestra uses the MIDI input at all.
	bool uses() const {
		return !calls.empty() || !inputOption.empty();
	}

	static QuorbelMidiUse ofFile(const std::string& path);
	// Whether the opcode reads MIDI input (massign and pgmassign count).
	static bool isMidiOpcode(const std::string& word);
	// Whether it reads the note that started its instance: it means nothing
	// in an instrument no MIDI channel reaches.
	static bool readsTheNote(const std::string& word);
};
