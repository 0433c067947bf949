/*
 * Turns mouse, key and text input into widget events and remembers which widget is hovered,
 * dragged, selected and last clicked. To find who takes an event, a handler puts a Context on its
 * stack, sends the event to the root or the selected widget, and reads the consumer back from the
 * context's target. The setters end the old widget's state before they start the new one's. The
 * remembered pointers do not keep a widget alive, so finalizeWidget must run before one is
 * destroyed.
 */
#include <widget/Widget.hpp>
#include <widget/event.hpp>

namespace rack {
namespace event {

void State::setHovered(widget::Widget* w) {
	if (w == hoveredWidget)
		return;
	if (hoveredWidget) {
		Leave eLeave;
		hoveredWidget->onLeave(eLeave);
		hoveredWidget = NULL;
	}
	if (w) {
		Context cEnter;
		// The target starts as w and is read back after the call, so the handler can hand the
		// hover to another widget through the context. Dragging and selecting work the same way.
		cEnter.target = w;
		Enter eEnter;
		eEnter.context = &cEnter;
		w->onEnter(eEnter);
		hoveredWidget = cEnter.target;
	}
}

void State::setDragged(widget::Widget* w, int button) {
	// A second button pressed on the widget already being dragged changes nothing, and dragButton
	// stays the first one.
	if (w == draggedWidget)
		return;
	if (draggedWidget) {
		DragEnd eDragEnd;
		// dragButton is overwritten only after this, so DragEnd names the button that began the
		// drag, not the one passed in.
		eDragEnd.button = dragButton;
		draggedWidget->onDragEnd(eDragEnd);
		draggedWidget = NULL;
	}
	dragButton = button;
	if (w) {
		Context cDragStart;
		cDragStart.target = w;
		DragStart eDragStart;
		eDragStart.context = &cDragStart;
		eDragStart.button = dragButton;
		w->onDragStart(eDragStart);
		draggedWidget = cDragStart.target;
	}
}

void State::setSelected(widget::Widget* w) {
	if (w == selectedWidget)
		return;
	if (selectedWidget) {
		Deselect eDeselect;
		selectedWidget->onDeselect(eDeselect);
		selectedWidget = NULL;
	}
	if (w) {
		Context cSelect;
		cSelect.target = w;
		Select eSelect;
		eSelect.context = &cSelect;
		w->onSelect(eSelect);
		selectedWidget = cSelect.target;
	}
}

// Drops the pointers without sending Leave, DragEnd or Deselect, as the widget may be in its
// destructor by now.
void State::finalizeWidget(widget::Widget* w) {
	if (hoveredWidget == w)
		hoveredWidget = NULL;
	if (draggedWidget == w)
		draggedWidget = NULL;
	if (selectedWidget == w)
		selectedWidget = NULL;
	if (lastClickedWidget == w)
		lastClickedWidget = NULL;
	if (rootWidget == w)
		rootWidget = NULL;
}

bool State::handleButton(math::Vec pos, int button, int action, int mods) {
	if (!rootWidget)
		return false;
	Context cButton;
	Button eButton;
	eButton.context = &cButton;
	eButton.pos = pos;
	eButton.button = button;
	eButton.action = action;
	eButton.mods = mods;
	rootWidget->onButton(eButton);
	widget::Widget* clickedWidget = cButton.target;

	// A press that nobody consumes passes NULL, which ends a drag still under way.
	if (action == ACTION_PRESS)
		setDragged(clickedWidget, button);

	if (action == ACTION_RELEASE) {
		// Also when the press and the release are on one widget: that is
		// how a menu item knows it was clicked.
		if (clickedWidget && draggedWidget) {
			Context cDragDrop;
			DragDrop eDragDrop;
			eDragDrop.context = &cDragDrop;
			eDragDrop.button = dragButton;
			eDragDrop.origin = draggedWidget;
			clickedWidget->onDragDrop(eDragDrop);
		}
		// The drop goes out first, while draggedWidget still names the origin. The release of any
		// button ends the drag.
		setDragged(NULL, button);
	}

	if (button == MOUSE_BUTTON_LEFT && action == ACTION_PRESS) {
		// A left press on nothing clears the selection, so keys stop going to the old widget.
		setSelected(clickedWidget);
		const double doubleClickDuration = 0.3;
		// Presses at 1.0 and 1.25 on one widget are 0.25 apart and make a double click; a press at
		// 1.4 on it then starts afresh.
		if (clickedWidget && time - lastClickTime <= doubleClickDuration && lastClickedWidget == clickedWidget) {
			Context cDoubleClick;
			DoubleClick eDoubleClick;
			eDoubleClick.context = &cDoubleClick;
			clickedWidget->onDoubleClick(eDoubleClick);
			// A third click starts a new pair rather than counting as another double.
			lastClickTime = -INFINITY;
			lastClickedWidget = NULL;
		}
		else {
			lastClickTime = time;
			lastClickedWidget = clickedWidget;
		}
	}
	return clickedWidget != NULL;
}

bool State::handleHover(math::Vec pos, math::Vec mouseDelta) {
	if (!rootWidget)
		return false;
	// While a drag lasts, the root gets no Hover and hoveredWidget stays as it was.
	if (draggedWidget) {
		DragMove eDragMove;
		eDragMove.button = dragButton;
		eDragMove.mouseDelta = mouseDelta;
		draggedWidget->onDragMove(eDragMove);
		return true;
	}
	Context cHover;
	Hover eHover;
	eHover.context = &cHover;
	eHover.pos = pos;
	eHover.mouseDelta = mouseDelta;
	rootWidget->onHover(eHover);
	// With no consumer the target is NULL, so the widget hovered before gets its Leave.
	setHovered(cHover.target);
	return cHover.target != NULL;
}

bool State::handleLeave() {
	// Only the hover ends here; a drag goes on after the pointer has left.
	setHovered(NULL);
	return true;
}

bool State::handleScroll(math::Vec pos, math::Vec scrollDelta) {
	if (!rootWidget)
		return false;
	Context cHoverScroll;
	HoverScroll eHoverScroll;
	eHoverScroll.context = &cHoverScroll;
	eHoverScroll.pos = pos;
	eHoverScroll.scrollDelta = scrollDelta;
	rootWidget->onHoverScroll(eHoverScroll);
	return cHoverScroll.target != NULL;
}

bool State::handleKey(math::Vec pos, int key, int scancode, int action, int mods) {
	// The selected widget has the first say. A key it does not consume goes on from the root by
	// pointer position, which is how Escape can pass through a text field and close a menu.
	if (selectedWidget) {
		Context cSelectKey;
		SelectKey eSelectKey;
		eSelectKey.context = &cSelectKey;
		eSelectKey.key = key;
		eSelectKey.scancode = scancode;
		eSelectKey.action = action;
		eSelectKey.mods = mods;
		selectedWidget->onSelectKey(eSelectKey);
		if (cSelectKey.target)
			return true;
	}
	if (!rootWidget)
		return false;
	Context cHoverKey;
	HoverKey eHoverKey;
	eHoverKey.context = &cHoverKey;
	eHoverKey.pos = pos;
	eHoverKey.key = key;
	eHoverKey.scancode = scancode;
	eHoverKey.action = action;
	eHoverKey.mods = mods;
	rootWidget->onHoverKey(eHoverKey);
	return cHoverKey.target != NULL;
}

bool State::handleText(math::Vec pos, int codepoint) {
	// Same order as for keys: a character consumed by the selected field does not reach the widget
	// under the pointer as well.
	if (selectedWidget) {
		Context cSelectText;
		SelectText eSelectText;
		eSelectText.context = &cSelectText;
		eSelectText.codepoint = codepoint;
		selectedWidget->onSelectText(eSelectText);
		if (cSelectText.target)
			return true;
	}
	if (!rootWidget)
		return false;
	Context cHoverText;
	HoverText eHoverText;
	eHoverText.context = &cHoverText;
	eHoverText.pos = pos;
	eHoverText.codepoint = codepoint;
	rootWidget->onHoverText(eHoverText);
	return cHoverText.target != NULL;
}

} // namespace event
} // namespace rack
