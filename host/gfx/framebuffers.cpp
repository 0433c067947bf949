/*
 * Creates, clears, counts and frees NanoVG framebuffers on the current OpenGL context. A shared
 * set holds each one from creation to its first delete, so a repeated delete finds nothing and
 * does no GL work. Beginning clears whatever is bound, so binding comes first, and saves the
 * viewport that ending restores.
 */
#include "gfx/framebuffers.hpp"

#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include "nanovg_gl_utils.h"

#include <set>
#include <vector>

namespace quorbel {
namespace gfx {

namespace {

std::set<NVGLUframebuffer*>& live() {
	static std::set<NVGLUframebuffer*> framebuffers;
	return framebuffers;
}

// Framebuffers are drawn one at a time, never inside each other.
GLint savedViewport[4] = {0, 0, 0, 0};
long draws = 0;

} // namespace

NVGLUframebuffer* createFramebuffer(NVGcontext* vg, int w, int h, int imageFlags) {
	NVGLUframebuffer* fb = nvgluCreateFramebuffer(vg, w, h, imageFlags);
	if (fb)
		live().insert(fb);
	return fb;
}

void bindFramebuffer(NVGLUframebuffer* fb) {
	nvgluBindFramebuffer(fb);
}

void deleteFramebuffer(NVGLUframebuffer* fb) {
	if (live().erase(fb))
		nvgluDeleteFramebuffer(fb);
}

int framebufferImage(NVGLUframebuffer* fb) {
	return fb ? fb->image : -1;
}

void beginFramebuffer(int w, int h) {
	glGetIntegerv(GL_VIEWPORT, savedViewport);
	glViewport(0, 0, w, h);
	glClearColor(0, 0, 0, 0);
	glClearStencil(0);
	glClear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
	draws++;
}

void endFramebuffer() {
	glViewport(savedViewport[0], savedViewport[1], savedViewport[2], savedViewport[3]);
}

void releaseFramebuffers(NVGcontext* vg) {
	// Deleting erases from the set, which would invalidate the iterator of a loop over it, so
	// matches are collected first.
	std::vector<NVGLUframebuffer*> gone;
	for (NVGLUframebuffer* fb : live())
		if (fb->ctx == vg)
			gone.push_back(fb);
	for (NVGLUframebuffer* fb : gone)
		deleteFramebuffer(fb);
}

long framebufferDraws() {
	return draws;
}

} // namespace gfx
} // namespace quorbel
