/*
 * For each frame, samples the parameters at the given time, computes 49 by 49 blend factors with
 * wave, mixes the two colours into a byte buffer and uploads it to a corner of a 64 by 64 texture
 * that is drawn as one quad. The constructor and render are tied by position: render fetches the
 * parameters by group and index, not by id. The texture is made on the first draw and kept for
 * later ones, so drawing and destruction both need the GL context current.
 */
#include "plugins/outside/plasma/plasma_effect.hpp"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <vector>

PlasmaEffectC::PlasmaEffectC() {
  BasicParamGroupC* plasma = add_group("Plasma");
  // The order of these calls counts: render casts parameters 0 and 1 to colours and 2 and 3 to
  // floats without checking.
  plasma->add_param(ColorParameterC::create(plasma, "Color 1", RgbaC(0.1f, 0.0f, 0.4f, 1.0f),
                                            COLOR1_ID, 0, true));
  plasma->add_param(ColorParameterC::create(plasma, "Color 2", RgbaC(1.0f, 0.6f, 0.1f, 1.0f),
                                            COLOR2_ID, 0, true));
  // A negative speed runs the motion backwards, since wave multiplies it into the time; 0 freezes
  // it.
  plasma->add_param(
      FloatParameterC::create(plasma, "Speed", 1.0f, SPEED_ID, 0, true, -20.0f, 20.0f, 0.1f));
  plasma->add_param(
      FloatParameterC::create(plasma, "Scale", 1.0f, SCALE_ID, 0, true, 0.1f, 20.0f, 0.1f));
}

DataObjectC* PlasmaEffectC::create() const { return new PlasmaEffectC; }

PlasmaEffectC::~PlasmaEffectC() {
  if (texture_) glDeleteTextures(1, &texture_);
}

EditObjectC* PlasmaEffectC::create_linked(EditObjectC* original) const {
  return new PlasmaEffectC(original);
}

ClassUidC PlasmaEffectC::get_class_uid() const { return UID; }

const char* PlasmaEffectC::get_class_name() const { return NAME; }

// Example: u = v = 0.5 at 0 seconds with scale 1 gives x = y = pi and a distance of 0.3 from the
// moving centre. The four sines are 0, 0.588, 0 and 0.309, so the result is 0.5 + 0.897 / 8, about
// 0.61.
float PlasmaEffectC::wave(float u, float v, double seconds, float speed, float scale) {
  constexpr double TWO_PI = 6.283185307179586;
  const double t = seconds * speed;
  const double x = u * scale * TWO_PI;
  const double y = v * scale * TWO_PI;
  const double cx = u - 0.5 + 0.3 * std::sin(t * 0.7);
  const double cy = v - 0.5 + 0.3 * std::cos(t * 0.5);
  const double sum = std::sin(x + t) + std::sin(y * 0.8 - t * 1.3) +
                     std::sin((x + y) * 0.5 + t * 0.6) +
                     std::sin(std::sqrt(cx * cx + cy * cy) * scale * TWO_PI * 1.5 - t);
  return float(0.5 + sum / 8.0);  // the sum lies within [-4, 4]
}

void PlasmaEffectC::render(int32_t time, DeviceSetC* devices, TimeBaseC* time_base) {
  const Box2C box = place(time);
  if (!begin_layout(devices, box)) return;
  const ParamGroupC* plasma = get_group(1);
  RgbaC c1, c2;
  float speed = 0.0f, scale = 1.0f;
  static_cast<ColorParameterC*>(plasma->get_param(0))->get_value(time, &c1);
  static_cast<ColorParameterC*>(plasma->get_param(1))->get_value(time, &c2);
  static_cast<FloatParameterC*>(plasma->get_param(2))->get_value(time, &speed);
  static_cast<FloatParameterC*>(plasma->get_param(3))->get_value(time, &scale);
  const double now = seconds(time, time_base);

  // The grid's colours, a texel per vertex, filtered between them over one quad.
  constexpr int32_t SIDE = GRID + 1;
  // 49 * 49 * 4 = 9604 bytes; the size never changes, so later frames reuse the memory.
  texels_.resize(size_t(SIDE) * SIDE * 4);
  const auto unit = [](float value) {  // (not a number counts as 0)
    return uint8_t((value > 0.0f ? std::min(value, 1.0f) : 0.0f) * 255.0f + 0.5f);
  };
  for (int32_t row = 0; row < SIDE; ++row) {
    for (int32_t column = 0; column < SIDE; ++column) {
      const size_t i = (size_t(row) * SIDE + size_t(column)) * 4;
      const float f = wave(float(column) / GRID, float(row) / GRID, now, speed, scale);
      // A factor of 0 gives the first colour and 1 the second.
      texels_[i] = unit(c1.r + (c2.r - c1.r) * f);
      texels_[i + 1] = unit(c1.g + (c2.g - c1.g) * f);
      texels_[i + 2] = unit(c1.b + (c2.b - c1.b) * f);
      texels_[i + 3] = unit(c1.a + (c2.a - c1.a) * f);
    }
  }
  if (!make_texture()) return;

  glPushAttrib(GL_ENABLE_BIT | GL_TEXTURE_BIT | GL_COLOR_BUFFER_BIT | GL_POLYGON_BIT);
  // In fixed-function GL an enabled 3D or cube map target takes precedence over the 2D one, and
  // coordinate generation would replace the coordinates given below.
  for (GLenum target : {GL_TEXTURE_1D, GL_TEXTURE_3D, GL_TEXTURE_CUBE_MAP, GL_TEXTURE_GEN_S,
                        GL_TEXTURE_GEN_T, GL_TEXTURE_GEN_R, GL_TEXTURE_GEN_Q, GL_BLEND})
    glDisable(target);
  glEnable(GL_TEXTURE_2D);
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  // Bound after the push, so that the pop brings back the caller's binding.
  glBindTexture(GL_TEXTURE_2D, texture_);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, SIDE, SIDE, GL_RGBA, GL_UNSIGNED_BYTE, texels_.data());
  // Pixel store settings are not covered by glPushAttrib, so the GL default of 4 is set by hand.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  glMatrixMode(GL_TEXTURE);
  glPushMatrix();
  glLoadIdentity();
  // The texel centres 0 .. GRID lie on the rectangle's edges and the grid lines between.
  const float s0 = 0.5f / TEXTURE_SIZE, s1 = (GRID + 0.5f) / TEXTURE_SIZE;
  const float x0 = box.corner[0].x, y0 = box.corner[0].y;
  const float x1 = box.corner[1].x, y1 = box.corner[1].y;
  // With the numbers put in, s0 = 0.5 / 64 and s1 = 48.5 / 64, so the unfilled part of the texture
  // is never sampled.
  glBegin(GL_QUADS);
  glTexCoord2f(s0, s0);
  glVertex2f(x0, y0);
  glTexCoord2f(s1, s0);
  glVertex2f(x1, y0);
  glTexCoord2f(s1, s1);
  glVertex2f(x1, y1);
  glTexCoord2f(s0, s1);
  glVertex2f(x0, y1);
  glEnd();
  glPopMatrix();
  // The pushed attributes do not include the matrix mode, so it is set explicitly.
  glMatrixMode(GL_MODELVIEW);
  glPopAttrib();
  // What the drawing leaves for the effects after it, as it always has.
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_BLEND);
  glShadeModel(GL_SMOOTH);
}

bool PlasmaEffectC::make_texture() {
  if (texture_ && !glIsTexture(texture_)) texture_ = 0;  // the context dropped it
  if (texture_) return true;
  glGenTextures(1, &texture_);
  if (!texture_) return false;
  // A generated name becomes a texture at its first bind; without it glIsTexture would deny the
  // name on the next frame.
  glBindTexture(GL_TEXTURE_2D, texture_);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, TEXTURE_SIZE, TEXTURE_SIZE, 0, GL_RGBA,
               GL_UNSIGNED_BYTE, nullptr);
  // The default minifying filter expects mipmaps; with the single level made here, the texture
  // would be incomplete and not be applied.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  return true;
}
