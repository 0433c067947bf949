#pragma once
#include <nanovg.h>

#include "../color.hpp"
#include "../common.hpp"
#include "../math.hpp"
#include "event.hpp"

struct NVGLUframebuffer;

namespace rack {
namespace widget {

// A node of the interface tree: a box in its parent's coordinates, children
// drawn in order on top of it, and mouse events offered from the top child
// down.
struct Widget {
	math::Rect box = math::Rect(math::Vec(), math::Vec(INFINITY, INFINITY));
	Widget* parent = NULL;
	std::list<Widget*> children;
	bool visible = true;
	bool requestedDelete = false;

	virtual ~Widget();

	void setPosition(math::Vec pos) { box.pos = pos; }
	void setSize(math::Vec size) { box.size = size; }
	void show() { visible = true; }
	void hide() { visible = false; }
	void requestDelete() { requestedDelete = true; }

	virtual math::Rect getChildrenBoundingBox();
	virtual math::Vec getRelativeOffset(math::Vec v, Widget* relative);
	math::Vec getAbsoluteOffset(math::Vec v) {
		return getRelativeOffset(v, NULL);
	}
	virtual math::Rect getViewport(math::Rect r = math::Rect());

	template <class T>
	T* getAncestorOfType() {
		if (!parent)
			return NULL;
		T* p = dynamic_cast<T*>(parent);
		if (p)
			return p;
		return parent->getAncestorOfType<T>();
	}

	template <class T>
	T* getFirstDescendantOfType() {
		for (Widget* child : children) {
			T* c = dynamic_cast<T*>(child);
			if (c)
				return c;
			c = child->getFirstDescendantOfType<T>();
			if (c)
				return c;
		}
		return NULL;
	}

	// Takes ownership of the child.
	void addChild(Widget* child);
	void addChildBottom(Widget* child);
	// Gives ownership back to the caller.
	void removeChild(Widget* child);
	void clearChildren();

	virtual void step();

	struct DrawArgs {
		NVGcontext* vg = NULL;
		math::Rect clipBox;
		NVGLUframebuffer* fb = NULL;
	};

	// Draws each visible child that meets the clip box, each between a save
	// and a restore so that no child's drawing state reaches the next.
	virtual void draw(const DrawArgs& args);
#if QUORBEL_HOST_RACK >= 2
	// Another pass over the tree, for what Rack 2 draws above or below the
	// modules (layer 1: lights; -1: shadows); draw() is layer 0. The default
	// passes the layer on to the children as draw() does.
	virtual void drawLayer(const DrawArgs& args, int layer);
	// One child, in its own coordinates: draw() for layer 0, else drawLayer.
	void drawChild(Widget* child, const DrawArgs& args, int layer = 0);
#endif

	template <typename TMethod, class TEvent>
	void recurseEvent(TMethod f, const TEvent& e) {
		for (auto it = children.rbegin(); it != children.rend(); it++) {
			if (!e.isPropagating())
				break;
			Widget* child = *it;
			if (!child->visible)
				continue;
			(child->*f)(e);
		}
	}

	// Offers a positional event to the children under it, topmost first, each
	// in its own coordinates, until one stops it.
	template <typename TMethod, class TEvent>
	void recursePositionEvent(TMethod f, const TEvent& e) {
		for (auto it = children.rbegin(); it != children.rend(); it++) {
			if (!e.isPropagating())
				break;
			Widget* child = *it;
			if (!child->visible)
				continue;
			if (!child->box.isContaining(e.pos))
				continue;
			TEvent e2 = e;
			e2.pos = e.pos.minus(child->box.pos);
			(child->*f)(e2);
		}
	}

	virtual void onHover(const event::Hover& e) {
		recursePositionEvent(&Widget::onHover, e);
	}
	virtual void onButton(const event::Button& e) {
		recursePositionEvent(&Widget::onButton, e);
	}
	virtual void onHoverKey(const event::HoverKey& e) {
		recursePositionEvent(&Widget::onHoverKey, e);
	}
	virtual void onHoverText(const event::HoverText& e) {
		recursePositionEvent(&Widget::onHoverText, e);
	}
	virtual void onHoverScroll(const event::HoverScroll& e) {
		recursePositionEvent(&Widget::onHoverScroll, e);
	}
	virtual void onEnter(const event::Enter& e) {}
	virtual void onLeave(const event::Leave& e) {}
	virtual void onSelect(const event::Select& e) {}
	virtual void onDeselect(const event::Deselect& e) {}
	virtual void onSelectKey(const event::SelectKey& e) {}
	virtual void onSelectText(const event::SelectText& e) {}
	virtual void onDragStart(const event::DragStart& e) {}
	virtual void onDragEnd(const event::DragEnd& e) {}
	virtual void onDragMove(const event::DragMove& e) {}
	virtual void onDragHover(const event::DragHover& e) {
		recursePositionEvent(&Widget::onDragHover, e);
	}
	virtual void onDragEnter(const event::DragEnter& e) {}
	virtual void onDragLeave(const event::DragLeave& e) {}
	virtual void onDragDrop(const event::DragDrop& e) {}
	virtual void onDoubleClick(const event::DoubleClick& e) {}
	virtual void onAction(const event::Action& e) {}
	virtual void onChange(const event::Change& e) {}
	virtual void onAdd(const event::Add& e) {}
	virtual void onRemove(const event::Remove& e) {}
};

} // namespace widget
} // namespace rack
