#pragma once

#include "QuorbelBypassRoute.hpp"

#include <nanovg.h>

#include <string>
#include <vector>

// One control of an instrument's description section, as the reader made it.
// A plain value: copies own their strings and vectors.
struct QuorbelControl {
	NVGcolor colour;
	NVGcolor trackerColour;
	NVGcolor outlineColour;
	NVGcolor fontColour;
	NVGcolor textColour;
	NVGcolor colour0;
	NVGcolor colour1;
	std::vector<int> bounds;
	std::vector<float> range;
	int width;
	int height;
	int corners;
	float value;
	std::string channel;
	std::string caption;
	std::string type;
	std::vector<std::string> textItems;
	bool isParameter;
	bool isLight;
	std::string file;
	// The form's bypass(...) routes, in the order written; none elsewhere.
	std::vector<QuorbelBypassRoute> bypassRoutes;

	// Fills in the defaults of the given type keyword. The keyword itself is
	// not kept: the reader assigns `type` right after construction.
	explicit QuorbelControl(std::string typeKeyword);

	// The keywords the constructor gives defaults of their own, each with a
	// widget on the panel; any other keyword the reader accepts has neither.
	static std::vector<std::string> typeKeywords();
	static bool hasTypeDefaults(const std::string& keyword);
};
