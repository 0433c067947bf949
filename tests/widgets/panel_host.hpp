#pragma once
// One loaded copy of the plug-in for a whole test program, and panels built
// from description lines. The module reads its instrument file each time it
// is constructed, so rewriting the file between panels gives every panel its
// own description without loading the library again.
#include <rack.hpp>

#include "rack_flavour.hpp"
#include "staged_plugin.hpp"

#include <memory>
#include <string>
#include <vector>

struct QuorbelRackModule;

namespace wtest {

// An orchestra that compiles and does nothing: the panel tests need a module,
// not sound.
extern const char* const kQuietOrchestra;

class PanelHost {
public:
	// Widgets load their font into `vg`: the recording stand-in's context or
	// an offscreen canvas's.
	PanelHost(NVGcontext* vg, const std::string& folderName);
	~PanelHost();
	PanelHost(const PanelHost&) = delete;
	PanelHost& operator=(const PanelHost&) = delete;

	// A module and its panel for the description lines, as Rack builds them
	// when the module is added. Null when the plug-in did not load.
	std::unique_ptr<rack::app::ModuleWidget> build(const std::string& description,
		const std::string& orchestra = kQuietOrchestra);
	// The module browser's preview: a panel without a module.
	std::unique_ptr<rack::app::ModuleWidget> preview();

	// Writes a file into the plug-in folder, for images and artwork.
	void writeResource(const std::string& relativePath, const std::string& text);
	std::string path(const std::string& relativePath) const;
	// The bold font, as the widgets load it; a cache hit while a panel lives.
	std::shared_ptr<rack::Font> boldFont();

	rack::App app;
	rack::Window window;
	rack::event::State events;
	std::unique_ptr<qtest::StagedPlugin> staged;
	std::string loadError;
};

QuorbelRackModule* moduleOf(rack::app::ModuleWidget* panel);

// The panel's children that the description made, in order: everything but
// the artwork.
std::vector<rack::widget::Widget*> controlWidgets(rack::app::ModuleWidget* panel);

// The value a parameter widget draws, as its last step read it (NaN before
// the first), and a value put there as if a step had read it.
float shownValue(rack::app::ParamWidget* widget);
void setShownValue(rack::app::ParamWidget* widget, float value);

// A minimal SVG document of the given size around the given elements.
std::string svgDocument(int width, int height, const std::string& elements);

} // namespace wtest
