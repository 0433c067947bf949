// The public header as plug-in code sees it: C++11 with the Rack SDK's
// warning flags. Counting here the way a drawing widget walks the lists.

#include "nanosvg.h"

int nsvgtestCxx11CountVisibleSegments(const NSVGimage* image) {
	int segments = 0;
	for (const NSVGshape* shape = image->shapes; shape; shape = shape->next) {
		if (!(shape->flags & NSVG_FLAGS_VISIBLE)) continue;
		for (const NSVGpath* path = shape->paths; path; path = path->next) segments += (path->npts - 1) / 3;
	}
	return segments;
}
