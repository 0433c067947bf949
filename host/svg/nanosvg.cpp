// The C entry points.

#include "nanosvg.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <vector>

#include "svg_document.h"

using namespace quorbel::svg;

namespace {

double outputPixelsPerUnit(const char* units, double dpi) {
	if (!units) return 1;
	std::string_view u(units);
	Unit unit = Unit::Px;
	if (equalsIgnoreCase(u, "pt")) unit = Unit::Pt;
	else if (equalsIgnoreCase(u, "pc")) unit = Unit::Pc;
	else if (equalsIgnoreCase(u, "mm")) unit = Unit::Mm;
	else if (equalsIgnoreCase(u, "cm")) unit = Unit::Cm;
	else if (equalsIgnoreCase(u, "in")) unit = Unit::In;
	return pixelsPerUnit(unit, dpi);
}

}  // namespace

extern "C" NSVGimage* nsvgParse(char* input, const char* units, float dpi) {
	if (!input) return nullptr;
	// A nonsensical dpi would turn every physical unit into 0 or infinity.
	double d = (std::isfinite(dpi) && dpi > 0) ? double(dpi) : 96.0;
	// The C interface cannot carry exceptions; running out of memory while
	// parsing simply yields no image.
	try {
		DocumentParser parser(d, outputPixelsPerUnit(units, d));
		scanXml(input, parser.handler());
		return parser.finish();
	} catch (const std::bad_alloc&) {
		return nullptr;
	}
}

extern "C" NSVGimage* nsvgParseFromFile(const char* filename, const char* units, float dpi) {
	if (!filename) return nullptr;
	// Only regular files: a directory opens fine on Linux, and a device or
	// FIFO might never reach end of file. O_NONBLOCK, because opening a FIFO
	// for reading waits for a writer; the type is then read from the open
	// file, so nothing can swap it in between.
	const int fd = open(filename, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
	if (fd < 0) return nullptr;
	struct stat st;
	if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0) {
		close(fd);
		return nullptr;
	}
	if ((unsigned long long)st.st_size > NSVG_MOST_FILE_BYTES) {
		std::fprintf(stderr, "%s is %.0f MB, more than the %u MB an SVG document may be: it is not read\n", filename,
			st.st_size / 1048576.0, NSVG_MOST_FILE_BYTES >> 20);
		close(fd);
		return nullptr;
	}
	fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
	FILE* f = fdopen(fd, "rb");
	if (!f) {
		close(fd);
		return nullptr;
	}
	std::vector<char> data;
	try {
		data.resize(size_t(st.st_size) + 1);
	} catch (const std::bad_alloc&) {
		std::fclose(f);
		return nullptr;
	}
	size_t got = std::fread(data.data(), 1, size_t(st.st_size), f);
	std::fclose(f);
	if (got == 0) return nullptr;
	data[got] = '\0';
	return nsvgParse(data.data(), units, dpi);
}

extern "C" void nsvgDelete(NSVGimage* image) {
	if (!image) return;
	freeShapeList(image->shapes);
	std::free(image);
}
