// The header seen from C and from C++11 agrees with the library's view.

#include <cstddef>

#include "svg_test_util.h"

// C linkage, so that the name matches a function compiled as C. It fills out with sizes and
// offsets and returns the number of entries.
extern "C" size_t nsvgtest_c_layout(size_t* out, size_t capacity);
// Declared outside the unnamed namespace: inside it, this would name a different function, local
// to this file, and the link would fail.
int nsvgtestCxx11CountVisibleSegments(const NSVGimage* image);

namespace {

TEST(Header, CAndCxxAgreeOnLayout) {
	// The order is a contract with the C function, as entries are matched by index alone.
	const size_t expected[] = {
		sizeof(NSVGimage),          offsetof(NSVGimage, shapes),         sizeof(NSVGshape),
		offsetof(NSVGshape, fill),  offsetof(NSVGshape, stroke),         offsetof(NSVGshape, opacity),
		offsetof(NSVGshape, flags), offsetof(NSVGshape, bounds),         offsetof(NSVGshape, paths),
		offsetof(NSVGshape, next),  sizeof(NSVGpath),                    offsetof(NSVGpath, npts),
		offsetof(NSVGpath, bounds), offsetof(NSVGpath, next),            sizeof(NSVGpaint),
		sizeof(NSVGgradient),       offsetof(NSVGgradient, nstops),      offsetof(NSVGgradient, stops),
		sizeof(NSVGgradientStop),   offsetof(NSVGgradientStop, offset),
	};
	const size_t n = sizeof(expected) / sizeof(expected[0]);
	size_t fromC[n];
	// A different count ends the test here, before entries that were not filled in could be read.
	ASSERT_EQ(nsvgtest_c_layout(fromC, n), n);
	for (size_t i = 0; i < n; i++) EXPECT_EQ(fromC[i], expected[i]) << "entry " << i;
}

TEST(Header, Cxx11ClientWalksTheImage) {
	// Rect: 4 edges; hidden circle: not counted; line: 1; half circle arc:
	// NanoSVG's 3 cubics.
	ImagePtr image = parseSvg(svgDoc("<rect width='1' height='1'/><circle r='1' display='none'/>"
	                                 "<line x2='3'/><path d='M 0 0 A 1 1 0 0 1 2 0'/>"));
	ASSERT_NE(image, nullptr);
	// 4 + 1 + 3; counting the hidden circle's four cubics as well would give 12.
	EXPECT_EQ(nsvgtestCxx11CountVisibleSegments(image.get()), 8);
}

}  // namespace
