// The SVG document parser behind the nsvg* entry points.
#pragma once

#include <memory>

#include "nanosvg.h"
#include "svg_internal.h"

namespace quorbel::svg {

class DocumentParser {
public:
	// pixelsPerOutputUnit converts the document's pixels into the caller's
	// units (1 for px, dpi/25.4 for mm, ...).
	DocumentParser(double dpi, double pixelsPerOutputUnit);
	~DocumentParser();
	DocumentParser(const DocumentParser&) = delete;
	DocumentParser& operator=(const DocumentParser&) = delete;

	XmlHandler& handler();
	// The image, or nullptr when no <svg> root element was seen. Ownership
	// passes to the caller; the parser releases whatever it did not hand out.
	NSVGimage* finish();

private:
	class Impl;
	std::unique_ptr<Impl> impl_;
};

void freeShapeList(NSVGshape* shapes);

}  // namespace quorbel::svg
