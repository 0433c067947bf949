#include "QuorbelControl.hpp"

namespace {

NVGcolor transparent() {
	return nvgRGBA(0, 0, 0, 0);
}

} // namespace

const char* const QuorbelControl::typeKeywords[] = {"rslider", "button", "checkbox", "label", "combobox", "groupbox",
	"image", "light", "form", "cvinput", "cvoutput", "screw"};
const int QuorbelControl::numberOfTypeKeywords = sizeof(typeKeywords) / sizeof(typeKeywords[0]);

bool QuorbelControl::hasTypeDefaults(const std::string& keyword) {
	for (int i = 0; i < numberOfTypeKeywords; i++) {
		if (keyword == typeKeywords[i])
			return true;
	}
	return false;
}

QuorbelControl::QuorbelControl(std::string typeKeyword)
	: colour(transparent()),
	  trackerColour(transparent()),
	  outlineColour(transparent()),
	  fontColour(transparent()),
	  textColour(transparent()),
	  colour0(transparent()),
	  colour1(transparent()),
	  bounds{0, 0, 100, 100},
	  range{0.f, 1.f, 0.f, 1.f, 0.01f},
	  width(0),
	  height(0),
	  corners(3),
	  value(0.f),
	  isParameter(false),
	  isLight(false) {
	const std::string& t = typeKeyword;
	// Exact, case-sensitive keywords: "Rslider" or "hslider" keep the common
	// defaults even though the reader accepts them.
	if (t == "rslider") {
		colour = nvgRGBA(220, 220, 220, 255);
		trackerColour = nvgRGBA(0, 128, 0, 255);
		outlineColour = nvgRGBA(25, 25, 25, 255);
		textColour = nvgRGBA(255, 255, 255, 255);
		bounds = {0, 0, 80, 80};
		range = {0.f, 1.f, 0.f, 1.f, 0.01f};
		channel = "rslider_";
		textItems.push_back("");
		isParameter = true;
	}
	else if (t == "button") {
		colour1 = nvgRGBA(30, 30, 30, 255);
		colour0 = nvgRGBA(20, 20, 20, 255);
		textColour = nvgRGBA(255, 255, 255, 255);
		fontColour = nvgRGBA(255, 255, 255, 255);
		bounds = {0, 0, 80, 30};
		range = {0.f, 1.f, 0.f, 1.f, 1.f};
		channel = "button_";
		isParameter = true;
	}
	else if (t == "checkbox") {
		colour1 = nvgRGBA(147, 210, 0, 255);
		colour0 = nvgRGBA(20, 20, 20, 255);
		textColour = nvgRGBA(255, 255, 255, 255);
		fontColour = nvgRGBA(255, 255, 255, 255);
		bounds = {0, 0, 80, 30};
		range = {0.f, 1.f, 0.f, 1.f, 1.f};
		channel = "checkbox_";
		textItems.push_back("");
		isParameter = true;
		value = 0.f;
	}
	else if (t == "label") {
		colour = nvgRGBA(255, 255, 255, 0);
		fontColour = nvgRGBA(255, 255, 255, 255);
		bounds = {0, 0, 80, 30};
		textItems.push_back("");
	}
	else if (t == "combobox") {
		colour = nvgRGBA(20, 20, 20, 255);
		fontColour = nvgRGBA(0, 255, 0, 255);
		bounds = {0, 0, 80, 30};
		range = {1.f, 2.f, 1.f, 1.f, 0.01f};
		channel = "combobox_";
		isParameter = true;
		value = 1.f;
	}
	else if (t == "groupbox") {
		colour = nvgRGBA(255, 255, 255, 0);
		fontColour = nvgRGBA(255, 255, 255, 255);
		outlineColour = nvgRGBA(255, 255, 255, 255);
		bounds = {0, 0, 80, 30};
		textItems.push_back("Groupbox");
	}
	else if (t == "image") {
		colour = nvgRGBA(255, 255, 255, 255);
		outlineColour = nvgRGBA(255, 255, 255, 255);
		bounds = {0, 0, 80, 30};
	}
	else if (t == "light") {
		colour = nvgRGBA(255, 0, 0, 255);
		outlineColour = nvgRGBA(255, 255, 255, 255);
		bounds = {0, 0, 80, 30};
		isLight = true;
	}
	else if (t == "form") {
		colour = nvgRGBA(20, 20, 20, 255);
	}
	else if (t == "cvinput" || t == "cvoutput") {
		colour = nvgRGBA(20, 20, 20, 255);
		fontColour = nvgRGBA(0, 0, 0, 255);
		outlineColour = nvgRGBA(180, 180, 180, 255);
		textItems.push_back("");
	}
	else if (t == "screw") {
		textItems.push_back("");
	}
}
