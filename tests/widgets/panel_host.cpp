/*
 * Loads one copy of the plug-in into a minimal Rack application and builds panels from it. The
 * constructor joins window and events to the app and loads the plug-in; a failed load leaves a
 * null model, on which building and previewing return null. The free functions then pick out a
 * panel's widgets and reach the value a parameter widget draws, which lies in a different place in
 * each Rack flavour.
 */
#include "panel_host.hpp"

#include <QuorbelCompat.hpp>
#include <QuorbelRackModule.hpp>
#include <gtest/gtest.h>

#include <filesystem>

namespace wtest {

const char* const kQuietOrchestra = "sr = 44100\nksmps = 32\nnchnls = 1\n0dbfs = 1\ninstr 1\nendin\n";

PanelHost::PanelHost(NVGcontext* vg, const std::string& folderName) {
	app.window = &window;
	app.event = &events;
	// The app is made current before the plug-in is loaded, so that code run by the load already
	// finds it.
	rack::appSet(&app);
	window.vg = vg;
	window.fbVg = vg;
	staged.reset(new qtest::StagedPlugin(folderName, qtest::csd("", kQuietOrchestra, "")));
	if (!staged->load(&loadError))
		staged->model = nullptr;
}

PanelHost::~PanelHost() {
	// The plug-in goes while the app is still current, then the window's cached resources, and the
	// app is withdrawn last.
	staged.reset();
	window.clearCaches();
	rack::appSet(nullptr);
}

std::unique_ptr<rack::app::ModuleWidget> PanelHost::build(const std::string& description, const std::string& orchestra) {
	if (!staged->model)
		return nullptr;
	// Written before the module is made, since its constructor reads this file; each build
	// overwrites the last description.
	qtest::writeFile(staged->folder + "/" + staged->plugin->slug + ".csd", qtest::csd(description, orchestra, ""));
	return std::unique_ptr<rack::app::ModuleWidget>(rack::plugin::createModuleWithPanel(staged->model));
}

std::unique_ptr<rack::app::ModuleWidget> PanelHost::preview() {
	if (!staged->model)
		return nullptr;
	return std::unique_ptr<rack::app::ModuleWidget>(rack::plugin::createPreview(staged->model));
}

void PanelHost::writeResource(const std::string& relativePath, const std::string& text) {
	const std::string full = path(relativePath);
	std::filesystem::create_directories(std::filesystem::path(full).parent_path());
	qtest::writeFile(full, text);
}

std::string PanelHost::path(const std::string& relativePath) const {
	return staged->folder + "/" + relativePath;
}

std::shared_ptr<rack::Font> PanelHost::boldFont() {
	return window.loadFont(rack::asset::plugin(staged->plugin, "res/Vera-Bold.ttf"));
}

QuorbelRackModule* moduleOf(rack::app::ModuleWidget* panel) {
	// The class lives in the loaded library; its layout comes from the same
	// header the library was built from.
	return static_cast<QuorbelRackModule*>(panel->module);
}

std::vector<rack::widget::Widget*> controlWidgets(rack::app::ModuleWidget* panel) {
	std::vector<rack::widget::Widget*> out;
	for (rack::widget::Widget* w : panel->children) {
		// Told apart by pointer, not by type, so a control of the same class as the artwork would
		// still be kept.
		if (w != qtest::artworkOf(panel))
			out.push_back(w);
	}
	return out;
}

namespace {

// Rack 2's widgets keep the value to themselves; the plug-in's own bases
// keep a copy for drawing.
float* shownValueOf(rack::app::ParamWidget* widget) {
#if QUORBEL_HOST_RACK >= 2
	if (QuorbelKnob* knob = dynamic_cast<QuorbelKnob*>(widget))
		return &knob->dirtyValue;
	if (QuorbelSwitch* sw = dynamic_cast<QuorbelSwitch*>(widget))
		return &sw->dirtyValue;
	// The failure does not stop the caller, which dereferences the result at once, so a NaN that
	// outlives the call is returned instead of null.
	ADD_FAILURE() << "a parameter widget of none of the plug-in's bases";
	static float none = NAN;
	return &none;
#else
	return &widget->dirtyValue;
#endif
}

} // namespace

float shownValue(rack::app::ParamWidget* widget) {
	return *shownValueOf(widget);
}

void setShownValue(rack::app::ParamWidget* widget, float value) {
	*shownValueOf(widget) = value;
}

std::string svgDocument(int width, int height, const std::string& elements) {
	return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(width) + "\" height=\"" +
		std::to_string(height) + "\">\n" + elements + "\n</svg>\n";
}

} // namespace wtest
