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

// One rectangle of client pixels [x0, x1) x [y0, y1) whose unit k samples the texture that
// spans `size` client pixels from `origin` on, shifted by `shifts[k]` client pixels.
void draw_shifted(const PixelRectC& rect, const double origin[2], const double size[2],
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

// Draws over `rect` the mean of `count` samples of the texture (spanning `size` client
// pixels from `origin`), sample k shifted by `shifts[k]`, mixed over what is there by
// `strength`: in groups of as many samples as there are units, each blended over the last.
void draw_mean(uint32_t texture, int32_t units, const PixelRectC& rect, const double origin[2],
               const double size[2], const double (*shifts)[2], int32_t count, float strength) {
  for (int32_t first = 0; first < count; first += units) {
    const int32_t group = std::min(units, count - first);
    set_mean_units(texture, group, BlurEffectC::group_alpha(first, group, count, strength));
    draw_shifted(rect, origin, size, shifts + first, group);
    reset_units(group);
  }
}

// The samples along x (axis 0) or y (1): `step` client pixels apart, centred on 0.
void line_of_samples(int axis, double step, double (*shifts)[2]) {
  for (int32_t k = 0; k < BlurEffectC::TAPS; ++k) {
    shifts[k][axis] = step * (k - BlurEffectC::STEPS);
    shifts[k][1 - axis] = 0.0;
  }
}

// The textures' images hold red, green, blue and alpha as the frame buffer does (a copy into
// another layout costs several times as much); the drawing uses their colour only.

// Copies the client pixels of `rect` into the texture, whose image is `size` texels (0 x 0
// when it has none): into the image it has when that is their size, else into one made anew
// at their size.
void copy_to(uint32_t texture, int32_t size[2], const GLint frame[4], const PixelRectC& rect) {
  glBindTexture(GL_TEXTURE_2D, texture);
  if (size[0] == rect.width() && size[1] == rect.height()) {
    glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, frame[0] + rect.x0, frame[1] + rect.y0,
                        rect.width(), rect.height());
    return;
  }
  glCopyTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, frame[0] + rect.x0, frame[1] + rect.y0,
                   rect.width(), rect.height(), 0);
  size[0] = rect.width();
  size[1] = rect.height();
}

// Copies the client pixels of `rect` to the same place in the texture whose image is `size`
// texels and spans the client area, `width` x `height`; the image is made first when it has
// another size.
void copy_in_place(uint32_t texture, int32_t size[2], const GLint frame[4], int32_t width,
                   int32_t height, const PixelRectC& rect) {
  glBindTexture(GL_TEXTURE_2D, texture);
  if (size[0] != width || size[1] != height) {
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_BGRA, GL_UNSIGNED_BYTE,
                 nullptr);
    size[0] = width;
    size[1] = height;
  }
  glCopyTexSubImage2D(GL_TEXTURE_2D, 0, rect.x0, rect.y0, frame[0] + rect.x0, frame[1] + rect.y0,
                      rect.width(), rect.height());
}

// Draws the texture that holds the client pixels of `rect` back over the pixels `drawn`,
// texel for texel.
void put_back(uint32_t texture, const PixelRectC& rect, const PixelRectC& drawn) {
  glDisable(GL_BLEND);
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  const double origin[2] = {double(rect.x0), double(rect.y0)};
  const double size[2] = {double(rect.width()), double(rect.height())};
  const double unshifted[1][2] = {{0.0, 0.0}};
  draw_mean(texture, 1, drawn, origin, size, unshifted, 1, 1.0f);
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glEnable(GL_BLEND);
}

// Whether textures of any size are there (OpenGL 2.0 or the extension).
bool any_texture_size() {
  const auto* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
  if (version && version[0] >= '2' && version[0] <= '9') return true;
  const auto* extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
  return extensions && std::strstr(extensions, "GL_ARB_texture_non_power_of_two");
}

}  // namespace

int32_t BlurEffectC::reduction(int32_t rx, int32_t ry) {
  // The samples lie r / STEPS pixels apart: at 1 / d of the size they stay a pixel apart.
  const int32_t r = std::min(rx, ry);
  return r >= 4 * STEPS ? 4 : r >= 2 * STEPS ? 2 : 1;
}

bool BlurEffectC::make_textures() {
  for (int32_t t = 0; t < 2; ++t) {
    uint32_t& texture = textures_[t];
    if (texture && !glIsTexture(texture)) texture = 0;  // the context dropped it
    if (texture) continue;
    sizes_[t][0] = sizes_[t][1] = 0;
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
  // The rows of the first pass at full size: the rectangle's columns, the copied rows.
  const PixelRectC rows{area.x0, copied.y0, area.x1, copied.y1};
  if (area.empty()) return;
  GLint largest = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &largest);
  if (width > largest || height > largest || !any_texture_size()) return;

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
    double shifts[TAPS][2];
    // The screen below the samples' reach, in place in a texture over the client area.
    const int32_t d = reduction(rx, ry);
    const PixelRectC client{0, 0, width, height};
    // At full strength with every sample in one drawing, the second pass replaces what is
    // there: drawn without blending, it gives the same pixels for less.
    const bool opaque = strength >= 1.0f && units >= TAPS;
    const double client_origin[2] = {0.0, 0.0};
    const double client_size[2] = {double(width), double(height)};
    if (d == 1) {
      copy_in_place(textures_[0], sizes_[0], frame, width, height, copied);
      // First pass: the mean of the samples along x, over the rows the second pass reaches;
      // then the screen put back, and the second pass along y over the rectangle.
      line_of_samples(0, rx / double(STEPS), shifts);
      draw_mean(textures_[0], units, rows, client_origin, client_size, shifts, TAPS, 1.0f);
      copy_to(textures_[1], sizes_[1], frame, rows);
      put_back(textures_[0], client, rows);
      glEnable(GL_SCISSOR_TEST);
      const double rows_origin[2] = {double(rows.x0), double(rows.y0)};
      const double rows_size[2] = {double(rows.width()), double(rows.height())};
      line_of_samples(1, ry / double(STEPS), shifts);
      if (opaque) glDisable(GL_BLEND);
      draw_mean(textures_[1], units, area, rows_origin, rows_size, shifts, TAPS, strength);
    } else {
      // The first pass at 1 / d of the size, in the corner of what was copied: its pixel
      // (X, Y) takes the samples along x about the centre of the copy's d x d pixels from
      // (d X, d Y) (between two rows, their mean). Then the screen is put back, and the second
      // pass samples that along y, enlarged, over the rectangle. (The pixels at the edges
      // may take samples up to d pixels past the reach: those are copied too.)
      copy_in_place(textures_[0], sizes_[0], frame, width, height,
                    PixelRectC{clamp_x(copied.x0 - d), clamp_y(copied.y0 - d),
                               clamp_x(copied.x1 + d), clamp_y(copied.y1 + d)});
      const PixelRectC small{copied.x0, copied.y0, copied.x0 + (copied.width() + d - 1) / d,
                             copied.y0 + (copied.height() + d - 1) / d};
      // The client area at 1 / d of its size, placed so that the copy's corner stays put.
      const double reduced_origin[2] = {copied.x0 - copied.x0 / double(d),
                                        copied.y0 - copied.y0 / double(d)};
      const double reduced_size[2] = {width / double(d), height / double(d)};
      line_of_samples(0, rx / double(STEPS * d), shifts);
      draw_mean(textures_[0], units, small, reduced_origin, reduced_size, shifts, TAPS, 1.0f);
      copy_to(textures_[1], sizes_[1], frame, small);
      put_back(textures_[0], client, small);
      glEnable(GL_SCISSOR_TEST);
      const double copied_origin[2] = {double(copied.x0), double(copied.y0)};
      const double enlarged_size[2] = {double(small.width() * d), double(small.height() * d)};
      line_of_samples(1, ry / double(STEPS), shifts);
      if (opaque) glDisable(GL_BLEND);
      draw_mean(textures_[1], units, area, copied_origin, enlarged_size, shifts, TAPS, strength);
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
