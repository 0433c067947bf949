#pragma once
// The check of an instrument's description section: the module's own reader
// reads the text and tells what it decides at each line, and every decision
// the author would not expect becomes a finding at the line and column to
// mend. No Csound and no host: a plain function of the text.
#include "findings.hpp"

#include <QuorbelControl.hpp>

#include <map>
#include <string>
#include <vector>

namespace quorbel {

// Rack's parameter slots for one module: the module configures no more.
constexpr int kModuleParameters = 1000;

// The box Rack gives a jack and a screw: their artwork's size.
struct PanelArtwork {
	float portWidth = 24.f, portHeight = 24.f;
	float screwWidth = 15.f, screwHeight = 15.f;
};

struct DescriptionOptions {
	// Images named relatively are looked for here, as the module looks for
	// them in its plug-in folder; empty: image files are not looked at.
	std::string folder;
	// The plug-in's own res/ folder, which a staged folder adds to the
	// instrument's own res/.
	std::string resFolder;
	PanelArtwork artwork;
};

// Where a control's line and its identifiers are, for findings about it.
struct ControlSource {
	int line = 0;
	int keywordColumn = 1;
	std::map<std::string, int> columns;  // identifier name -> column of the one the reader applied

	// The column of the identifier, or of the keyword when it has none.
	int columnOf(const std::string& identifier) const;
};

struct DescriptionReport {
	std::vector<QuorbelControl> controls;  // as the module reads them
	std::vector<ControlSource> sources;    // one per control
	std::vector<Finding> findings;
	int sectionEndLine = 0;  // the line holding "</" that ends the section; 0 when none does
};

DescriptionReport checkDescription(const std::string& text, const DescriptionOptions& options = DescriptionOptions());

// What an author calls a control of this type: "knob" for rslider.
std::string controlNoun(const std::string& type);

} // namespace quorbel
