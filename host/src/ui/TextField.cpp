/*
 * Edits one string, with cursor and selection held as byte offsets into it. The selected text is
 * the span between the two, in either order, and is empty when they are equal. Characters arrive
 * through onSelectText and editing keys through onSelectKey, while mouse presses and drags become
 * offsets through the theme's text measuring. The arrow keys, Backspace and Delete move by whole
 * UTF-8 sequences, so they do not stop inside a character.
 */
#include <app.hpp>
#include <ui/TextField.hpp>
#include <widget/event.hpp>

#include <algorithm>

namespace rack {
namespace ui {

namespace {

// The first byte's leading bits tell the sequence length and each later byte carries six bits. For
// 0xE9, 0xE9 >> 6 is 3, giving 0xC3, and the low six bits are 0x29, giving 0xA9. Values from
// 0x110000 up, and negative ones once cast, give an empty string.
std::string utf8(int codepoint) {
	std::string s;
	const unsigned c = (unsigned)codepoint;
	if (c < 0x80) {
		s += (char)c;
	}
	else if (c < 0x800) {
		s += (char)(0xc0 | (c >> 6));
		s += (char)(0x80 | (c & 0x3f));
	}
	else if (c < 0x10000) {
		s += (char)(0xe0 | (c >> 12));
		s += (char)(0x80 | ((c >> 6) & 0x3f));
		s += (char)(0x80 | (c & 0x3f));
	}
	else if (c < 0x110000) {
		s += (char)(0xf0 | (c >> 18));
		s += (char)(0x80 | ((c >> 12) & 0x3f));
		s += (char)(0x80 | ((c >> 6) & 0x3f));
		s += (char)(0x80 | (c & 0x3f));
	}
	return s;
}

// The start and the end count as boundaries whatever the bytes hold, so both loops below stop
// there.
bool continuation(const std::string& s, int i) {
	return i > 0 && i < (int)s.size() && ((unsigned char)s[i] & 0xc0) == 0x80;
}

// One character back or forward, over a whole UTF-8 sequence.
int stepBack(const std::string& s, int i) {
	i = std::max(0, i - 1);
	while (continuation(s, i))
		i--;
	return i;
}

int stepForward(const std::string& s, int i) {
	i = std::min((int)s.size(), i + 1);
	while (continuation(s, i))
		i++;
	return i;
}

} // namespace

TextField::TextField() {
	box.size.y = BND_WIDGET_HEIGHT;
}

void TextField::draw(const DrawArgs& args) {
	theme::WidgetState state = theme::STATE_DEFAULT;
	if (APP && APP->event && APP->event->hoveredWidget == this)
		state = theme::STATE_HOVER;
	const bool focused = APP && APP->event && APP->event->selectedWidget == this;
	theme::textField(args.vg, box.size, state, focused, text, placeholder, cursor, selection, cursor);
}

void TextField::onDragHover(const event::DragHover& e) {
	widget::OpaqueWidget::onDragHover(e);
	// Only the cursor follows the drag; selection stays where the press put it, as the anchor.
	if (e.origin == this)
		cursor = getTextPosition(e.pos);
}

void TextField::onButton(const event::Button& e) {
	widget::OpaqueWidget::onButton(e);
	if (e.action == event::ACTION_PRESS && e.button == event::MOUSE_BUTTON_LEFT)
		cursor = selection = getTextPosition(e.pos);
}

void TextField::onSelectText(const event::SelectText& e) {
	// Printable text only; control codes are keys.
	if (e.codepoint >= 32 && e.codepoint != 127) {
		insertText(utf8(e.codepoint));
		e.consume(this);
	}
}

void TextField::onSelectKey(const event::SelectKey& e) {
	if (e.action != event::ACTION_PRESS && e.action != event::ACTION_REPEAT)
		return;
	const int mods = e.mods & event::MOD_MASK;
	const bool shift = (mods & event::MOD_SHIFT) != 0;
	const int begin = std::min(cursor, selection), end = std::max(cursor, selection);
	bool handled = true;
	switch (e.key) {
		case event::KEY_BACKSPACE:
			if (begin == end) {
				const int from = stepBack(text, cursor);
				text.erase(from, cursor - from);
				cursor = selection = from;
			}
			else {
				text.erase(begin, end - begin);
				cursor = selection = begin;
			}
			break;
		case event::KEY_DELETE:
			if (begin == end)
				text.erase(cursor, stepForward(text, cursor) - cursor);
			else {
				text.erase(begin, end - begin);
				cursor = selection = begin;
			}
			break;
		case event::KEY_LEFT:
			cursor = stepBack(text, cursor);
			// With Shift the anchor stays put, so the span grows or shrinks with the cursor.
			if (!shift)
				selection = cursor;
			break;
		case event::KEY_RIGHT:
			cursor = stepForward(text, cursor);
			if (!shift)
				selection = cursor;
			break;
		case event::KEY_HOME:
			cursor = 0;
			if (!shift)
				selection = cursor;
			break;
		case event::KEY_END:
			cursor = (int)text.size();
			if (!shift)
				selection = cursor;
			break;
		case 'A':
			// A plain A also lands here and is consumed; its character comes separately, through
			// onSelectText.
			if (mods == event::MOD_CONTROL)
				selectAll();
			break;
		case event::KEY_ENTER:
		case event::KEY_KP_ENTER:
			if (multiline) {
				insertText("\n");
			}
			else {
				event::Action eAction;
				onAction(eAction);
			}
			break;
		default: handled = false; break;
	}
	// onAction may have changed the text, and std::string's erase and replace throw when the
	// position is past the end.
	cursor = math::clamp(cursor, 0, (int)text.size());
	selection = math::clamp(selection, 0, (int)text.size());
	// A key that types (no modifier but Shift, or none at all) belongs to the
	// field, so it does not also reach a shortcut or the computer keyboard's
	// notes; Escape goes on to close the menu.
	if (handled || ((mods & ~event::MOD_SHIFT) == 0 && e.key >= event::KEY_SPACE && e.key < event::KEY_ESCAPE))
		e.consume(this);
}

// Replaces the selected span, or inserts at the cursor when there is none. In "hello" with cursor
// 4 and selection 1, inserting "a" gives "hao" and leaves both offsets at 2.
void TextField::insertText(std::string t) {
	const int begin = std::min(cursor, selection), end = std::max(cursor, selection);
	text.replace(begin, end - begin, t);
	cursor = selection = begin + (int)t.size();
	event::Change eChange;
	onChange(eChange);
}

void TextField::setText(std::string t) {
	text = t;
	// The offsets move before onChange goes out, so a handler finds them valid for the new text.
	selection = cursor = (int)text.size();
	event::Change eChange;
	onChange(eChange);
}

void TextField::selectAll() {
	cursor = (int)text.size();
	selection = 0;
}

int TextField::getTextPosition(math::Vec mousePos) {
	return theme::textPosition(text, mousePos.x);
}

} // namespace ui
} // namespace rack
