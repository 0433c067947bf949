#pragma once

#include "QuorbelControl.hpp"

#include <istream>
#include <string>
#include <vector>

// Reads the description section of an instrument file into control records.
// Every operation is static; the only state is the colour memory.
class QuorbelParser {
public:
	static std::vector<QuorbelControl> getQuorbelControlVector(std::string path);
	// The same reading from a stream; `path` names the file in messages.
	static std::vector<QuorbelControl> readControls(std::istream& in, const std::string& path);

	static std::string getParameter(const std::string& line, const std::string& searchText);
	static std::string trim(const std::string& text, const std::string& characters);
	// Returns the four components red, green, blue, alpha; valid until the
	// next call. Components the text does not give keep the last colour read.
	static int* getColourFromText(std::string name, std::string line);

	static int getNumberOfControlChannels(std::vector<QuorbelControl> controls);
	static std::vector<QuorbelControl> getAudioChannels(std::vector<QuorbelControl> controls, std::string type);

	// The number readings of the description's grammar: only plain decimal
	// notation counts ("inf", "nan" and hexadecimal do not), and values out of
	// range saturate instead of overflowing.
	static double decimalReading(const std::string& text);
	static int integerReading(const std::string& text);
	// False when the text has no leading integer or it does not fit an int.
	static bool strictIntegerReading(const std::string& text, int& result);

	// The one float-to-int conversion for description values and widget
	// geometry: truncates toward zero, saturates at the int limits and maps
	// NaN to 0, so no input can reach an undefined conversion.
	static int saturatingInt(double value);
	// Narrows to float, saturating at the largest finite float of each sign.
	static float saturatingFloat(double value);

	// Starts the colour memory afresh, as at program start.
	static void resetColourMemory();

private:
	static int colourArray[4];
};
