/*
 * Checks both jobs of the viewport: converting between layout units and client pixels, which is
 * plain arithmetic, and loading projections and scissor rectangles into GL. The conversion tests
 * use a viewport without a context; the others run on a fixture that has one and read back the
 * matrix, the scissor box or drawn pixels. A viewport gets its pixel size and layout first and
 * then a projection call, whose parameters it keeps so that apply can load them again.
 */
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "gldevice/opengl_viewport.hpp"
#include "tests/support/gl_fixture.hpp"

namespace {

Box2C box(float x0, float y0, float x1, float y1) { return Box2C(Vec2C(x0, y0), Vec2C(x1, y1)); }

struct ConversionCase {
  int width, height;
  Box2C layout;
  Vec2C point;   // layout units
  Vec2C pixels;  // where it lands
};

// The conversions need no context, but a viewport of a device always has one.
TEST(OpenGLViewport, ConvertsBetweenLayoutAndPixels) {
  // In the second case 1000 pixels over 800 units make a scale of 1.25, so x = 0 lands at (0 + 80)
  // * 1.25 = 100. In the fourth the scales are 10 across and 5 upwards: (20 - 10) * 10 = 100 and
  // (30 - 20) * 5 = 50.
  const ConversionCase cases[] = {
      {640, 480, box(0, 0, 640, 480), Vec2C(320, 240), Vec2C(320, 240)},
      {1000, 600, box(-80, 0, 720, 480), Vec2C(0, 0), Vec2C(100, 0)},
      {1000, 600, box(-80, 0, 720, 480), Vec2C(720, 480), Vec2C(1000, 600)},
      {200, 100, box(10, 20, 30, 40), Vec2C(20, 30), Vec2C(100, 50)},
      // A flipped layout rectangle counts from its minimum corner.
      {200, 100, box(30, 40, 10, 20), Vec2C(20, 30), Vec2C(100, 50)},
  };
  for (const auto& c : cases) {
    OpenGLViewportC v;
    v.set_dimension(0, 0, c.width, c.height);
    v.set_layout(c.layout);
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " point " << c.point.x
                                    << "," << c.point.y);
    const Vec2C p = v.layout_to_client(c.point);
    EXPECT_FLOAT_EQ(p.x, c.pixels.x);
    EXPECT_FLOAT_EQ(p.y, c.pixels.y);
    const Vec2C back = v.client_to_layout(c.pixels);
    EXPECT_FLOAT_EQ(back.x, c.point.x);
    EXPECT_FLOAT_EQ(back.y, c.point.y);
    // A delta is only scaled, without the layout's origin, and keeps its sign. At a scale of 1.25,
    // (3, -4) becomes (3.75, -5) and comes back.
    const Vec2C d = v.delta_client_to_layout(v.delta_layout_to_client(Vec2C(3, -4)));
    EXPECT_NEAR(d.x, 3, 1e-4);
    EXPECT_NEAR(d.y, -4, 1e-4);
  }
}

// One bad axis zeroes both: the first case has a usable height of 480, yet y must be 0 as well. A
// width of a single pixel already counts as no extent.
TEST(OpenGLViewport, WithoutPixelsOrLayoutExtentEveryScaleIsZero) {
  const struct {
    int width, height;
    Box2C layout;
  } cases[] = {{1, 480, box(0, 0, 640, 480)},
               {640, 0, box(0, 0, 640, 480)},
               {640, 480, box(0, 0, 0, 480)},
               {640, 480, box(5, 5, 640, 5)}};
  for (const auto& c : cases) {
    OpenGLViewportC v;
    // Layout and size are set in the opposite order to the test above, so the scales must come out
    // right whichever is set last.
    v.set_layout(c.layout);
    v.set_dimension(0, 0, c.width, c.height);
    const Vec2C p = v.delta_layout_to_client(Vec2C(100, 100));
    const Vec2C q = v.delta_client_to_layout(Vec2C(100, 100));
    EXPECT_EQ(p.x, 0);
    EXPECT_EQ(p.y, 0);
    EXPECT_EQ(q.x, 0);
    EXPECT_EQ(q.y, 0);
    EXPECT_FALSE(std::isnan(v.layout_to_client(Vec2C(1, 1)).x));
  }
}

// Starts each test with one layout unit per pixel. The literal numbers in the tests below hold for
// a kWidth and kHeight of 64.
class OpenGLViewportGL : public testgl::GLTest {
 protected:
  void SetUp() override {
    testgl::GLTest::SetUp();
    viewport_.set_dimension(0, 0, kWidth, kHeight);
    viewport_.set_layout(box(0, 0, kWidth, kHeight));
    viewport_.set_viewport(box(0, 0, kWidth, kHeight));
  }

  // GL returns the matrix column by column, so m[0] is the x scale and m[5] the y scale.
  std::array<double, 16> projection() const {
    std::array<double, 16> m{};
    glGetDoublev(GL_PROJECTION_MATRIX, m.data());
    return m;
  }
  std::array<int, 4> scissor() const {
    std::array<int, 4> s{};
    glGetIntegerv(GL_SCISSOR_BOX, s.data());
    return s;
  }

  // Draws a red quad with the scissor test off and the projection as the viewport left it.
  void fill_quad(float x0, float y0, float x1, float y1, float z) {
    // With the test on, the clear would be partial and the scissor would trim the quad to the box,
    // hiding a projection that is too large. Checks that the scissor test is enabled must
    // therefore come before this call.
    glDisable(GL_SCISSOR_TEST);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glColor3f(1, 0, 0);
    glBegin(GL_QUADS);
    glVertex3f(x0, y0, z);
    glVertex3f(x1, y0, z);
    glVertex3f(x1, y1, z);
    glVertex3f(x0, y1, z);
    glEnd();
  }

  // Red exactly on the pixels [x0, x1) x [y0, y1), give or take a pixel at the edges.
  void expect_red_rect(int x0, int y0, int x1, int y1) {
    // For the box 16 to 48, columns 17 and 46 must be red and 14 and 49 black; those between are
    // not looked at. The black samples need two free pixels around the box inside the window.
    const testgl::Rgba red{255, 0, 0, 255}, black{0, 0, 0, 255};
    EXPECT_PRED2(near_colour, pixel(x0 + 1, y0 + 1), red);
    EXPECT_PRED2(near_colour, pixel(x1 - 2, y1 - 2), red);
    EXPECT_PRED2(near_colour, pixel((x0 + x1) / 2, (y0 + y1) / 2), red);
    EXPECT_PRED2(near_colour, pixel(x0 - 2, (y0 + y1) / 2), black);
    EXPECT_PRED2(near_colour, pixel(x1 + 1, (y0 + y1) / 2), black);
    EXPECT_PRED2(near_colour, pixel((x0 + x1) / 2, y0 - 2), black);
    EXPECT_PRED2(near_colour, pixel((x0 + x1) / 2, y1 + 1), black);
  }
  static bool near_colour(testgl::Rgba a, testgl::Rgba b) { return testgl::near(a, b, 2); }

  OpenGLViewportC viewport_;
};

TEST_F(OpenGLViewportGL, PerspectiveFieldOfViewSpansTheBoxAroundItsCentre) {
  // 90 degrees: at distance 2 the box's half width is 2.
  viewport_.set_perspective(box(16, 8, 48, 40), 90, 1, 1, 10);
  EXPECT_EQ(scissor(), (std::array<int, 4>{16, 8, 32, 32}));
  EXPECT_TRUE(glIsEnabled(GL_SCISSOR_TEST));
  fill_quad(-2, -2, 2, 2, -2);
  expect_red_rect(16, 8, 48, 40);

  // The whole viewport at 90 degrees and near 1: the frustum's half width is about 1.
  viewport_.set_perspective(box(0, 0, kWidth, kHeight), 90, 1, 1, 10);
  const auto m = projection();
  // The near plane is about 2 units wide over 64 pixels, so the tolerance of 2 / 64 is the width
  // of one pixel on it.
  EXPECT_NEAR(1.0 / m[0], 1.0, 2.0 / kWidth);  // m[0] = 2 near / (right - left)
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(OpenGLViewportGL, OrthoVolumeOfTheBoxExtendsOverTheWholeLayout) {
  // Half a pixel per layout unit across, one upwards.
  viewport_.set_layout(box(-32, 0, 96, 64));
  // The layout's 128 units cover 64 pixels, so x from 0 to 64 becomes (0 + 32) / 2 = 16 to (64 +
  // 32) / 2 = 48. The unit square of the volume has to land exactly on that box.
  viewport_.set_ortho(box(0, 8, 64, 40), 0, 1, 1, 0, -1, 1);
  fill_quad(0, 0, 1, 1, 0);
  expect_red_rect(16, 8, 48, 40);
  // fill_quad switched the test off but left its rectangle alone, so it can still be read here.
  EXPECT_EQ(scissor(), (std::array<int, 4>{16, 8, 32, 32}));
}

TEST_F(OpenGLViewportGL, ScissorCoversTheBoxInsideTheViewportOffsetByItsPosition) {
  const struct {
    int x, y;
    Box2C box;
    std::array<int, 4> scissor;
  } cases[] = {
      {0, 0, box(8, 8, 24, 40), {8, 8, 16, 32}},
      {0, 0, box(48, 48, 80, 80), {48, 48, 16, 16}},    // partly outside
      {0, 0, box(40, 40, 20, 10), {20, 10, 20, 30}},    // corners swapped
      {10, 5, box(-16, 0, 16, 16), {10, 5, 16, 16}},    // moved by the viewport's position
      {0, 0, box(100, 10, 120, 20), {64, 10, 0, 10}},   // outside: collapses on the edge
  };
  for (const auto& c : cases) {
    // The box is clipped to the viewport before the position is added: x from -16 to 16 becomes 0
    // to 16, then starts at 10.
    viewport_.set_dimension(c.x, c.y, kWidth, kHeight);
    viewport_.set_ortho_pixels(c.box, -1, 1);
    EXPECT_EQ(scissor(), c.scissor) << c.box.corner[0].x << "," << c.box.corner[0].y;
  }
}

TEST_F(OpenGLViewportGL, DegenerateBoxOrSizeLeavesTheProjectionAsItWas) {
  viewport_.set_ortho_pixels(box(0, 0, kWidth, kHeight), -1, 1);
  const auto before = projection();
  const auto scissor_before = scissor();
  viewport_.set_perspective(box(10, 10, 10, 40), 60, 1, 1, 10);  // no width
  viewport_.set_ortho(box(10, 10, 40, 10), 0, 1, 1, 0, -1, 1);    // no height
  // A second viewport in the same context: had it loaded anything, the projection read below would
  // differ.
  OpenGLViewportC tiny;
  tiny.set_dimension(0, 0, 1, 1);
  tiny.set_layout(box(0, 0, 1, 1));
  tiny.set_perspective(box(0, 0, 1, 1), 60, 1, 1, 10);  // one pixel
  EXPECT_EQ(projection(), before);
  EXPECT_EQ(scissor(), scissor_before);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  // Rejected calls must leave the stored parameters alone too, or this would load a degenerate
  // projection.
  viewport_.apply();
  EXPECT_EQ(projection(), before) << "the kept state is still the last good projection";
}

TEST_F(OpenGLViewportGL, ApplyReloadsTheKeptProjectionWithTheCurrentSize) {
  viewport_.set_ortho_pixels(box(0, 0, kWidth, kHeight), -1, 1);
  viewport_.set_dimension(0, 0, 32, 16);
  glMatrixMode(GL_PROJECTION);
  // Wiping the matrix proves that the values below come from apply. They use the new size, 2 / 32
  // and 2 / 16, not the 64 pixels that were set when the projection was chosen.
  glLoadIdentity();
  viewport_.apply();
  const auto m = projection();
  EXPECT_DOUBLE_EQ(m[0], 2.0 / 32);
  EXPECT_DOUBLE_EQ(m[5], 2.0 / 16);
  GLint mode = 0;
  glGetIntegerv(GL_MATRIX_MODE, &mode);
  EXPECT_EQ(mode, GL_MODELVIEW);

  viewport_.set_dimension(0, 0, kWidth, kHeight);
  viewport_.set_perspective(box(16, 8, 48, 40), 90, 1, 1, 10);
  const auto frustum = projection();
  // Selected again because apply left the modelview matrix current; without this the identity
  // would go there and the projection would stay intact.
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glScissor(0, 0, 1, 1);
  viewport_.apply();
  EXPECT_EQ(projection(), frustum);
  EXPECT_EQ(scissor(), (std::array<int, 4>{16, 8, 32, 32}));
}

}  // namespace
