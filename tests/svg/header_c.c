/* The public header compiled as C, as any C client would include it. The
   offsets measured here are compared with the C++ view of the same structs,
   so a declaration that lays out differently in the two languages shows up. */

#include <stddef.h>

#include "nanosvg.h"

size_t nsvgtest_c_layout(size_t* out, size_t capacity);

size_t nsvgtest_c_layout(size_t* out, size_t capacity) {
	const size_t values[] = {
		sizeof(NSVGimage),          offsetof(NSVGimage, shapes),         sizeof(NSVGshape),
		offsetof(NSVGshape, fill),  offsetof(NSVGshape, stroke),         offsetof(NSVGshape, opacity),
		offsetof(NSVGshape, flags), offsetof(NSVGshape, bounds),         offsetof(NSVGshape, paths),
		offsetof(NSVGshape, next),  sizeof(NSVGpath),                    offsetof(NSVGpath, npts),
		offsetof(NSVGpath, bounds), offsetof(NSVGpath, next),            sizeof(NSVGpaint),
		sizeof(NSVGgradient),       offsetof(NSVGgradient, nstops),      offsetof(NSVGgradient, stops),
		sizeof(NSVGgradientStop),   offsetof(NSVGgradientStop, offset),
	};
	size_t n = sizeof(values) / sizeof(values[0]);
	size_t i;
	for (i = 0; i < n && i < capacity; i++) out[i] = values[i];
	return n;
}
