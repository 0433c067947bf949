#pragma once

#include "QuorbelControl.hpp"
#include "QuorbelReadObserver.hpp"

#include <fstream>
#include <istream>
#include <string>
#include <vector>

// Reads the description section of an instrument file into control records.
// Every operation is static; the only state is the colour memory.
class QuorbelParser {
public:
	static std::vector<QuorbelControl> getQuorbelControlVector(std::string path);
	// The same reading from a stream; `path` names the file in messages. An
	// observer is told each decision the reader makes.
	static std::vector<QuorbelControl> readControls(std::istream& in, const std::string& path,
		QuorbelReadObserver* observer = NULL);

	static std::string getParameter(const std::string& line, const std::string& searchText);
	static std::string trim(const std::string& text, const std::string& characters);
	// Returns the four components red, green, blue, alpha; valid until the
	// next call. Components the text does not give keep the last colour read.
	static int* getColourFromText(std::string name, std::string line);

	// The word that makes the reader accept a line with this keyword, as
	// "slider" in "hslider"; empty when there is none.
	static std::string controlTypeWordIn(const std::string& keyword);

	static int getNumberOfControlChannels(std::vector<QuorbelControl> controls);
	static std::vector<QuorbelControl> getAudioChannels(std::vector<QuorbelControl> controls, std::string type);

	// The number readings of the description's grammar: only plain decimal
	// notation counts ("inf", "nan" and hexadecimal do not), and values out of
	// range saturate instead of overflowing.
	static double decimalReading(const std::string& text);
	static int integerReading(const std::string& text);
	// How many characters of the text each reading takes, leading white
	// space included; 0 when it finds no number.
	static std::string::size_type decimalLength(const std::string& text);
	static std::string::size_type integerLength(const std::string& text);
	// False when the text has no leading integer or it does not fit an int.
	static bool strictIntegerReading(const std::string& text, int& result);

	// The one float-to-int conversion for description values and widget
	// geometry: truncates toward zero, saturates at the int limits and maps
	// NaN to 0, so no input can reach an undefined conversion.
	static int saturatingInt(double value);
	// Narrows to float, saturating at the largest finite float of each sign.
	static float saturatingFloat(double value);

	// Whether a path names a regular file. Files the plug-in reads by name
	// (the instrument, the description, an image) are read only then: a
	// FIFO would hold the host forever, a folder reads as nothing.
	static bool isRegularFile(const std::string& path);
	// Whether the file is written in UTF-16, which neither the reader nor
	// Csound reads: a byte-order mark of either order, or zero bytes between
	// the first letters. Defined here so that a tool can refuse such a file
	// without linking the reader.
	static bool isUtf16File(const std::string& path) {
		std::ifstream in(path.c_str(), std::ios::in | std::ios::binary);
		unsigned char start[4] = {1, 1, 1, 1};
		in.read(reinterpret_cast<char*>(start), sizeof(start));
		if (in.gcount() < 2)
			return false;
		if ((start[0] == 0xFF && start[1] == 0xFE) || (start[0] == 0xFE && start[1] == 0xFF))
			return true;
		return in.gcount() == 4 &&
			((start[1] == 0 && start[3] == 0 && start[0] != 0) || (start[0] == 0 && start[2] == 0 && start[1] != 0));
	}

	// Starts the colour memory afresh, as at program start.
	static void resetColourMemory();

private:
	static int colourArray[4];

	// One accepted line: the record with the line's identifiers applied, in
	// the reader's order.
	static QuorbelControl readControl(const std::string& line, const std::string& name, long lineNumber,
		QuorbelReadObserver* observer);
	// The identifiers of one line, by what they hold.
	static void readTexts(const std::string& line, QuorbelControl& control, QuorbelReadObserver* observer);
	static void readColours(const std::string& line, QuorbelControl& control, QuorbelReadObserver* observer);
	static void readNumbers(const std::string& line, const std::string& name, long lineNumber, QuorbelControl& control,
		QuorbelReadObserver* observer);
	// The input and output channels of bypass(...), in pairs.
	static void readBypassRoutes(const std::string& value, QuorbelControl& control);
	static void readItems(const std::string& line, std::string::size_type textPos, QuorbelControl& control);
	static void readSize(const std::string& line, std::string::size_type sizePos, const std::string& name,
		long lineNumber, QuorbelControl& control, QuorbelReadObserver* observer);
};
