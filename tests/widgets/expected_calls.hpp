#pragma once
// Expected NanoVG calls, written out by hand, and their comparison with what
// the recording stand-in saw.
#include <gtest/gtest.h>
#include <rack.hpp>

#include "gfx/nvg_record.hpp"

#include <string>
#include <vector>

namespace wtest {

// Stands for the bold font's NanoVG id in expected arguments: the id is only
// known once the panel has loaded the font.
constexpr double kFontId = -7777.0;

struct Want {
	std::string name;
	std::vector<double> args;
	std::string text;
	bool checkArgs = true;
	bool checkText = false;
};

Want call(const std::string& name, std::vector<double> args = {});
// A call whose arguments the comparison leaves alone.
Want anyArgs(const std::string& name);
Want colourCall(const std::string& name, NVGcolor c);
Want textCall(const std::string& name, std::vector<double> args, const std::string& text);

// Four bytes, as the description writes colours.
NVGcolor rgba(int r, int g, int b, int a);

std::vector<double> colourArgs(NVGcolor c);
template <class T>
void append(std::vector<T>& to, const std::vector<T>& more) {
	to.insert(to.end(), more.begin(), more.end());
}

// Names, arguments (to 1e-4) and texts, call by call; kFontId in an expected
// argument matches `fontId`.
::testing::AssertionResult sameCalls(const std::vector<quorbel::nvgrec::Call>& got, const std::vector<Want>& want,
	double fontId);

// Draws one widget on its own, in its own coordinates, and returns what it
// called.
std::vector<quorbel::nvgrec::Call> drawAlone(rack::widget::Widget* widget);

} // namespace wtest
