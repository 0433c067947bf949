#include "QuorbelControl.hpp"

namespace {

// A colour's red, green, blue and alpha bytes; all 0 is transparent.
struct Rgba {
	unsigned char r, g, b, a;
};

// What the controls of one type keyword start with. Whatever a row does not
// give (corners, width, height, caption, file) is the same for every type.
struct TypeDefaults {
	const char* keyword;
	Rgba colour;
	Rgba trackerColour;
	Rgba outlineColour;
	Rgba fontColour;
	Rgba textColour;
	Rgba colour0;
	Rgba colour1;
	// The size the bounds start with, at 0, 0.
	int boundsWidth;
	int boundsHeight;
	// Five values: minimum, maximum, value, skew, increment.
	const float* range;
	const char* channel;
	// The first text item; null for a type that starts with none.
	const char* text;
	bool isParameter;
	bool isLight;
	float value;
};

constexpr Rgba NONE = {0, 0, 0, 0};
constexpr Rgba WHITE = {255, 255, 255, 255};
constexpr Rgba BLACK = {0, 0, 0, 255};
constexpr Rgba PANEL_GREY = {20, 20, 20, 255};
constexpr Rgba CLEAR_WHITE = {255, 255, 255, 0};
constexpr Rgba KNOB_GREY = {220, 220, 220, 255};
constexpr Rgba TRACK_GREEN = {0, 128, 0, 255};
constexpr Rgba RIM_GREY = {25, 25, 25, 255};
constexpr Rgba BUTTON_GREY = {30, 30, 30, 255};
constexpr Rgba JACK_GREY = {180, 180, 180, 255};
constexpr Rgba LIME = {147, 210, 0, 255};
constexpr Rgba GREEN = {0, 255, 0, 255};
constexpr Rgba RED = {255, 0, 0, 255};

const float COMMON_RANGE[5] = {0.f, 1.f, 0.f, 1.f, 0.01f};
const float SWITCH_RANGE[5] = {0.f, 1.f, 0.f, 1.f, 1.f};
const float COMBOBOX_RANGE[5] = {1.f, 2.f, 1.f, 1.f, 0.01f};

// Exact, case-sensitive keywords: "Rslider" or "hslider" keep the common
// defaults even though the reader accepts them.
// clang-format off
const TypeDefaults TYPE_DEFAULTS[] = {
//   keyword     colour       tracker      outline    font   text   colour0     colour1      bounds    range           channel      text        param  light  value
	{"rslider",  KNOB_GREY,   TRACK_GREEN, RIM_GREY,  NONE,  WHITE, NONE,       NONE,        80, 80,   COMMON_RANGE,   "rslider_",  "",         true,  false, 0.f},
	{"button",   NONE,        NONE,        NONE,      WHITE, WHITE, PANEL_GREY, BUTTON_GREY, 80, 30,   SWITCH_RANGE,   "button_",   NULL,       true,  false, 0.f},
	{"checkbox", NONE,        NONE,        NONE,      WHITE, WHITE, PANEL_GREY, LIME,        80, 30,   SWITCH_RANGE,   "checkbox_", "",         true,  false, 0.f},
	{"label",    CLEAR_WHITE, NONE,        NONE,      WHITE, NONE,  NONE,       NONE,        80, 30,   COMMON_RANGE,   "",          "",         false, false, 0.f},
	{"combobox", PANEL_GREY,  NONE,        NONE,      GREEN, NONE,  NONE,       NONE,        80, 30,   COMBOBOX_RANGE, "combobox_", NULL,       true,  false, 1.f},
	{"groupbox", CLEAR_WHITE, NONE,        WHITE,     WHITE, NONE,  NONE,       NONE,        80, 30,   COMMON_RANGE,   "",          "Groupbox", false, false, 0.f},
	{"image",    WHITE,       NONE,        WHITE,     NONE,  NONE,  NONE,       NONE,        80, 30,   COMMON_RANGE,   "",          NULL,       false, false, 0.f},
	{"light",    RED,         NONE,        WHITE,     NONE,  NONE,  NONE,       NONE,        80, 30,   COMMON_RANGE,   "",          NULL,       false, true,  0.f},
	{"form",     PANEL_GREY,  NONE,        NONE,      NONE,  NONE,  NONE,       NONE,        100, 100, COMMON_RANGE,   "",          NULL,       false, false, 0.f},
	{"cvinput",  PANEL_GREY,  NONE,        JACK_GREY, BLACK, NONE,  NONE,       NONE,        100, 100, COMMON_RANGE,   "",          "",         false, false, 0.f},
	{"cvoutput", PANEL_GREY,  NONE,        JACK_GREY, BLACK, NONE,  NONE,       NONE,        100, 100, COMMON_RANGE,   "",          "",         false, false, 0.f},
	{"screw",    NONE,        NONE,        NONE,      NONE,  NONE,  NONE,       NONE,        100, 100, COMMON_RANGE,   "",          "",         false, false, 0.f},
};
// Any other keyword.
const TypeDefaults COMMON_DEFAULTS =
	{NULL,       NONE,        NONE,        NONE,      NONE,  NONE,  NONE,       NONE,        100, 100, COMMON_RANGE,   "",          NULL,       false, false, 0.f};
// clang-format on
const int NUMBER_OF_TYPES = sizeof(TYPE_DEFAULTS) / sizeof(TYPE_DEFAULTS[0]);

const TypeDefaults* rowOf(const std::string& keyword) {
	for (int i = 0; i < NUMBER_OF_TYPES; i++) {
		if (keyword == TYPE_DEFAULTS[i].keyword)
			return &TYPE_DEFAULTS[i];
	}
	return NULL;
}

NVGcolor colourOf(Rgba c) {
	return nvgRGBA(c.r, c.g, c.b, c.a);
}

} // namespace

std::vector<std::string> QuorbelControl::typeKeywords() {
	std::vector<std::string> keywords;
	for (int i = 0; i < NUMBER_OF_TYPES; i++)
		keywords.push_back(TYPE_DEFAULTS[i].keyword);
	return keywords;
}

bool QuorbelControl::hasTypeDefaults(const std::string& keyword) {
	return rowOf(keyword) != NULL;
}

QuorbelControl::QuorbelControl(std::string typeKeyword) : width(0), height(0), corners(3) {
	const TypeDefaults* row = rowOf(typeKeyword);
	const TypeDefaults& d = row ? *row : COMMON_DEFAULTS;
	colour = colourOf(d.colour);
	trackerColour = colourOf(d.trackerColour);
	outlineColour = colourOf(d.outlineColour);
	fontColour = colourOf(d.fontColour);
	textColour = colourOf(d.textColour);
	colour0 = colourOf(d.colour0);
	colour1 = colourOf(d.colour1);
	bounds = {0, 0, d.boundsWidth, d.boundsHeight};
	range.assign(d.range, d.range + 5);
	value = d.value;
	channel = d.channel;
	if (d.text)
		textItems.push_back(d.text);
	isParameter = d.isParameter;
	isLight = d.isLight;
}
