#pragma once
#include <nanovg.h>

#include "math.hpp"

namespace rack {
namespace color {

static const NVGcolor BLACK_TRANSPARENT = {{{0.f, 0.f, 0.f, 0.f}}};
static const NVGcolor WHITE_TRANSPARENT = {{{1.f, 1.f, 1.f, 0.f}}};
static const NVGcolor BLACK = {{{0.f, 0.f, 0.f, 1.f}}};
static const NVGcolor WHITE = {{{1.f, 1.f, 1.f, 1.f}}};
static const NVGcolor RED = {{{1.f, 0.f, 0.f, 1.f}}};
static const NVGcolor GREEN = {{{0.f, 1.f, 0.f, 1.f}}};
static const NVGcolor BLUE = {{{0.f, 0.f, 1.f, 1.f}}};
static const NVGcolor YELLOW = {{{1.f, 1.f, 0.f, 1.f}}};

NVGcolor clamp(NVGcolor a);
NVGcolor minus(NVGcolor a, NVGcolor b);
NVGcolor plus(NVGcolor a, NVGcolor b);
NVGcolor mult(NVGcolor a, NVGcolor b);
// Scales red, green and blue; alpha stays.
NVGcolor mult(NVGcolor a, float x);
// Screen blend with alpha, for lights made of several base colours.
NVGcolor screen(NVGcolor a, NVGcolor b);
NVGcolor alpha(NVGcolor a, float alpha);
NVGcolor fromHexString(std::string s);
std::string toHexString(NVGcolor c);

} // namespace color
} // namespace rack
