/*
 * Draws the 2D overlay in layout units with immediate-mode OpenGL calls, straight into the context
 * that is current. begin_draw comes first: it loads a projection built from the layout rectangle
 * of the device's own viewport, and the shapes and text that follow rely on it. Colour and point
 * size are plain GL state, so they last from one call to the next until something changes them.
 * Text also needs set_font, which fills the display lists that draw_text calls.
 */
#include "gldevice/opengl_guidi.hpp"

#include <GL/gl.h>
#include <GL/glu.h>

#include <cmath>
#include <cstring>

#include "gldevice/opengl_device.hpp"
#include "gldevice/opengl_viewport.hpp"
#include "platform/gl.hpp"

namespace {

constexpr int kFontCharacters = 255;
// Sixteen of these steps make a full turn, which is why draw_circle uses 16 points; the two
// numbers have to change together.
constexpr float kCircleStep = 0.3926991f;  // pi / 8

void box_outline(const Vec2C& a, const Vec2C& b) {
  glBegin(GL_LINE_LOOP);
  glVertex2f(a.x, a.y);
  glVertex2f(b.x, a.y);
  glVertex2f(b.x, b.y);
  glVertex2f(a.x, b.y);
  glEnd();
}

}  // namespace

DataObjectC* OpenGLGuidiC::create() const { return new OpenGLGuidiC; }

ClassUidC OpenGLGuidiC::get_class_uid() const { return CLASS_UID_OPENGL_GUIDI; }

const char* OpenGLGuidiC::get_name() const { return "OpenGL GUIDI"; }

int32_t OpenGLGuidiC::save(ChunkWriterC*) { return 0; }

int32_t OpenGLGuidiC::load(ChunkReaderC*) { return 0; }

void OpenGLGuidiC::draw_layout(const RgbaC& color) {
  if (!device_) return;
  const Box2C v = device_->get_viewport()->get_viewport();
  // With depth writes off the fill leaves the depth buffer alone even if depth testing is on, so
  // it cannot hide what is drawn later.
  glDepthMask(GL_FALSE);
  glColor3f(color.r, color.g, color.b);
  glBegin(GL_QUADS);
  glVertex2f(v.corner[0].x, v.corner[0].y);
  glVertex2f(v.corner[1].x, v.corner[0].y);
  glVertex2f(v.corner[1].x, v.corner[1].y);
  glVertex2f(v.corner[0].x, v.corner[1].y);
  glEnd();
  glDepthMask(GL_TRUE);
}

void OpenGLGuidiC::begin_draw() {
  if (!device_) return;
  const Box2C layout = device_->get_viewport()->get_layout();
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  // gluOrtho2D multiplies the current matrix, hence the identity loaded before it. Its third
  // argument is the bottom edge, so corner[0] lands at the lower left of the GL viewport.
  gluOrtho2D(layout.corner[0].x, layout.corner[1].x, layout.corner[0].y, layout.corner[1].y);
  glMatrixMode(GL_MODELVIEW);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_BLEND);
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_SCISSOR_TEST);
  glDepthMask(GL_TRUE);
}

void OpenGLGuidiC::end_draw() {}

plat::FontHandle OpenGLGuidiC::set_font(plat::FontHandle font) {
  // The block of lists is allocated once and refilled for a later font, so only the last font set
  // can be drawn. glGenLists gives 0 on failure, which draw_text treats the same as no font.
  if (font_list_base_ == 0) font_list_base_ = glGenLists(kFontCharacters);
  if (font_list_base_ != 0) plat::gl_use_font_bitmaps(font, 0, kFontCharacters, font_list_base_);
  return font;
}

void OpenGLGuidiC::draw_text(const Vec2C& position, const char* text) {
  if (font_list_base_ == 0 || !text) return;
  // GL takes the text colour at this call, so set_color has to come before draw_text. A position
  // outside the view makes GL skip the whole string.
  glRasterPos2f(position.x, position.y);
  glListBase(font_list_base_);
  // The list base is added to every byte: "A" (65) calls list base + 65. Unsigned bytes keep codes
  // above 127 from turning negative.
  glCallLists(static_cast<GLsizei>(std::strlen(text)), GL_UNSIGNED_BYTE, text);
}

void OpenGLGuidiC::set_color(const RgbaC& color) { glColor4f(color.r, color.g, color.b, color.a); }

void OpenGLGuidiC::set_point_size(float size) { glPointSize(size); }

void OpenGLGuidiC::draw_line(const Vec2C& from, const Vec2C& to) {
  glBegin(GL_LINES);
  glVertex2f(from.x, from.y);
  glVertex2f(to.x, to.y);
  glEnd();
}

void OpenGLGuidiC::draw_point(const Vec2C& position) {
  glBegin(GL_POINTS);
  glVertex2f(position.x, position.y);
  glEnd();
}

void OpenGLGuidiC::draw_grid(float width, float height, float spacing) {
  // A spacing of 0 or below has no multiples to draw (and would divide by zero).
  if (!(spacing > 0)) return;
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glPointSize(1.0f);
  const double rows = std::trunc(height / spacing);
  const double columns = std::trunc(width / spacing);
  if (rows > 1 && columns > 1) {
    glBegin(GL_POINTS);
    // Starting at 1 and stopping before the count leaves the borders free: width 100 with spacing
    // 25 gives 4 columns and points at x = 25, 50 and 75.
    for (double i = 1; i < columns; ++i)
      for (double j = 1; j < rows; ++j)
        glVertex2f(static_cast<float>(i * spacing), static_cast<float>(j * spacing));
    glEnd();
  }
  glDisable(GL_BLEND);
}

void OpenGLGuidiC::draw_selection_box(const Vec2C& corner0, const Vec2C& corner1) {
  glLineStipple(1, 0x5555);
  glEnable(GL_LINE_STIPPLE);
  glEnable(GL_BLEND);
  // The result is source * (1 - destination), so with white as the source a channel of 0.25
  // becomes 0.75. White also stays the current colour afterwards.
  glBlendFunc(GL_ONE_MINUS_DST_COLOR, GL_ZERO);
  glColor3ub(255, 255, 255);
  box_outline(corner0, corner1);
  glDisable(GL_LINE_STIPPLE);
  glDisable(GL_BLEND);
}

void OpenGLGuidiC::draw_box(const Vec2C& corner0, const Vec2C& corner1) {
  box_outline(corner0, corner1);
}

void OpenGLGuidiC::draw_circle(const Vec2C& centre, float radius) {
  Vec2C p[16];
  for (int i = 0; i < 16; ++i)
    p[i] = Vec2C(centre.x + radius * std::sin(i * kCircleStep),
                 centre.y + radius * std::cos(i * kCircleStep));
  // Angles start at the top, so points 2, 6, 10 and 14 lie on the diagonals and the cross is an X;
  // point 2 is offset by about 0.707 * radius on both axes.
  glBegin(GL_LINES);
  glVertex2f(p[2].x, p[2].y);
  glVertex2f(p[10].x, p[10].y);
  glVertex2f(p[6].x, p[6].y);
  glVertex2f(p[14].x, p[14].y);
  glEnd();
  glBegin(GL_LINE_LOOP);
  for (const Vec2C& q : p) glVertex2f(q.x, q.y);
  glEnd();
}
