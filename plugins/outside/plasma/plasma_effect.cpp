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

  // Each vertex of the grid once, row by row, then every cell as the two triangles a strip
  // along its row would make of it (meeting on the diagonal from (row + 1, column) to
  // (row, column + 1)), all in one drawing.
  constexpr int32_t SIDE = GRID + 1;
  const float x0 = box.corner[0].x, y0 = box.corner[0].y;
  const float w = box.corner[1].x - x0, h = box.corner[1].y - y0;
  vertices_.resize(size_t(SIDE) * SIDE * 2);
  colors_.resize(size_t(SIDE) * SIDE * 4);
  for (int32_t row = 0; row < SIDE; ++row) {
    for (int32_t column = 0; column < SIDE; ++column) {
      const size_t i = size_t(row) * SIDE + size_t(column);
      const float u = float(column) / GRID, v = float(row) / GRID;
      const float f = wave(u, v, now, speed, scale);
      vertices_[i * 2] = x0 + u * w;
      vertices_[i * 2 + 1] = y0 + v * h;
      colors_[i * 4] = c1.r + (c2.r - c1.r) * f;
      colors_[i * 4 + 1] = c1.g + (c2.g - c1.g) * f;
      colors_[i * 4 + 2] = c1.b + (c2.b - c1.b) * f;
      colors_[i * 4 + 3] = c1.a + (c2.a - c1.a) * f;
    }
  }
  if (indices_.empty()) {
    indices_.reserve(size_t(GRID) * GRID * 6);
    for (int32_t row = 0; row < GRID; ++row) {
      for (int32_t column = 0; column < GRID; ++column) {
        const auto at = [&](int32_t r, int32_t c) { return uint16_t(r * SIDE + c); };
        indices_.insert(indices_.end(), {at(row, column), at(row + 1, column),
                                         at(row, column + 1), at(row + 1, column),
                                         at(row, column + 1), at(row + 1, column + 1)});
      }
    }
  }
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_BLEND);
  glShadeModel(GL_SMOOTH);
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_COLOR_ARRAY);
  glVertexPointer(2, GL_FLOAT, 0, vertices_.data());
  glColorPointer(4, GL_FLOAT, 0, colors_.data());
  glDrawElements(GL_TRIANGLES, GLsizei(indices_.size()), GL_UNSIGNED_SHORT, indices_.data());
  glDisableClientState(GL_COLOR_ARRAY);
  glDisableClientState(GL_VERTEX_ARRAY);
}
