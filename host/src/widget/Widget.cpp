#include <app.hpp>
#include <widget/Widget.hpp>
#include <widget/event.hpp>

#include <algorithm>

namespace rack {
namespace widget {

Widget::~Widget() {
	// A widget going away must not stay hovered or dragged.
	if (APP && APP->event)
		APP->event->finalizeWidget(this);
	clearChildren();
}

math::Rect Widget::getChildrenBoundingBox() {
	math::Vec min(INFINITY, INFINITY);
	math::Vec max(-INFINITY, -INFINITY);
	for (Widget* child : children) {
		min.x = std::min(min.x, child->box.getLeft());
		min.y = std::min(min.y, child->box.getTop());
		max.x = std::max(max.x, child->box.getRight());
		max.y = std::max(max.y, child->box.getBottom());
	}
	return math::Rect::fromMinMax(min, max);
}

math::Vec Widget::getRelativeOffset(math::Vec v, Widget* relative) {
	if (this == relative)
		return v;
	v = v.plus(box.pos);
	if (parent)
		v = parent->getRelativeOffset(v, relative);
	return v;
}

math::Rect Widget::getViewport(math::Rect r) {
	math::Rect bound;
	if (parent)
		bound = parent->getViewport(box);
	else
		bound = box;
	bound.pos = bound.pos.minus(box.pos);
	return r.intersect(bound);
}

void Widget::addChild(Widget* child) {
	assert(child && !child->parent);
	child->parent = this;
	children.push_back(child);
	event::Add eAdd;
	child->onAdd(eAdd);
}

void Widget::addChildBottom(Widget* child) {
	assert(child && !child->parent);
	child->parent = this;
	children.push_front(child);
	event::Add eAdd;
	child->onAdd(eAdd);
}

void Widget::removeChild(Widget* child) {
	assert(child && child->parent == this);
	event::Remove eRemove;
	child->onRemove(eRemove);
	if (APP && APP->event)
		APP->event->finalizeWidget(child);
	auto it = std::find(children.begin(), children.end(), child);
	assert(it != children.end());
	children.erase(it);
	child->parent = NULL;
}

void Widget::clearChildren() {
	// One at a time, each taken out of the list before it goes: its
	// destructor never sees itself among its parent's children, and may
	// still remove a sibling it owns (a parameter's tooltip in the scene).
	while (!children.empty()) {
		Widget* child = children.front();
		children.pop_front();
		event::Remove eRemove;
		child->onRemove(eRemove);
		child->parent = NULL;
		delete child;
	}
}

void Widget::step() {
	for (auto it = children.begin(); it != children.end();) {
		Widget* child = *it;
		if (child->requestedDelete) {
			it = children.erase(it);
			child->parent = NULL;
			delete child;
			continue;
		}
		child->step();
		it++;
	}
}

namespace {

bool isDrawn(Widget* child, const Widget::DrawArgs& args) {
	return child->visible && args.clipBox.isIntersecting(child->box);
}

// The child in its own coordinates, between a save and a restore so that no
// child's drawing state reaches the next.
void drawInChildCoordinates(Widget* child, const Widget::DrawArgs& args, int layer) {
	Widget::DrawArgs childArgs = args;
	childArgs.clipBox.pos = childArgs.clipBox.pos.minus(child->box.pos);

	nvgSave(args.vg);
	nvgTranslate(args.vg, child->box.pos.x, child->box.pos.y);
#if QUORBEL_HOST_RACK >= 2
	if (layer != 0)
		child->drawLayer(childArgs, layer);
	else
#endif
		child->draw(childArgs);
	nvgRestore(args.vg);
}

} // namespace

void Widget::draw(const DrawArgs& args) {
	for (Widget* child : children) {
		if (isDrawn(child, args))
			drawInChildCoordinates(child, args, 0);
	}
}

#if QUORBEL_HOST_RACK >= 2

void Widget::drawLayer(const DrawArgs& args, int layer) {
	for (Widget* child : children) {
		if (isDrawn(child, args))
			drawInChildCoordinates(child, args, layer);
	}
}

void Widget::drawChild(Widget* child, const DrawArgs& args, int layer) {
	drawInChildCoordinates(child, args, layer);
}

#endif

} // namespace widget
} // namespace rack
