/*
 * Takes its place, colours and items from a control description, binds itself to a parameter, and
 * draws a raised box with the item that dirtyValue selects.
 */
#include "QuorbelCombobox.hpp"

#include "QuorbelBevelledBox.hpp"
#include "QuorbelParamNames.hpp"

QuorbelCombobox::QuorbelCombobox(QuorbelControl control, engine::Module* module, int paramId) {
	quorbelBindParam(this, module, paramId);
	box.pos = Vec((float)control.bounds[0], (float)control.bounds[1]);
	box.size = Vec((float)control.bounds[2], (float)control.bounds[3]);
	dirtyValue = control.value;
	colour = control.colour;
	fontColour = control.fontColour;
	font = quorbelKeptFont();
	items = control.textItems;
}

QuorbelCombobox::~QuorbelCombobox() {}

int QuorbelCombobox::itemIndex(float value) const {
	return quorbelComboboxItemIndex(items, value);
}

void QuorbelCombobox::draw(const DrawArgs& args) {
	NVGcontext* vg = args.vg;
	const float w = box.size.x;
	const float h = box.size.y;

	QuorbelBevelledBox::raised(w, h, 0).draw(vg, colour);

	nvgBeginPath(vg);
	nvgFontSize(vg, 13);
	// Asked for at each draw, because under Rack 2 the kept font is null and the handle comes from
	// a fresh lookup.
	nvgFontFaceId(vg, quorbelFontHandle(font));
	nvgTextLetterSpacing(vg, -2);
	nvgFillColor(vg, fontColour);
	nvgTextAlign(vg, NVG_ALIGN_CENTER | NVG_ALIGN_TOP);

	const int i = itemIndex(dirtyValue);
	// A negative index means no item fits the value; the box then stays empty.
	if (i >= 0)
		nvgTextBox(vg, 0, h * 0.5f - 5.5f, w, items[i].c_str(), NULL);
}
