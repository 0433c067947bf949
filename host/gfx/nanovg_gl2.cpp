// NanoVG's OpenGL 2 back end, compiled once for the whole host.
//
// The gl* functions used here (including the GL 2.0 shader entry points) are
// referenced as ordinary external symbols rather than looked up at run time,
// which is why GL_GLEXT_PROTOTYPES is needed. Which library provides them is
// left to the final executable: libOSMesa for offscreen rendering, libGL for a
// window.

#define GL_GLEXT_PROTOTYPES 1
#define NANOVG_GL2_IMPLEMENTATION 1

#include <GL/gl.h>
#include <GL/glext.h>

#include "nanovg.h"

// NanoVG turns OpenGL's scissor test off at every flush, to start from a
// known state. A window that repaints only the part of its picture that
// changed confines a whole NanoVG frame to it with that test, and turns it
// off again itself; so the back end leaves it as it finds it. Nothing else
// here turns it on.
namespace {
void disableAllButScissor(GLenum capability) {
	if (capability != GL_SCISSOR_TEST)
		glDisable(capability);
}
} // namespace
#define glDisable disableAllButScissor
#include "nanovg_gl.h"
#undef glDisable

// NanoVG's framebuffer helpers, which only trust OpenGL 2 to have framebuffer
// objects on macOS; Mesa has them too.
#define NANOVG_FBO_VALID 1
#include "nanovg_gl_utils.h"
