/*
 * Converts between layout units and pixels and turns requests for a projection over a box into GL
 * matrices. set_dimension and set_layout supply the two rectangles from which the scales are
 * derived, so both must be set before a conversion gives anything useful. The set_ projection
 * methods compute bounds for the whole pixel area, not just the box, load them, and then limit
 * drawing to the box with the scissor. Bounds and scissor are kept so that apply can load them
 * again.
 */
#include "gldevice/opengl_viewport.hpp"

#include <GL/gl.h>

#include <cmath>

namespace {

constexpr double kDegreesToRadians = 0.01745329252;

}  // namespace

DataObjectC* OpenGLViewportC::create() const { return new OpenGLViewportC; }

ClassUidC OpenGLViewportC::get_class_uid() const { return CLASS_UID_OPENGL_VIEWPORT; }

const char* OpenGLViewportC::get_name() const { return "OpenGL Viewport"; }

int32_t OpenGLViewportC::save(ChunkWriterC*) { return 0; }

int32_t OpenGLViewportC::load(ChunkReaderC*) { return 0; }

void OpenGLViewportC::update_scales() {
  const double lw = std::fabs(layout_.corner[1].x - layout_.corner[0].x);
  const double lh = std::fabs(layout_.corner[1].y - layout_.corner[0].y);
  // Zero scales stand for "no usable area": conversions then give finite values instead of
  // infinities. One pixel counts as empty too, because set_perspective divides by width - 1 and
  // height - 1. Normally 800 units on 400 pixels give 0.5 pixels per unit and 2 units per pixel.
  if (width_ > 1 && height_ > 1 && lw != 0 && lh != 0) {
    layout_to_client_x_ = width_ / lw;
    layout_to_client_y_ = height_ / lh;
    client_to_layout_x_ = lw / width_;
    client_to_layout_y_ = lh / height_;
  } else {
    layout_to_client_x_ = layout_to_client_y_ = 0;
    client_to_layout_x_ = client_to_layout_y_ = 0;
  }
}

// The scales are absolute values, so the origin is taken from the normalized layout. Pixels count
// from the viewport's own corner; x_ and y_ are not part of this conversion.
Vec2C OpenGLViewportC::client_to_layout(const Vec2C& p) const {
  const Box2C layout = layout_.normalize();
  return Vec2C(static_cast<float>(client_to_layout_x_ * p.x + layout.corner[0].x),
               static_cast<float>(client_to_layout_y_ * p.y + layout.corner[0].y));
}

Vec2C OpenGLViewportC::layout_to_client(const Vec2C& p) const {
  const Box2C layout = layout_.normalize();
  return Vec2C(static_cast<float>((p.x - layout.corner[0].x) * layout_to_client_x_),
               static_cast<float>((p.y - layout.corner[0].y) * layout_to_client_y_));
}

// For distances, not positions: only the scale applies, without the layout's origin.
Vec2C OpenGLViewportC::delta_client_to_layout(const Vec2C& v) const {
  return Vec2C(static_cast<float>(v.x * client_to_layout_x_),
               static_cast<float>(v.y * client_to_layout_y_));
}

Vec2C OpenGLViewportC::delta_layout_to_client(const Vec2C& v) const {
  return Vec2C(static_cast<float>(v.x * layout_to_client_x_),
               static_cast<float>(v.y * layout_to_client_y_));
}

void OpenGLViewportC::set_scissor(const Box2C& box) {
  // Trimming happens in layout units, before the conversion to pixels.
  const Box2C inside = box.trim(viewport_.normalize());
  const Vec2C corner = layout_to_client(inside.corner[0]);
  const Vec2C size = delta_layout_to_client(
      Vec2C(inside.corner[1].x - inside.corner[0].x, inside.corner[1].y - inside.corner[0].y));
  // Adding 0.5 before the cast rounds to the nearest pixel, so 10.6 becomes 11. glScissor counts
  // from the window's corner, hence the added x_ and y_.
  scissor_x_ = static_cast<int32_t>(corner.x + 0.5) + x_;
  scissor_y_ = static_cast<int32_t>(corner.y + 0.5) + y_;
  scissor_width_ = static_cast<int32_t>(size.x + 0.5);
  scissor_height_ = static_cast<int32_t>(size.y + 0.5);
  glScissor(scissor_x_, scissor_y_, scissor_width_, scissor_height_);
  glEnable(GL_SCISSOR_TEST);
}

// The modelview matrix is reset as well, so a caller's own transforms must be loaded after the
// projection.
void OpenGLViewportC::load_projection() const {
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  switch (projection_) {
    case PERSPECTIVE:
      glFrustum(left_, right_, bottom_, top_, near_, far_);
      break;
    case ORTHO_PIXELS:
      // Uses the size at the time of loading, so apply after set_dimension follows the new size;
      // the other two kinds reuse their stored bounds.
      glOrtho(0, width_, 0, height_, near_, far_);
      break;
    default:
      glOrtho(left_, right_, bottom_, top_, near_, far_);
      break;
  }
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
}

void OpenGLViewportC::set_perspective(const Box2C& box, float fov, float aspect, float near,
                                      float far) {
  const Vec2C c = layout_to_client(Vec2C((box.corner[0].x + box.corner[1].x) * 0.5f,
                                         (box.corner[0].y + box.corner[1].y) * 0.5f));
  const Vec2C s = delta_layout_to_client(
      Vec2C(box.corner[1].x - box.corner[0].x, box.corner[1].y - box.corner[0].y));
  // Without extent in pixels every division below would give infinities.
  if (s.x == 0 || width_ <= 1 || height_ <= 1) return;
  // near * tan(fov / 2) is half the box's width on the near plane; the ratio widens it to the
  // whole viewport. With near 1, fov 90, a viewport 801 pixels wide and a box of 400, x is 1 * 800
  // / 400 = 2.
  const double x = near * std::tan(fov * 0.5 * kDegreesToRadians) * (width_ - 1) / s.x;
  const double y = x * (static_cast<double>(height_) / width_) * pixel_aspect_ * aspect;
  // Shifts the frustum so that its axis meets the box's centre. Continuing the example, a centre
  // at pixel 200 gives ox = 2 * (1 - 400 / 800) = 1 and bounds of -1 and 3, with zero a quarter of
  // the way across.
  const double ox = x * (1 - 2 * c.x / (width_ - 1.0));
  const double oy = y * (1 - 2 * c.y / (height_ - 1.0));
  left_ = -x + ox;
  right_ = x + ox;
  bottom_ = -y + oy;
  top_ = y + oy;
  near_ = near;
  far_ = far;
  projection_ = PERSPECTIVE;
  load_projection();
  set_scissor(box);
}

void OpenGLViewportC::set_ortho(const Box2C& box, float left, float right, float top,
                                float bottom, float near, float far) {
  const Box2C b = box.normalize();
  const Box2C layout = layout_.normalize();
  const double bw = b.corner[1].x - b.corner[0].x;
  const double bh = b.corner[1].y - b.corner[0].y;
  if (bw == 0 || bh == 0) return;
  const double fx = (right - left) / bw;
  const double fy = (top - bottom) / bh;
  // For a box from 100 to 300 in a layout from 0 to 400, with left -1 and right 1, fx is 0.01 and
  // the bounds become -2 and 2. Inside the box the requested volume is unchanged.
  left_ = left + fx * (layout.corner[0].x - b.corner[0].x);
  right_ = right + fx * (layout.corner[1].x - b.corner[1].x);
  bottom_ = bottom + fy * (layout.corner[0].y - b.corner[0].y);
  top_ = top + fy * (layout.corner[1].y - b.corner[1].y);
  near_ = near;
  far_ = far;
  projection_ = ORTHO;
  load_projection();
  set_scissor(box);
}

// One unit is one pixel over the whole viewport; the box affects only the scissor.
void OpenGLViewportC::set_ortho_pixels(const Box2C& box, float near, float far) {
  near_ = near;
  far_ = far;
  projection_ = ORTHO_PIXELS;
  load_projection();
  set_scissor(box);
}

Box2C OpenGLViewportC::get_layout() const { return layout_; }

Box2C OpenGLViewportC::get_viewport() const { return viewport_; }

int32_t OpenGLViewportC::get_width() const { return width_; }

int32_t OpenGLViewportC::get_height() const { return height_; }

float OpenGLViewportC::get_pixel_aspect() const { return pixel_aspect_; }

void OpenGLViewportC::set_pixel_aspect(float aspect) { pixel_aspect_ = aspect; }

// Changes only stored values. GL keeps its projection until the next load, and the stored scissor
// stays in the old pixels until a projection is set again.
void OpenGLViewportC::set_dimension(int32_t x, int32_t y, int32_t width, int32_t height) {
  x_ = x;
  y_ = y;
  width_ = width;
  height_ = height;
  update_scales();
}

void OpenGLViewportC::set_layout(const Box2C& layout) {
  layout_ = layout;
  update_scales();
}

// Only later scissor rectangles use this; the scales depend on the layout alone.
void OpenGLViewportC::set_viewport(const Box2C& viewport) { viewport_ = viewport; }

// Acts on whichever context is current. Until a projection has been set, the scissor is a single
// pixel at the origin.
void OpenGLViewportC::apply() {
  load_projection();
  glScissor(scissor_x_, scissor_y_, scissor_width_, scissor_height_);
  glEnable(GL_SCISSOR_TEST);
}
