#include "plugins/outside/blurplugin/blur_effect.hpp"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>

#include "sdk/device.hpp"

namespace {

// A pixel rectangle, x0 <= x1 and y0 <= y1.
struct PixelRectC {
  int32_t x0, y0, x1, y1;
  int32_t width() const { return x1 - x0; }
  int32_t height() const { return y1 - y0; }
  bool empty() const { return x1 <= x0 || y1 <= y0; }
};

int32_t next_power_of_two(int32_t n) {
  int32_t p = 1;
  while (p < n) p *= 2;
  return p;
}

}  // namespace

BlurEffectC::BlurEffectC() {
  BasicParamGroupC* blur = add_group("Blur");
  blur->add_param(
      FloatParameterC::create(blur, "Radius", 4.0f, RADIUS_ID, 0, true, 0.0f, 64.0f, 0.5f));
  blur->add_param(
      FloatParameterC::create(blur, "Strength", 1.0f, STRENGTH_ID, 0, true, 0.0f, 1.0f, 0.05f));
}

BlurEffectC::~BlurEffectC() {
  if (texture_) glDeleteTextures(1, &texture_);
}

DataObjectC* BlurEffectC::create() const { return new BlurEffectC; }

EditObjectC* BlurEffectC::create_linked(EditObjectC* original) const {
  return new BlurEffectC(original);
}

ClassUidC BlurEffectC::get_class_uid() const { return UID; }

const char* BlurEffectC::get_class_name() const { return NAME; }

float BlurEffectC::pass_alpha(int32_t n, int32_t count, float strength) {
  // The passes after n scale what pass n leaves by (1 - their alphas); this one must reach
  // the weight w after them, which leaves 1 - (count - n) w for it to draw into.
  const float w = strength / float(count);
  return w / (1.0f - float(count - n) * w);
}

bool BlurEffectC::bind_texture(int32_t width, int32_t height) {
  if (texture_ && !glIsTexture(texture_)) texture_ = 0;  // the context dropped it
  if (!texture_) {
    glGenTextures(1, &texture_);
    texture_width_ = texture_height_ = 0;
  }
  if (!texture_) return false;
  glBindTexture(GL_TEXTURE_2D, texture_);
  if (texture_width_ < width || texture_height_ < height) {
    GLint largest = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &largest);
    const int32_t w = next_power_of_two(std::max(width, texture_width_));
    const int32_t h = next_power_of_two(std::max(height, texture_height_));
    if (w > largest || h > largest) return false;
    texture_width_ = w;
    texture_height_ = h;
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, texture_width_, texture_height_, 0, GL_RGB,
                 GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP);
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
  if (area.empty() || !bind_texture(copied.width(), copied.height())) return;

  GLint frame[4];
  glGetIntegerv(GL_VIEWPORT, frame);
  glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, frame[0] + copied.x0, frame[1] + copied.y0,
                      copied.width(), copied.height());

  viewport->set_ortho_pixels(box, -1.0f, 1.0f);
  glEnable(GL_TEXTURE_2D);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  const int32_t count = (2 * STEPS + 1) * (2 * STEPS + 1);
  int32_t n = 1;  // the unshifted sample is the screen itself
  glBegin(GL_QUADS);
  for (int32_t i = -STEPS; i <= STEPS; ++i) {
    for (int32_t j = -STEPS; j <= STEPS; ++j) {
      if (i == 0 && j == 0) continue;
      glColor4f(1.0f, 1.0f, 1.0f, pass_alpha(++n, count, strength));
      const double dx = double(rx) * i / STEPS, dy = double(ry) * j / STEPS;
      // The pixels whose shifted sample lies inside what was copied.
      const double x0 = std::max<double>(area.x0, copied.x0 - dx);
      const double x1 = std::min<double>(area.x1, copied.x1 - dx);
      const double y0 = std::max<double>(area.y0, copied.y0 - dy);
      const double y1 = std::min<double>(area.y1, copied.y1 - dy);
      if (x1 <= x0 || y1 <= y0) continue;
      auto vertex = [&](double x, double y) {
        glTexCoord2d((x + dx - copied.x0) / texture_width_, (y + dy - copied.y0) / texture_height_);
        glVertex2d(x, y);
      };
      vertex(x0, y0);
      vertex(x1, y0);
      vertex(x1, y1);
      vertex(x0, y1);
    }
  }
  glEnd();
  glDisable(GL_BLEND);
  glDisable(GL_TEXTURE_2D);
}
