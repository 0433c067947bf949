/*
 * Keeps two framebuffers of the window's size and moves pixels between them and the window.
 * prepare makes the pair, paint draws into one of them, putStill copies a part of the still
 * picture into the shown one, and show copies that to the window. Rectangles count rows from the
 * top and are turned into GL's rows just before use. paint, putStill and show use the framebuffers
 * without a null check, so prepare must have returned true first.
 */
#include "retained_frame.hpp"

#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include <gfx/framebuffers.hpp>
#include <nanovg_gl_utils.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace quorbel::live {

namespace {

// The comparisons include equality, so rectangles sharing only an edge or a corner touch: x 0 to
// 10 and x 10 to 20 are merged.
bool touching(const PixelRect& a, const PixelRect& b) {
	return a.x <= b.x + b.w && b.x <= a.x + a.w && a.y <= b.y + b.h && b.y <= a.y + a.h;
}

PixelRect unite(const PixelRect& a, const PixelRect& b) {
	PixelRect u;
	u.x = std::min(a.x, b.x);
	u.y = std::min(a.y, b.y);
	u.w = std::max(a.x + a.w, b.x + b.w) - u.x;
	u.h = std::max(a.y + a.h, b.y + b.h) - u.y;
	return u;
}

bool hasExtension(const char* name) {
	const char* all = (const char*)glGetString(GL_EXTENSIONS);
	if (!all)
		return false;
	const size_t n = std::strlen(name);
	for (const char* p = std::strstr(all, name); p; p = std::strstr(p + n, name)) {
		// Only a whole word counts: the name must stand between spaces or the ends of the list, so
		// that GL_EXT_framebuffer_blit is not found inside GL_EXT_framebuffer_blit_layers.
		if ((p == all || p[-1] == ' ') && (p[n] == ' ' || p[n] == '\0'))
			return true;
	}
	return false;
}

} // namespace

std::vector<PixelRect> coverRects(std::vector<PixelRect> rects, int w, int h) {
	std::vector<PixelRect> out;
	for (PixelRect r : rects) {
		// The far edges are taken before x and y are clipped. In a picture 100 wide, x = -5 with w
		// = 20 ends at 15 and becomes x = 0, w = 15; clipping x first would give 20.
		const int x1 = std::min(w, r.x + r.w), y1 = std::min(h, r.y + r.h);
		r.x = std::max(0, r.x);
		r.y = std::max(0, r.y);
		r.w = x1 - r.x;
		r.h = y1 - r.y;
		if (r.w > 0 && r.h > 0)
			out.push_back(r);
	}
	// A merged rectangle can reach one it did not touch before: go again
	// until none touch.
	for (bool merged = true; merged;) {
		merged = false;
		for (size_t i = 0; i < out.size() && !merged; i++) {
			for (size_t j = i + 1; j < out.size(); j++) {
				if (touching(out[i], out[j])) {
					out[i] = unite(out[i], out[j]);
					// The erase shifts the later indices, so the search restarts from the first
					// pair. Each merge leaves one rectangle fewer, which bounds the number of
					// rounds.
					out.erase(out.begin() + (long)j);
					merged = true;
					break;
				}
			}
		}
	}
	return out;
}

bool RetainedFrame::supported() {
	int major = 0;
	const char* version = (const char*)glGetString(GL_VERSION);
	if (version)
		std::sscanf(version, "%d", &major);
	// From version 3 on, framebuffer objects and blits are part of OpenGL itself; older contexts
	// need the extensions. Without a readable version major stays 0 and the extensions decide.
	return major >= 3 || (hasExtension("GL_EXT_framebuffer_object") && hasExtension("GL_EXT_framebuffer_blit")) ||
		hasExtension("GL_ARB_framebuffer_object");
}

bool RetainedFrame::prepare(NVGcontext* vg, int w, int h, bool& fresh) {
	fresh = false;
	// Testing one pointer is enough, since both framebuffers are made and released together.
	if (fbs[SHOWN] && (w != width || h != height))
		release();
	if (fbs[SHOWN])
		return true;
	for (NVGLUframebuffer*& fb : fbs) {
		fb = gfx::createFramebuffer(vg, w, h, 0);
		if (!fb) {
			// If the second one fails, this frees the first as well, so the next call starts again
			// from nothing.
			release();
			return false;
		}
	}
	width = w;
	height = h;
	fresh = true;
	return true;
}

void RetainedFrame::bind(Layer layer) {
	glBindFramebuffer(GL_FRAMEBUFFER, fbs[layer]->fbo);
	glViewport(0, 0, width, height);
}

namespace {

// GL counts rows from the bottom.
void scissor(const PixelRect& r, int height) {
	glEnable(GL_SCISSOR_TEST);
	// In a picture 600 high, a rectangle at y = 100 with h = 50 starts at row 450 from the bottom.
	glScissor(r.x, height - (r.y + r.h), r.w, r.h);
}

} // namespace

void RetainedFrame::paint(Layer layer, const PixelRect* within, const std::function<void()>& draw) {
	bind(layer);
	if (within)
		scissor(*within, height);
	draw();
	// The scissor test clips blits too, so leaving it on would cut off what putStill and show
	// copy.
	glDisable(GL_SCISSOR_TEST);
	glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

void RetainedFrame::putStill(const PixelRect& r) {
	const int y = height - (r.y + r.h);
	glBindFramebuffer(GL_READ_FRAMEBUFFER, fbs[STILL]->fbo);
	glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fbs[SHOWN]->fbo);
	// Source and target have the same coordinates, so nothing is scaled and the pixels arrive
	// unchanged.
	glBlitFramebuffer(r.x, y, r.x + r.w, y + r.h, r.x, y, r.x + r.w, y + r.h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
	glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

void RetainedFrame::show() {
	glBindFramebuffer(GL_READ_FRAMEBUFFER, fbs[SHOWN]->fbo);
	glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
	glBlitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
	glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

void RetainedFrame::release() {
	for (NVGLUframebuffer*& fb : fbs) {
		if (fb)
			gfx::deleteFramebuffer(fb);
		fb = nullptr;
	}
	width = height = 0;
}

} // namespace quorbel::live
