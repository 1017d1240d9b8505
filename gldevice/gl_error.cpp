/*
 * Takes one pending error from OpenGL per call, so when several are queued the later ones wait for
 * later calls.
 */
#include "gldevice/gl_error.hpp"

#include <GL/gl.h>
#include <GL/glu.h>

#include "platform/debug.hpp"

bool gl_error(const char* text) {
  const GLenum error = glGetError();
  if (error == GL_NO_ERROR) return false;
  const GLubyte* description = gluErrorString(error);
  plat::debug_printf("%s %s\n", text, description ? reinterpret_cast<const char*>(description) : "");
  return true;
}
