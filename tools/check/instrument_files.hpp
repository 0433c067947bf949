#pragma once
// The files an instrument reads beside itself: the check reports those that
// are not there, pack carries those that are.
#include <string>
#include <vector>

namespace quorbel {

struct NamedFile {
	std::string name;    // as the text writes it
	std::string reader;  // the opcode, "#include" or the score's "f"
	int line = 0;        // 1-based, as Csound counts lines; 0 when Csound named it
	int column = 0;      // 1-based, at the name's opening quote
};

// The files the Csound part of an instrument file reads by a name written
// in its text: the string argument of the opcodes that read files (soundin,
// diskin, diskin2, mp3in, ftload, readk, readf, fin, sfload, ...), of ftgen
// and the score's f statements (GEN01, GEN23, GEN49, ...), and of #include.
// Names made as the orchestra runs (sprintf, variables) are not in the text.
std::vector<NamedFile> filesNamedIn(const std::string& text);

// The files Csound opens for reading as it compiles the instrument as the
// module does and plays its first control periods, by the names Csound
// opened them with (the instrument itself left out). Nothing is written
// where the caller is: what the orchestra writes goes to a folder of its own,
// removed afterwards.
std::vector<std::string> filesCsoundOpens(const std::string& instrumentPath);

// Where the orchestra's written files go during a check: SFDIR and the
// current folder both point into a folder of its own while this lives, and
// come back (and the folder goes) after.
class ScratchFolder {
public:
	ScratchFolder();
	~ScratchFolder();
	ScratchFolder(const ScratchFolder&) = delete;
	ScratchFolder& operator=(const ScratchFolder&) = delete;

private:
	std::string folder;
	std::string savedSfdir;
	bool hadSfdir = false;
	int savedCwd = -1;
};

} // namespace quorbel
