#pragma once
// Where the Rack v1 and Rack 2 SDKs differ, in one place, so that the rest of
// the plug-in reads the same for both. Rack has no version macro: the
// Makefile tells the two SDKs apart and passes QUORBEL_RACK (1 or 2).
#include "QuorbelControl.hpp"
#include "QuorbelCsoundMidi.hpp"
#include "QuorbelNumbering.hpp"
#include "plugin.hpp"

#include <memory>
#include <vector>

#ifndef QUORBEL_RACK
#define QUORBEL_RACK 2
#endif

// The bases of the parameter widgets. They draw the value their last step
// read: Rack v1's widgets keep it in dirtyValue; Rack 2's keep theirs to
// themselves, so these keep one of the same name, refreshed at each step.
#if QUORBEL_RACK >= 2
template <class TBase>
struct QuorbelParamWidget : TBase {
	float dirtyValue = NAN;

	void step() override {
		engine::ParamQuantity* pq = this->getParamQuantity();
		if (pq)
			dirtyValue = pq->getValue();
		TBase::step();
	}
};
typedef QuorbelParamWidget<app::Knob> QuorbelKnob;
typedef QuorbelParamWidget<app::Switch> QuorbelSwitch;
#else
typedef app::Knob QuorbelKnob;
typedef app::Switch QuorbelSwitch;
#endif

// The base of the lamp. Rack v1 draws a light with the module. Rack 2 draws
// it on layer 1, above the rack's dimming; its own pass there would blend
// the lamp as a screen and, for a widget that also draws in draw(), draw it
// twice. The lamp is drawn there once, as in Rack v1.
#if QUORBEL_RACK >= 2
struct QuorbelLightBase : app::ModuleLightWidget {
	void draw(const DrawArgs& args) override {}
	void drawLayer(const DrawArgs& args, int layer) override {
		if (layer == 1) {
			drawLight(args);
			drawHalo(args);
		}
		widget::Widget::drawLayer(args, layer);
	}
};
#else
struct QuorbelLightBase : app::ModuleLightWidget {
	void draw(const DrawArgs& args) override {
		drawLight(args);
		drawHalo(args);
	}
};
#endif

// The factories Rack calls on a model. Rack v1 asks for a module, a module
// with its panel, or a panel alone (the module browser's preview); Rack 2
// for a module, then for a panel around the module the engine made (none
// for the preview). Both come down to the two a model of this plug-in
// gives: a module, and a panel for a module or for none. Rack sets a
// module's model only once the module is made, so what a module needs of
// its model reaches it through these instead.
struct QuorbelModelBase : plugin::Model {
	virtual engine::Module* makeModule() = 0;
	virtual app::ModuleWidget* makeModuleWidget(engine::Module* module) = 0;

	engine::Module* createModule() override;
#if QUORBEL_RACK >= 2
	app::ModuleWidget* createModuleWidget(engine::Module* module) override;
#else
	app::ModuleWidget* createModuleWidget() override;
	app::ModuleWidget* createModuleWidgetNull() override;
#endif
};

// Whether Rack makes a model for an entry of the manifest's "modules":
// Rack v1 skips one marked "disabled"; Rack 2 keeps it loadable, hidden.
bool quorbelModuleEntryLoads(json_t* moduleJ);

// Artwork by its path in the plug-in folder (Rack 2: Svg::load, null when
// the file is missing).
std::shared_ptr<Svg> quorbelLoadSvg(const std::string& pluginPath);

// Binds a parameter widget to the module's parameter as createParam does
// (Rack 2 then lets the widget set up the quantity: snapping, smoothing).
void quorbelBindParam(app::ParamWidget* widget, engine::Module* module, int paramId);
// Binds a jack to the module's input or output.
void quorbelBindPort(app::PortWidget* port, engine::Module* module, int portId, bool input);

// The panel's bold font. Rack v1 hands a widget its font once, to keep:
// quorbelKeptFont gives it and quorbelFontHandle reads its NanoVG id. Rack 2
// wants the font fetched in each draw (its window may have changed) and
// gives none for a missing file: nothing is kept, quorbelFontHandle fetches
// it, and -1 (no text drawn) stands for a font that is not there.
std::shared_ptr<Font> quorbelKeptFont();
int quorbelFontHandle(const std::shared_ptr<Font>& kept);

// Configures the host parameter of a parameter control, named after the
// control (its tooltip reads "Cutoff: 0.45", not "#2: 0.45"). Rack v1: a
// plain quantity. Rack 2: switches as Rack 2's switches (whole values, each
// shown by the text the widget shows, or Off and On).
void quorbelConfigParam(engine::Module* module, int paramId, const QuorbelControl& control);
// Rack 2: a parameter slot without a control is left out of the module's
// Initialize and Randomize, as Rack v1 leaves it (it has no widget there).
void quorbelConfigUnusedParam(engine::Module* module, int paramId);
// Rack 2: the module passes the input through to the output while it is
// bypassed. Rack v1 has no bypass routes: a disabled module is silent.
void quorbelConfigBypass(engine::Module* module, int inputId, int outputId);
// Rack 2: one record per jack and light, at the number the control was
// given and named after its channel, for the tooltips that read them. The
// module's inputs, outputs and lights must already have their final sizes.
void quorbelConfigPortsAndLights(engine::Module* module, const std::vector<QuorbelControl>& controls,
	const std::vector<QuorbelHostIds>& hostIds);

// Hands Csound the MIDI messages of the control period that ends before
// this sample: Rack v1's queue holds only messages that have arrived, all
// of them; Rack 2's are stamped with their engine frame, and those of later
// frames wait for their period.
void quorbelTakeMidi(midi::InputQueue& input, const engine::Module::ProcessArgs& args, QuorbelCsoundMidi& csoundMidi);
// The MIDI input's part of the module's menu. Rack 2: the menu Rack gives a
// MIDI port. Rack v1: submenus of the drivers, the devices and the
// channels, the current one of each checked.
void quorbelAppendMidiMenu(ui::Menu* menu, midi::Port* port);
