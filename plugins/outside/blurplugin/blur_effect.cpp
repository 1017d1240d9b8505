#include "plugins/outside/blurplugin/blur_effect.hpp"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "sdk/device.hpp"

namespace {

// A pixel rectangle, x0 <= x1 and y0 <= y1.
struct PixelRectC {
  int32_t x0, y0, x1, y1;
  int32_t width() const { return x1 - x0; }
  int32_t height() const { return y1 - y0; }
  bool empty() const { return x1 <= x0 || y1 <= y0; }
};

}  // namespace

BlurEffectC::BlurEffectC() {
  BasicParamGroupC* blur = add_group("Blur");
  blur->add_param(
      FloatParameterC::create(blur, "Radius", 4.0f, RADIUS_ID, 0, true, 0.0f, 64.0f, 0.5f));
  blur->add_param(
      FloatParameterC::create(blur, "Strength", 1.0f, STRENGTH_ID, 0, true, 0.0f, 1.0f, 0.05f));
}

BlurEffectC::~BlurEffectC() {
  for (uint32_t texture : textures_)
    if (texture) glDeleteTextures(1, &texture);
}

DataObjectC* BlurEffectC::create() const { return new BlurEffectC; }

EditObjectC* BlurEffectC::create_linked(EditObjectC* original) const {
  return new BlurEffectC(original);
}

ClassUidC BlurEffectC::get_class_uid() const { return UID; }

const char* BlurEffectC::get_class_name() const { return NAME; }

float BlurEffectC::group_alpha(int32_t first, int32_t size, int32_t count, float strength) {
  // The samples drawn after these scale what they leave by (1 - their alphas); these must
  // reach the weight size * w after them, which leaves 1 - (count - first - size) w to draw
  // into.
  const float w = strength / float(count);
  return float(size) * w / (1.0f - float(count - first - size) * w);
}

namespace {

// Texture units that average samples in one drawing, with the samples' texture bound to each:
// unit 0 takes its sample, unit k mixes its own into the mean of those before it by 1 / (k + 1)
// (the constant colour's alpha), so the last unit gives the mean of all. The alpha of every
// fragment is unit 0's constant alpha, for the blending of one group over what lies below.
void set_mean_units(uint32_t texture, int32_t units, float alpha) {
  for (int32_t k = 0; k < units; ++k) {
    glActiveTexture(GLenum(GL_TEXTURE0 + k));
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
    const GLfloat constant[4] = {0.0f, 0.0f, 0.0f, k == 0 ? alpha : 1.0f / float(k + 1)};
    glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, constant);
    glTexEnvi(GL_TEXTURE_ENV, GL_RGB_SCALE, 1);
    glTexEnvi(GL_TEXTURE_ENV, GL_ALPHA_SCALE, 1);
    if (k == 0) {
      glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, GL_REPLACE);
      glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_RGB, GL_TEXTURE);
      glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_RGB, GL_SRC_COLOR);
      glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA, GL_REPLACE);
      glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_ALPHA, GL_CONSTANT);
      glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_ALPHA, GL_SRC_ALPHA);
    } else {
      glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, GL_INTERPOLATE);
      glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_RGB, GL_TEXTURE);
      glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_RGB, GL_SRC_COLOR);
      glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_RGB, GL_PREVIOUS);
      glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND1_RGB, GL_SRC_COLOR);
      glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE2_RGB, GL_CONSTANT);
      glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND2_RGB, GL_SRC_ALPHA);
      glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA, GL_REPLACE);
      glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_ALPHA, GL_PREVIOUS);
      glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_ALPHA, GL_SRC_ALPHA);
    }
  }
  glActiveTexture(GL_TEXTURE0);
}

// Leaves unit 0 alone, with its texture and REPLACE, and every other unit off.
void reset_units(int32_t units) {
  for (int32_t k = units - 1; k >= 0; --k) {
    glActiveTexture(GLenum(GL_TEXTURE0 + k));
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    if (k > 0) glDisable(GL_TEXTURE_2D);
  }
}

// One rectangle of client pixels [x0, x1) x [y0, y1) whose unit k samples the texture of
// `size` pixels, which holds the client pixels from `origin` on, shifted by `shifts[k]`.
void draw_shifted(const PixelRectC& rect, const int32_t origin[2], const int32_t size[2],
                  const double (*shifts)[2], int32_t units) {
  glBegin(GL_QUADS);
  auto vertex = [&](double x, double y) {
    for (int32_t k = 0; k < units; ++k) {
      glMultiTexCoord2d(GLenum(GL_TEXTURE0 + k), (x + shifts[k][0] - origin[0]) / size[0],
                        (y + shifts[k][1] - origin[1]) / size[1]);
    }
    glVertex2d(x, y);
  };
  vertex(rect.x0, rect.y0);
  vertex(rect.x1, rect.y0);
  vertex(rect.x1, rect.y1);
  vertex(rect.x0, rect.y1);
  glEnd();
}

// Whether textures of any size are there (OpenGL 2.0 or the extension).
bool any_texture_size() {
  const auto* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
  if (version && version[0] >= '2' && version[0] <= '9') return true;
  const auto* extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
  return extensions && std::strstr(extensions, "GL_ARB_texture_non_power_of_two");
}

}  // namespace

bool BlurEffectC::make_textures() {
  for (uint32_t& texture : textures_) {
    if (texture && !glIsTexture(texture)) texture = 0;  // the context dropped it
    if (texture) continue;
    glGenTextures(1, &texture);
    if (!texture) return false;
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // Samples past the copied pixels (at the edges of the client area) take the edge's.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  }
  return true;
}

void BlurEffectC::render(int32_t time, DeviceSetC* devices, TimeBaseC*) {
  const Box2C box = place(time);
  GfxViewportC* viewport = find_viewport(devices);
  if (!viewport) return;
  const ParamGroupC* blur = get_group(1);
  float radius = 0.0f, strength = 0.0f;
  static_cast<FloatParameterC*>(blur->get_param(0))->get_value(time, &radius);
  static_cast<FloatParameterC*>(blur->get_param(1))->get_value(time, &strength);
  if (!(radius > 0.0f) || !(strength > 0.0f)) return;
  strength = std::min(strength, 1.0f);

  // The rectangle in client pixels, inside the client area.
  const Vec2C a = viewport->layout_to_client(box.corner[0]);
  const Vec2C b = viewport->layout_to_client(box.corner[1]);
  const Vec2C r = viewport->delta_layout_to_client(Vec2C(radius, radius));
  const int32_t width = viewport->get_width(), height = viewport->get_height();
  // (A coordinate that is not a number counts as 0.)
  auto clamp_x = [&](double x) { return x > 0.0 ? int32_t(std::min(x, double(width))) : 0; };
  auto clamp_y = [&](double y) { return y > 0.0 ? int32_t(std::min(y, double(height))) : 0; };
  const PixelRectC area{clamp_x(std::floor(std::min(a.x, b.x))),
                        clamp_y(std::floor(std::min(a.y, b.y))),
                        clamp_x(std::ceil(std::max(a.x, b.x))),
                        clamp_y(std::ceil(std::max(a.y, b.y)))};
  const int32_t rx = clamp_x(std::ceil(std::fabs(r.x))), ry = clamp_y(std::ceil(std::fabs(r.y)));
  // What the samples may reach: the rectangle and a radius around it.
  const PixelRectC copied{clamp_x(area.x0 - rx), clamp_y(area.y0 - ry), clamp_x(area.x1 + rx),
                          clamp_y(area.y1 + ry)};
  // The rows of the first pass: the rectangle's columns, the copied rows.
  const PixelRectC rows{area.x0, copied.y0, area.x1, copied.y1};
  if (area.empty()) return;
  GLint largest = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &largest);
  if (copied.width() > largest || copied.height() > largest || !any_texture_size()) return;

  // Every state the drawing relies on is set here and restored at the end.
  glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_TEXTURE_BIT |
               GL_POLYGON_BIT | GL_CURRENT_BIT | GL_LIGHTING_BIT | GL_SCISSOR_BIT);
  GLint units = 1;
  glGetIntegerv(GL_MAX_TEXTURE_UNITS, &units);
  units = std::clamp<GLint>(units, 1, TAPS);
  for (GLint k = 0; k < units; ++k) {
    glActiveTexture(GLenum(GL_TEXTURE0 + k));
    glMatrixMode(GL_TEXTURE);
    glPushMatrix();
    glLoadIdentity();
    glDisable(GL_TEXTURE_1D);
    glDisable(GL_TEXTURE_3D);
    glDisable(GL_TEXTURE_CUBE_MAP);
    glDisable(GL_TEXTURE_GEN_S);
    glDisable(GL_TEXTURE_GEN_T);
    glDisable(GL_TEXTURE_GEN_R);
    glDisable(GL_TEXTURE_GEN_Q);
    glDisable(GL_TEXTURE_2D);
  }
  glActiveTexture(GL_TEXTURE0);
  glMatrixMode(GL_MODELVIEW);
  glDisable(GL_DEPTH_TEST);
  glDepthMask(GL_FALSE);
  glDisable(GL_CULL_FACE);
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  glDisable(GL_LIGHTING);
  glDisable(GL_ALPHA_TEST);
  glDisable(GL_STENCIL_TEST);
  glDisable(GL_FOG);
  glDisable(GL_COLOR_LOGIC_OP);
  glDisable(GL_DITHER);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glEnable(GL_BLEND);

  GLint frame[4];
  glGetIntegerv(GL_VIEWPORT, frame);
  viewport->set_ortho_pixels(box, -1.0f, 1.0f);
  // The first pass and the putting back write rows beyond the rectangle.
  glDisable(GL_SCISSOR_TEST);
  if (make_textures()) {
    const int32_t copied_origin[2] = {copied.x0, copied.y0};
    const int32_t copied_size[2] = {copied.width(), copied.height()};
    const int32_t rows_origin[2] = {rows.x0, rows.y0};
    const int32_t rows_size[2] = {rows.width(), rows.height()};
    double shifts[TAPS][2];
    // The screen below the samples' reach.
    glBindTexture(GL_TEXTURE_2D, textures_[0]);
    glCopyTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, frame[0] + copied.x0, frame[1] + copied.y0,
                     copied.width(), copied.height(), 0);
    // First pass: the mean of the samples along x, over the rows the second pass reaches.
    for (int32_t first = 0; first < TAPS; first += units) {
      const int32_t size = std::min<int32_t>(units, TAPS - first);
      for (int32_t k = 0; k < size; ++k) {
        shifts[k][0] = double(rx) * (first + k - STEPS) / STEPS;
        shifts[k][1] = 0.0;
      }
      set_mean_units(textures_[0], size, group_alpha(first, size, TAPS, 1.0f));
      draw_shifted(rows, copied_origin, copied_size, shifts, size);
      reset_units(size);
    }
    glBindTexture(GL_TEXTURE_2D, textures_[1]);
    glCopyTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, frame[0] + rows.x0, frame[1] + rows.y0,
                     rows.width(), rows.height(), 0);
    // The screen put back as it was, texel for texel.
    glDisable(GL_BLEND);
    glBindTexture(GL_TEXTURE_2D, textures_[0]);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    set_mean_units(textures_[0], 1, 1.0f);
    const double unshifted[1][2] = {{0.0, 0.0}};
    draw_shifted(rows, copied_origin, copied_size, unshifted, 1);
    reset_units(1);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glEnable(GL_BLEND);
    // Second pass: the mean of the first pass's along y, mixed over the rectangle by the
    // strength.
    glEnable(GL_SCISSOR_TEST);
    for (int32_t first = 0; first < TAPS; first += units) {
      const int32_t size = std::min<int32_t>(units, TAPS - first);
      for (int32_t k = 0; k < size; ++k) {
        shifts[k][0] = 0.0;
        shifts[k][1] = double(ry) * (first + k - STEPS) / STEPS;
      }
      set_mean_units(textures_[1], size, group_alpha(first, size, TAPS, strength));
      draw_shifted(area, rows_origin, rows_size, shifts, size);
      reset_units(size);
    }
  }
  for (GLint k = units - 1; k >= 0; --k) {
    glActiveTexture(GLenum(GL_TEXTURE0 + k));
    glMatrixMode(GL_TEXTURE);
    glPopMatrix();
  }
  glMatrixMode(GL_MODELVIEW);
  glPopAttrib();
}
