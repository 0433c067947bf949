#pragma once
// The files an instrument makes Csound and the module read: what its text
// #includes, and the files of its plug-in folder and panel.
#include "read_files.hpp"

#include <string>
#include <vector>

struct QuorbelRackModule;

namespace quorbel {

struct IncludedFile {
	std::string name;  // as the text writes it
	std::string path;  // where Csound finds it
	std::string from;  // the file whose line names it
	int line = 0;
};

// Every #include and #includestr of the instrument's Csound part, and of the
// files they include in turn, found where Csound's preprocessor looks: beside
// the file that names it, beside the instrument, in the current folder, in
// $INCDIR. A target that is no regular file is refused before Csound sees it,
// since Csound would wait on a FIFO or read a device for ever: false, with
// the file and line. A name found nowhere is left to Csound to report.
bool findIncludes(const std::string& instrument, std::vector<IncludedFile>& found, std::string& error);

// The files of a loaded plug-in folder (manifest, library, res/, the
// module's instrument and, for a staged one, its source), what the
// instrument includes and, given the module, the images of its panel.
void addInstrumentReads(ReadFiles& reads, const std::string& pluginFolder, const std::string& instrument,
	const std::vector<IncludedFile>& includes, const QuorbelRackModule* module);

} // namespace quorbel
