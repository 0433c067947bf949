#pragma once
#include "QuorbelRackModule.hpp"
#include "plugin.hpp"

// The module's panel: the artwork and one widget per control, bound to the
// numbers the module gave the control.
struct QuorbelRackWidget : app::ModuleWidget {
	QuorbelRackWidget(QuorbelRackModule* module);
	~QuorbelRackWidget() override;
	// The MIDI input's driver, device and channel, for an orchestra that
	// uses MIDI.
	void appendContextMenu(ui::Menu* menu) override;

private:
	void addControl(QuorbelRackModule* module, const QuorbelControl& control, const QuorbelHostIds& ids);
	// The widgets of controls without a host number: the form, labels,
	// group boxes, images and screws.
	void addDecoration(const QuorbelControl& control);
};
