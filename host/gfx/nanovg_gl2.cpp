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
#include "nanovg_gl.h"

// NanoVG's framebuffer helpers, which only trust OpenGL 2 to have framebuffer
// objects on macOS; Mesa has them too.
#define NANOVG_FBO_VALID 1
#include "nanovg_gl_utils.h"
