/*
 * Decides after each step how much of a panel has to be drawn again. collect compares the panel
 * with the snapshot that takePanel stored: on a mismatch it takes a new one and returns false,
 * otherwise it checks the stored numbers of the moving children and returns rectangles. The draw
 * methods and movingOnTop work from that snapshot's child order and reaches, so they belong after
 * a collect for the same panel. Measuring and partial drawing both go through showOnly, which
 * hides children for the length of one call.
 */
#include "panel_changes.hpp"

#include <gfx/framebuffers.hpp>

#include <cstring>

namespace quorbel::live {

namespace {

void putColour(float* at, const NVGcolor& c) {
	at[0] = c.r;
	at[1] = c.g;
	at[2] = c.b;
	at[3] = c.a;
}

// The comparisons are strict: a rectangle ending at x = 10 does not overlap one starting at 10. An
// empty one overlaps nothing, so a child that drew nothing is left out of partial drawings.
bool overlapping(const rack::math::Rect& a, const rack::math::Rect& b) {
	return a.size.x > 0.f && a.size.y > 0.f && b.size.x > 0.f && b.size.y > 0.f && a.pos.x < b.pos.x + b.size.x &&
		b.pos.x < a.pos.x + a.size.x && a.pos.y < b.pos.y + b.size.y && b.pos.y < a.pos.y + a.size.y;
}

// An empty rectangle is ignored rather than joined by its position; otherwise a child that drew
// nothing before would stretch the result to wherever its empty reach lies.
rack::math::Rect unite(const rack::math::Rect& a, const rack::math::Rect& b) {
	if (!(a.size.x > 0.f && a.size.y > 0.f))
		return b;
	if (!(b.size.x > 0.f && b.size.y > 0.f))
		return a;
	return rack::math::Rect::fromMinMax(rack::math::Vec(std::min(a.pos.x, b.pos.x), std::min(a.pos.y, b.pos.y)),
		rack::math::Vec(std::max(a.getRight(), b.getRight()), std::max(a.getBottom(), b.getBottom())));
}

} // namespace

bool PanelChanges::lookOf(rack::widget::Widget* w, Look& look) {
	// Slots a widget does not use must hold a fixed value, since changedLook compares all 13
	// floats.
	look.fill(0.f);
	look[0] = w->visible ? 1.f : 0.f;
	if (auto* p = dynamic_cast<rack::app::ParamWidget*>(w)) {
#if QUORBEL_HOST_RACK >= 2
		// What the widget's step read; nothing but the interface thread
		// sets it.
		rack::engine::ParamQuantity* q = p->getParamQuantity();
		look[1] = q ? q->getValue() : NAN;
#else
		// The engine moves a smoothed value between the widget's step and
		// now, so the one the step read, which the widget draws.
		look[1] = p->dirtyValue;
#endif
		return true;
	}
	if (auto* l = dynamic_cast<rack::app::LightWidget*>(w)) {
		// Three colours of four floats take slots 1 to 4, 5 to 8 and 9 to 12; with the visibility
		// in slot 0 that fills the array exactly.
		putColour(&look[1], l->color);
		putColour(&look[5], l->bgColor);
		putColour(&look[9], l->borderColor);
		return true;
	}
	return false;
}

void PanelChanges::watchAll(rack::widget::Widget* w, std::vector<Watched>& into) {
	Watched watch;
	if (lookOf(w, watch.look)) {
		watch.widget = w;
		into.push_back(watch);
	}
	// The search goes on below a widget that was itself recorded, so a light inside a parameter
	// gets an entry of its own.
	for (rack::widget::Widget* child : w->children)
		watchAll(child, into);
}

namespace {

// Rack v1 keeps the module's Disable in a public field; Rack 2 behind a getter.
bool isBypassed(rack::engine::Module* module) {
#if QUORBEL_HOST_RACK >= 2
	return module && module->isBypassed();
#else
	return module && module->bypass;
#endif
}

} // namespace

bool PanelChanges::samePanel(rack::app::ModuleWidget* p) const {
	// The child counts must be equal before the loop below, which indexes the stored children
	// without a bounds check.
	if (p != panel || !p->box.size.isEqual(size) || isBypassed(p->module) != bypassed ||
		gfx::framebufferDraws() != framebufferDraws || p->children.size() != children.size())
		return false;
	size_t i = 0;
	for (rack::widget::Widget* w : p->children) {
		// Position counts as well as identity, because the same widgets in another order cover
		// each other differently. A moving child's visibility is left to changedLook, which can
		// answer it with one rectangle.
		const Child& c = children[i++];
		// A still child shown or hidden changes the still picture.
		if (w != c.widget || (!c.moving() && w->visible != c.visible))
			return false;
	}
	return true;
}

void PanelChanges::showOnly(const std::function<bool(size_t)>& shown, const std::function<void()>& f) {
	std::vector<bool> was(children.size());
	for (size_t i = 0; i < children.size(); i++) {
		rack::widget::Widget* w = children[i].widget;
		was[i] = w->visible;
		w->visible = was[i] && shown(i);
	}
	f();
	// The flags have to be back before changedLook next reads them, or a child hidden only for a
	// drawing would pass for one that changed.
	for (size_t i = 0; i < children.size(); i++)
		children[i].widget->visible = was[i];
}

// Measures once for each child and once for the still ones together, so 40 children cost 41
// measurements. That is why it runs only when samePanel fails.
void PanelChanges::takePanel(rack::app::ModuleWidget* p, const Measure& measure) {
	panel = p;
	size = p->box.size;
	bypassed = isBypassed(p->module);
	// Read before the measuring below, so that a count that moves during it makes the next
	// samePanel fail.
	framebufferDraws = gfx::framebufferDraws();
	children.clear();
	for (rack::widget::Widget* w : p->children) {
		Child c;
		c.widget = w;
		c.visible = w->visible;
		watchAll(w, c.watched);
		children.push_back(c);
	}
	for (size_t i = 0; i < children.size(); i++)
		showOnly([i](size_t j) { return j == i; }, [&]() { children[i].reach = measure(false); });
	rack::math::Rect above;
	showOnly([&](size_t j) { return !children[j].moving(); }, [&]() { above = measure(true); });
	stillBelow = !(above.size.x > 0.f && above.size.y > 0.f);
}

// Stores each new look while comparing, so a change is reported once. It must not stop at the
// first difference: the looks after it would stay old and be reported again on the next call.
bool PanelChanges::changedLook(Child& c) {
	bool changed = c.widget->visible != c.visible;
	c.visible = c.widget->visible;
	for (Watched& w : c.watched) {
		Look now;
		lookOf(w.widget, now);
		if (std::memcmp(now.data(), w.look.data(), sizeof(float) * now.size()) != 0) {
			w.look = now;
			changed = true;
		}
	}
	return changed;
}

bool PanelChanges::collect(rack::app::ModuleWidget* p, const Measure& measure, std::vector<rack::math::Rect>& changed) {
	changed.clear();
	if (!samePanel(p)) {
		takePanel(p, measure);
		return false;
	}
	for (size_t i = 0; i < children.size(); i++) {
		Child& c = children[i];
		if (!c.moving() || !changedLook(c))
			continue;
		rack::math::Rect now;
		showOnly([i](size_t j) { return j == i; }, [&]() { now = measure(false); });
		// Both places count: a child that reached from x 10 to 20 and now reaches from 15 to 30
		// gives 10 to 30, so its old pixels are cleared too. The old reach is overwritten only
		// after the union.
		changed.push_back(unite(c.reach, now));
		c.reach = now;
	}
	return true;
}

void PanelChanges::drawReaching(const rack::math::Rect& area, const std::function<void()>& draw) {
	showOnly([&](size_t i) { return overlapping(children[i].reach, area); }, draw);
}

void PanelChanges::drawStill(const std::function<void()>& draw) {
	showOnly([&](size_t i) { return !children[i].moving(); }, draw);
}

void PanelChanges::drawMoving(const rack::math::Rect& area, const std::function<void()>& draw) {
	showOnly([&](size_t i) { return children[i].moving() && overlapping(children[i].reach, area); }, draw);
}

// One pass in drawing order over the children that reach into the area. Still, moving, moving
// gives true; moving, still gives false, since the still child belongs on top. With no moving
// child there the answer is false as well.
bool PanelChanges::movingOnTop(const rack::math::Rect& area) const {
	if (!stillBelow)
		return false;
	bool movingSeen = false;
	for (const Child& c : children) {
		if (!overlapping(c.reach, area))
			continue;
		if (c.moving())
			movingSeen = true;
		else if (movingSeen)
			return false;
	}
	return movingSeen;
}

void PanelChanges::forget() {
	// No panel passed to collect equals null, so samePanel fails at its first test. Clearing the
	// children also drops widget pointers that would dangle once the panel is deleted.
	panel = nullptr;
	children.clear();
}

} // namespace quorbel::live
