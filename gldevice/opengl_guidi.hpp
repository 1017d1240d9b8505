#pragma once
// The OpenGL device's GUI drawing: background, lines, points, boxes, circles, point grids
// and bitmap text over the composition, in layout units.
#include "sdk/device.hpp"

class OpenGLDeviceC;

class OpenGLGuidiC : public GfxGuidiC {
 public:
  explicit OpenGLGuidiC(OpenGLDeviceC* device = nullptr) : device_(device) {}

  DataObjectC* create() const override;
  ClassUidC get_class_uid() const override;
  const char* get_name() const override;
  int32_t save(ChunkWriterC* writer) override;
  int32_t load(ChunkReaderC* reader) override;

  // The device's viewport rectangle, filled in the colour (without writing depth).
  void draw_layout(const RgbaC& color) override;
  // A 2D projection of the device's layout rectangle; depth test, blending, texturing and
  // scissoring off.
  void begin_draw() override;
  void end_draw() override;
  // Builds the display lists of the font's 255 characters in the current context.
  plat::FontHandle set_font(plat::FontHandle font) override;
  // Draws nothing until a font was set.
  void draw_text(const Vec2C& position, const char* text) override;
  void set_color(const RgbaC& color) override;
  void set_point_size(float size) override;
  void draw_line(const Vec2C& from, const Vec2C& to) override;
  void draw_point(const Vec2C& position) override;
  // One point at every multiple of `spacing` strictly inside width x height.
  void draw_grid(float width, float height, float spacing) override;
  // A dotted outline that inverts what is below it.
  void draw_selection_box(const Vec2C& corner0, const Vec2C& corner1) override;
  void draw_box(const Vec2C& corner0, const Vec2C& corner1) override;
  // 16 points around the centre, joined, with a cross through it.
  void draw_circle(const Vec2C& centre, float radius) override;

 private:
  OpenGLDeviceC* device_;
  uint32_t font_list_base_ = 0;
};
