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
	// Taken out of the list first, so a child's destructor never sees itself
	// among its parent's children.
	std::list<Widget*> old;
	old.swap(children);
	for (Widget* child : old) {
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

void Widget::draw(const DrawArgs& args) {
	for (Widget* child : children) {
		if (!child->visible)
			continue;
		if (!args.clipBox.isIntersecting(child->box))
			continue;

		DrawArgs childArgs = args;
		childArgs.clipBox.pos = childArgs.clipBox.pos.minus(child->box.pos);

		nvgSave(args.vg);
		nvgTranslate(args.vg, child->box.pos.x, child->box.pos.y);
		child->draw(childArgs);
		nvgRestore(args.vg);
	}
}

} // namespace widget
} // namespace rack
