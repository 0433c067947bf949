#pragma once

// OpenGL framebuffers for the host's FramebufferWidget, on the current
// context. Whoever makes a context hands these to the host's window:
//
//     setFramebufferFunctions(window.framebuffers);
//
// and calls releaseFramebuffers(vg) before deleting the NanoVG context, so
// that widgets that outlive it let go of nothing twice.

#include "nanovg.h"

struct NVGLUframebuffer;

namespace quorbel {
namespace gfx {

NVGLUframebuffer* createFramebuffer(NVGcontext* vg, int w, int h, int imageFlags);
void bindFramebuffer(NVGLUframebuffer* fb);
// Frees a framebuffer made by createFramebuffer and not yet released.
void deleteFramebuffer(NVGLUframebuffer* fb);
int framebufferImage(NVGLUframebuffer* fb);
void beginFramebuffer(int w, int h);
void endFramebuffer();
// Frees every framebuffer made on vg; later deletes of them do nothing.
void releaseFramebuffers(NVGcontext* vg);
// How many framebuffers have been drawn into (beginFramebuffer calls).
long framebufferDraws();

template <class Functions>
void setFramebufferFunctions(Functions& f) {
	f.create = createFramebuffer;
	f.bind = bindFramebuffer;
	f.destroy = deleteFramebuffer;
	f.image = framebufferImage;
	f.begin = beginFramebuffer;
	f.end = endFramebuffer;
}

} // namespace gfx
} // namespace quorbel
