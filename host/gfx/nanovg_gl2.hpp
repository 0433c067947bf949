#pragma once

// Declarations of NanoVG's OpenGL 2 back end (nvgCreateGL2, nvgDeleteGL2,
// ...), which is built in nanovg_gl2.cpp. nanovg_gl.h declares them only
// when told which back end is meant, and needs GLuint from GL/gl.h.

#include <GL/gl.h>

#include "nanovg.h"

#ifndef NANOVG_GL2
#define NANOVG_GL2 1
#endif
#include "nanovg_gl.h"
