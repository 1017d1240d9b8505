#pragma once
// The OpenGL device's viewport: layout units onto the pixels of the window (or of an
// off-screen buffer), and the projections effects ask for.
#include "sdk/device.hpp"

class OpenGLViewportC : public GfxViewportC {
 public:
  DataObjectC* create() const override;
  ClassUidC get_class_uid() const override;
  const char* get_name() const override;
  int32_t save(ChunkWriterC* writer) override;
  int32_t load(ChunkReaderC* reader) override;

  // A frustum whose field of view spans the box's width and whose axis passes through the
  // box's centre; a box or viewport without extent leaves the projection as it was.
  void set_perspective(const Box2C& box, float fov, float aspect, float near,
                       float far) override;
  // The volume given for the box, extended linearly to the whole layout rectangle; a box
  // without extent leaves the projection as it was.
  void set_ortho(const Box2C& box, float left, float right, float top, float bottom,
                 float near, float far) override;
  void set_ortho_pixels(const Box2C& box, float near, float far) override;
  Vec2C client_to_layout(const Vec2C& pixels) const override;
  Vec2C layout_to_client(const Vec2C& point) const override;
  Vec2C delta_client_to_layout(const Vec2C& pixels) const override;
  Vec2C delta_layout_to_client(const Vec2C& vector) const override;
  Box2C get_layout() const override;
  Box2C get_viewport() const override;
  int32_t get_width() const override;
  int32_t get_height() const override;
  float get_pixel_aspect() const override;
  void set_pixel_aspect(float aspect) override;
  void set_dimension(int32_t x, int32_t y, int32_t width, int32_t height) override;
  void set_layout(const Box2C& layout) override;
  void set_viewport(const Box2C& viewport) override;
  // Loads the last projection again, and the last scissor rectangle.
  void apply() override;

 private:
  enum Projection { ORTHO = 0, PERSPECTIVE = 1, ORTHO_PIXELS = 2 };

  void update_scales();
  // Scissor testing limited to the part of the box inside the viewport rectangle.
  void set_scissor(const Box2C& box);
  void load_projection() const;

  Box2C layout_;
  Box2C viewport_;
  int32_t width_ = 0, height_ = 0;
  int32_t x_ = 0, y_ = 0;
  double client_to_layout_x_ = 0, client_to_layout_y_ = 0;
  double layout_to_client_x_ = 0, layout_to_client_y_ = 0;
  float pixel_aspect_ = 1.0f;
  int32_t projection_ = ORTHO;
  int32_t scissor_x_ = 0, scissor_y_ = 0, scissor_width_ = 1, scissor_height_ = 1;
  double left_ = -1, right_ = 1, bottom_ = -1, top_ = 1, near_ = -1, far_ = 1;
};
