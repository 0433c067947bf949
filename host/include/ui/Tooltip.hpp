#pragma once
#include "../app.hpp"
#include "../app/Scene.hpp"
#include "../settings.hpp"
#include "../widget/Widget.hpp"

namespace rack {
namespace ui {

// A box of text over the scene. Rack 2's parameters, jacks and lights make
// one while the mouse is over them and fill in its text at every step.
struct Tooltip : widget::Widget {
	std::string text;
	// Where the widget that made it keeps it: cleared when the scene deletes
	// the tooltip before the widget goes.
	Tooltip** owner = NULL;

	Tooltip();
	~Tooltip() override;
	// Sizes the box to the text, roughly: the host measures no glyphs.
	void step() override;
	void draw(const DrawArgs& args) override;
};

#if QUORBEL_HOST_RACK >= 2
// Puts a new T into the scene for a widget that keeps it in `slot`, unless
// tooltips are off, there is no scene, or the widget has one already.
template <class T>
T* showTooltip(Tooltip*& slot) {
	if (!settings::tooltips || slot || !APP || !APP->scene)
		return NULL;
	T* t = new T;
	t->owner = &slot;
	APP->scene->addChild(t);
	slot = t;
	return t;
}

// Takes the widget's tooltip out of the scene.
inline void hideTooltip(Tooltip*& slot) {
	Tooltip* t = slot;
	if (!t)
		return;
	if (t->parent)
		t->parent->removeChild(t);
	delete t;
}
#endif

} // namespace ui
} // namespace rack
