/*
 * Saves and restores the two fixed-function matrices, popping in the reverse order of the pushes.
 */
#include "engine/render/GlImageBindApi.hpp"

#include <GL/gl.h>

void GlImageBindApi::SaveMatrices() {
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
}

void GlImageBindApi::RestoreMatrices() {
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
}
