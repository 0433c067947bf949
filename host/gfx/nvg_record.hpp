#pragma once

// Test access to the recording stand-in for NanoVG (target nanovg_record).
//
// A test binary links nanovg_record instead of nanovg; the code under test
// keeps calling nvg* functions with the context from context(), and the test
// reads back what was called. The stand-in is single-threaded and global.
//
// Recorded: every call that takes a context and draws, sets state, creates or
// deletes a resource (paths, styles, transforms, save/restore, scissor,
// fonts, images, gradients, text, frames). Not recorded: pure helpers
// (nvgRGBA, nvgTransform*, nvgDegToRad, ...) and queries that change nothing
// (nvgCurrentTransform, nvgTextBounds, nvgTextMetrics, nvgFindFont,
// nvgImageSize, ...).
//
// Arguments are flattened into Call::args in declaration order: numbers as
// they are, a colour as r, g, b, a, a paint as its 19 fields (xform[6],
// extent[2], radius, feather, innerColor[4], outerColor[4], image). Pointer
// arguments other than strings are left out.

#include <cstddef>
#include <string>
#include <vector>

#include "nanovg.h"

namespace quorbel {
namespace nvgrec {

struct Call {
	std::string name;         // e.g. "nvgRect"
	std::vector<double> args; // numeric arguments, see above
	std::string text;         // first string argument: drawn text, font or file name
	std::string text2;        // second string argument (font file, fallback font)
};

// Number of doubles a paint occupies in Call::args.
constexpr std::size_t kPaintArgs = 19;

// The context to hand to code under test. Never dereferenced; any pointer is
// accepted by the stand-in, but this is the one to use.
NVGcontext* context();

const std::vector<Call>& calls();

// Forgets the recorded calls; fonts, images and the state stack are kept, so a
// fixture can load fonts and then clear before the part under test.
void clear();

// Forgets everything: calls, fonts, images, and the state stack.
void reset();

// The recorded calls with the given name, in order.
std::vector<Call> callsNamed(const std::string& name);

// Names of all recorded calls in order, for compact whole-sequence checks.
std::vector<std::string> callNames();

// Helpers to build expected argument lists.
void appendColor(std::vector<double>& args, NVGcolor c);
void appendPaint(std::vector<double>& args, const NVGpaint& p);

// Width the stand-in's text measuring gives one character (code point).
// Text measuring is only plausible, not real: every character is
// 0.5 * font size wide plus letter spacing; ascender is 0.8 * size and
// descender -0.2 * size.
float charAdvance();

} // namespace nvgrec
} // namespace quorbel
