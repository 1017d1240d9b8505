#include "plugins/outside/plasma/plasma_effect.hpp"

#include <GL/gl.h>

#include <cmath>
#include <vector>

PlasmaEffectC::PlasmaEffectC() {
  BasicParamGroupC* plasma = add_group("Plasma");
  plasma->add_param(ColorParameterC::create(plasma, "Color 1", RgbaC(0.1f, 0.0f, 0.4f, 1.0f),
                                            COLOR1_ID, 0, true));
  plasma->add_param(ColorParameterC::create(plasma, "Color 2", RgbaC(1.0f, 0.6f, 0.1f, 1.0f),
                                            COLOR2_ID, 0, true));
  plasma->add_param(
      FloatParameterC::create(plasma, "Speed", 1.0f, SPEED_ID, 0, true, -20.0f, 20.0f, 0.1f));
  plasma->add_param(
      FloatParameterC::create(plasma, "Scale", 1.0f, SCALE_ID, 0, true, 0.1f, 20.0f, 0.1f));
}

DataObjectC* PlasmaEffectC::create() const { return new PlasmaEffectC; }

EditObjectC* PlasmaEffectC::create_linked(EditObjectC* original) const {
  return new PlasmaEffectC(original);
}

ClassUidC PlasmaEffectC::get_class_uid() const { return UID; }

const char* PlasmaEffectC::get_class_name() const { return NAME; }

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

  // One row of the grid at a time, as a strip of two vertices per column.
  const float x0 = box.corner[0].x, y0 = box.corner[0].y;
  const float w = box.corner[1].x - x0, h = box.corner[1].y - y0;
  std::vector<float> vertices, colors;
  vertices.reserve((GRID + 1) * 4);
  colors.reserve((GRID + 1) * 8);
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_BLEND);
  glShadeModel(GL_SMOOTH);
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_COLOR_ARRAY);
  for (int32_t row = 0; row < GRID; ++row) {
    vertices.clear();
    colors.clear();
    for (int32_t column = 0; column <= GRID; ++column) {
      for (int32_t k = 0; k < 2; ++k) {
        const float u = float(column) / GRID, v = float(row + k) / GRID;
        const float f = wave(u, v, now, speed, scale);
        vertices.insert(vertices.end(), {x0 + u * w, y0 + v * h});
        colors.insert(colors.end(), {c1.r + (c2.r - c1.r) * f, c1.g + (c2.g - c1.g) * f,
                                     c1.b + (c2.b - c1.b) * f, c1.a + (c2.a - c1.a) * f});
      }
    }
    glVertexPointer(2, GL_FLOAT, 0, vertices.data());
    glColorPointer(4, GL_FLOAT, 0, colors.data());
    glDrawArrays(GL_TRIANGLE_STRIP, 0, GLsizei(vertices.size() / 2));
  }
  glDisableClientState(GL_COLOR_ARRAY);
  glDisableClientState(GL_VERTEX_ARRAY);
}
