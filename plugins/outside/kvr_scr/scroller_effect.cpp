/*
 * Draws a line of text as one filled quad per lit glyph pixel, shifted with time. `render` places
 * the rectangle, reads the four parameters, asks `travel` for the shift and has `build_quads` fill
 * `quads_`, which OpenGL then reads as a vertex array. `quads_` is rebuilt on each drawing and is
 * a member so that its storage can be reused.
 */
#include "plugins/outside/kvr_scr/scroller_effect.hpp"

#include <GL/gl.h>

#include <cmath>

#include "plugins/outside/kvr_scr/bitmap_font.hpp"
#include "sdk/file_parameter.hpp"

ScrollerEffectC::ScrollerEffectC() {
  // `render` fetches these by position, not by id, so the order added here must match its
  // get_param(0) to get_param(3).
  BasicParamGroupC* scroller = add_group("Scroller");
  scroller->add_param(TextParameterC::create(scroller, "Text", "HELLO FROM THE DEMO TEAM",
                                             TEXT_ID, 0));
  scroller->add_param(FloatParameterC::create(scroller, "Font Size", 32.0f, FONT_SIZE_ID, 0,
                                              true, 1.0f, 480.0f, 1.0f));
  scroller->add_param(FloatParameterC::create(scroller, "Speed", 120.0f, SPEED_ID, 0, true,
                                              -2000.0f, 2000.0f, 1.0f));
  scroller->add_param(ColorParameterC::create(scroller, "Color", RgbaC(1.0f, 1.0f, 1.0f, 1.0f),
                                              COLOR_ID, 0, true));
}

DataObjectC* ScrollerEffectC::create() const { return new ScrollerEffectC; }

EditObjectC* ScrollerEffectC::create_linked(EditObjectC* original) const {
  return new ScrollerEffectC(original);
}

ClassUidC ScrollerEffectC::get_class_uid() const { return UID; }

const char* ScrollerEffectC::get_class_name() const { return NAME; }

double ScrollerEffectC::travel(double seconds, float speed, double width, double text_width) {
  // One round takes the text from just beyond the right edge to just beyond the left. 24
  // characters at size 32 are 576 wide; in a width of 640 the period is 1216, so at speed 120 the
  // shift after 11 seconds is 1320 - 1216 = 104.
  const double period = width + text_width;
  if (!(period > 0.0)) return 0.0;
  const double moved = std::fmod(seconds * speed, period);
  // fmod keeps the sign of its first argument, so a negative speed needs the period added: -120
  // becomes 1096 of 1216.
  return moved < 0.0 ? moved + period : moved;
}

void ScrollerEffectC::build_quads(const std::string& text, Vec2C origin, float pixel,
                                  const Box2C& box) {
  quads_.clear();
  for (size_t i = 0; i < text.size(); ++i) {
    const float left = origin.x + float(i) * CELL_WIDTH * pixel;
    // Skips cells wholly outside the box; those partly inside are built whole and left to the
    // clipping set by `begin_layout`.
    if (left + CELL_WIDTH * pixel < box.corner[0].x || left > box.corner[1].x) continue;
    for (int32_t y = 0; y < GLYPH_HEIGHT; ++y) {
      // Row 0 is the top; the cell's bottom row stays empty below the glyph.
      const float bottom = origin.y + float(CELL_HEIGHT - 1 - y) * pixel;
      for (int32_t x = 0; x < GLYPH_WIDTH; ++x) {
        if (!glyph_pixel(text[i], x, y)) continue;
        const float x0 = left + float(x) * pixel, x1 = x0 + pixel, y1 = bottom + pixel;
        // Four corners of two floats, in order around the pixel from the lower left, as GL_QUADS
        // expects.
        quads_.insert(quads_.end(), {x0, bottom, x1, bottom, x1, y1, x0, y1});
      }
    }
  }
}

void ScrollerEffectC::render(int32_t time, DeviceSetC* devices, TimeBaseC* time_base) {
  // Placed before the viewport is asked for, so the bounding box is updated even when nothing can
  // be drawn.
  const Box2C box = place(time);
  if (!begin_layout(devices, box)) return;
  const ParamGroupC* scroller = get_group(1);
  const std::string text =
      static_cast<TextParameterC*>(scroller->get_param(0))->get_value(time, nullptr, 0);
  float font_size = 0.0f, speed = 0.0f;
  RgbaC color;
  static_cast<FloatParameterC*>(scroller->get_param(1))->get_value(time, &font_size);
  static_cast<FloatParameterC*>(scroller->get_param(2))->get_value(time, &speed);
  static_cast<ColorParameterC*>(scroller->get_param(3))->get_value(time, &color);
  if (text.empty() || !(font_size > 0.0f)) return;

  const float pixel = font_size / CELL_HEIGHT;
  const double width = box.corner[1].x - box.corner[0].x;
  const double text_width = double(text.size()) * CELL_WIDTH * pixel;
  const double moved = travel(seconds(time, time_base), speed, width, text_width);
  // A shift of 0 puts the text's left end on the right edge.
  const float left = float(box.corner[1].x - moved);
  const float bottom = (box.corner[0].y + box.corner[1].y - font_size) * 0.5f;
  build_quads(text, Vec2C(left, bottom), pixel, box);

  glDisable(GL_TEXTURE_2D);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glColor4f(color.r, color.g, color.b, color.a);
  glEnableClientState(GL_VERTEX_ARRAY);
  glVertexPointer(2, GL_FLOAT, 0, quads_.data());
  // Two floats make a vertex. The array is read during this call, so `quads_` must not change
  // after its pointer is set.
  glDrawArrays(GL_QUADS, 0, GLsizei(quads_.size() / 2));
  glDisableClientState(GL_VERTEX_ARRAY);
  glDisable(GL_BLEND);
}
