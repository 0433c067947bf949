#pragma once
#include "../widget/OpaqueWidget.hpp"
#include "common.hpp"

namespace rack {
namespace ui {

// A one-line field: click to focus, type, move with the arrows, Enter acts.
// `cursor` and `selection` are byte offsets into `text`; the selection runs
// between them.
struct TextField : widget::OpaqueWidget {
	std::string text;
	std::string placeholder;
	bool multiline = false;
	int cursor = 0;
	int selection = 0;

	TextField();
	void draw(const DrawArgs& args) override;
	void onDragHover(const event::DragHover& e) override;
	void onButton(const event::Button& e) override;
	void onSelectText(const event::SelectText& e) override;
	void onSelectKey(const event::SelectKey& e) override;

	// Replaces the selection with `text`.
	void insertText(std::string text);
	void setText(std::string text);
	void selectAll();
	// The byte offset nearest to a point in the field.
	virtual int getTextPosition(math::Vec mousePos);
};

} // namespace ui
} // namespace rack
