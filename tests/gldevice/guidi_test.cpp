/*
 * Draws through the device's GUI interface in a real 64 x 64 window and judges the result by
 * reading the back buffer, bottom row first. The fixture opens the device, fetches the interface
 * from it, clears and only then begins drawing, so a test body can draw at once. Some tests also
 * check that blending, stippling or depth writing is back as it was after a call, because later
 * drawing shares that GL state.
 */
#include <gtest/gtest.h>

#include <functional>

#include "gldevice/opengl_guidi.hpp"
#include "platform/window.hpp"
#include "tests/gldevice/device_window.hpp"

namespace {

using devtest::box;
using testgl::Rgba;

constexpr int kSize = 64;
const Rgba kBlack{0, 0, 0, 255}, kWhite{255, 255, 255, 255}, kRed{255, 0, 0, 255},
    kGreen{0, 255, 0, 255};

// A device window whose layout is one unit per pixel, cleared black, with the GUI drawing
// begun.
class OpenGLGuidi : public ::testing::Test {
 protected:
  void SetUp() override {
    // A failure here ends SetUp with guidi_ still null, and gtest then skips the test body.
    ASSERT_TRUE(devtest::open_framed(device_, kSize, kSize));
    guidi_ = static_cast<OpenGLGuidiC*>(device_.query_interface(CLASS_KIND_GFX_GUIDI));
    device_.activate();
    const RgbaC black(0, 0, 0, 1);
    device_.clear(CLEAR_COLOR | CLEAR_DEPTH, &black, 1.0f, 0);
    // Set after the clear, which an enabled scissor would have limited too. Were it still on in a
    // test, only pixel (0, 0) could change.
    glScissor(0, 0, 1, 1);  // begin_draw switches scissoring off
    glEnable(GL_SCISSOR_TEST);
    guidi_->begin_draw();
  }

  std::vector<Rgba> pixels() { return devtest::read_rgba(GL_BACK, 0, 0, kSize, kSize); }
  Rgba at(int x, int y) { return devtest::back_pixel(x, y); }
  int count(const std::function<bool(Rgba)>& test) {
    int n = 0;
    for (Rgba p : pixels()) n += test(p);
    return n;
  }
  int lit() {
    return count([](Rgba p) { return p.r > 0 || p.g > 0 || p.b > 0; });
  }
  void expect_at(int x, int y, Rgba colour) {
    EXPECT_TRUE(testgl::near(at(x, y), colour, 1)) << x << "," << y << ": " << at(x, y);
  }

  OpenGLDeviceC device_;
  OpenGLGuidiC* guidi_ = nullptr;
};

TEST_F(OpenGLGuidi, LayoutFillsTheViewportRectangleAndBoxesOutlineTheirCorners) {
  device_.get_viewport()->set_viewport(box(16, 16, 48, 48));
  // Half alpha over black must still give full green: a blended quad would show a green of about
  // 128.
  guidi_->draw_layout(RgbaC(0, 1, 0, 0.5f));
  expect_at(16, 16, kGreen);
  expect_at(47, 47, kGreen);
  expect_at(15, 30, kBlack);
  expect_at(48, 30, kBlack);
  GLboolean depth_writing = GL_FALSE;
  glGetBooleanv(GL_DEPTH_WRITEMASK, &depth_writing);
  EXPECT_TRUE(depth_writing) << "depth writing is on again after the quad";

  guidi_->set_color(RgbaC(1, 0, 0, 1));
  // Coordinates ending in .5 are pixel centres, so the outline falls on rows and columns 8 and 55.
  // It lies outside the 16 to 48 viewport rectangle, which therefore must not clip it.
  guidi_->draw_box(Vec2C(8.5f, 8.5f), Vec2C(55.5f, 55.5f));
  for (auto [x, y] : {std::pair{8, 30}, {55, 30}, {30, 8}, {30, 55}, {8, 8}, {55, 55}})
    expect_at(x, y, kRed);
  expect_at(30, 30, kGreen);
  expect_at(9, 30, kBlack);

  guidi_->draw_line(Vec2C(0, 60.5f), Vec2C(kSize, 60.5f));
  guidi_->draw_point(Vec2C(2.5f, 2.5f));
  expect_at(0, 60, kRed);
  expect_at(63, 60, kRed);
  expect_at(2, 2, kRed);
}

// The expected counts are floor(width / spacing) - 1 times the same for the height: 64 x 40 every
// 16 gives 3 x 1, and 64 every 30 gives 1 a side, with 60 left out. A zero or negative spacing
// draws nothing.
TEST_F(OpenGLGuidi, GridHasAPointAtEveryInnerMultipleOfTheSpacing) {
  const struct {
    float width, height, spacing;
    int points;
  } cases[] = {{64, 64, 16, 9}, {64, 64, 30, 1}, {64, 40, 16, 3}, {50, 50, 30, 0},
               {64, 64, 0, 0},  {64, 64, -8, 0}};
  for (const auto& c : cases) {
    const RgbaC black(0, 0, 0, 1);
    device_.clear(CLEAR_COLOR, &black, 1.0f, 0);
    guidi_->set_color(RgbaC(1, 1, 1, 1));
    guidi_->draw_grid(c.width, c.height, c.spacing);
    EXPECT_EQ(lit(), c.points) << c.width << "x" << c.height << " every " << c.spacing;
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
  }
  // The one point of a 64-unit grid every 30 units sits at (30, 30).
  const RgbaC black(0, 0, 0, 1);
  device_.clear(CLEAR_COLOR, &black, 1.0f, 0);
  guidi_->draw_grid(64, 64, 30);
  int near_30 = 0;
  // (30, 30) is the corner shared by these four pixels, so whichever of them is lit, it must be
  // exactly one.
  for (int y = 29; y <= 30; ++y)
    for (int x = 29; x <= 30; ++x) near_30 += at(x, y).r > 0;
  EXPECT_EQ(near_30, 1);
}

TEST_F(OpenGLGuidi, CircleIsALoopFromTheTopWithADiagonalCross) {
  guidi_->set_color(RgbaC(1, 1, 1, 1));
  guidi_->draw_circle(Vec2C(32.5f, 32.5f), 20);
  expect_at(32, 52, kWhite);  // the top of the loop
  expect_at(12, 32, kWhite);  // its left
  expect_at(32, 32, kWhite);  // the cross's centre
  expect_at(39, 39, kWhite);  // on the diagonal
  expect_at(25, 39, kWhite);  // on the other one
  expect_at(32, 42, kBlack);  // no vertical or horizontal line
  expect_at(42, 32, kBlack);
  expect_at(32, 55, kBlack);  // outside
}

TEST_F(OpenGLGuidi, SelectionBoxInvertsEveryOtherPixelOfItsOutline) {
  // White below the left half of the box, black below the right half.
  guidi_->set_color(RgbaC(1, 1, 1, 1));
  glBegin(GL_QUADS);
  glVertex2f(0, 0);
  glVertex2f(32, 0);
  glVertex2f(32, kSize);
  glVertex2f(0, kSize);
  glEnd();
  guidi_->draw_selection_box(Vec2C(8.5f, 8.5f), Vec2C(55.5f, 55.5f));
  EXPECT_FALSE(glIsEnabled(GL_LINE_STIPPLE));
  EXPECT_FALSE(glIsEnabled(GL_BLEND));
  // Blending inverts alpha too, so only the colour counts.
  int inverted_left = 0, inverted_right = 0;
  // The corners are left out because two edges meet there. Columns 9 to 31 and 32 to 54 are 23
  // pixels each, so inverting every other one changes 11 or 12, wherever the pattern starts.
  for (int x = 9; x < 55; ++x) {
    const Rgba p = at(x, 8);
    if (x < 32) inverted_left += p.r == 0;
    else inverted_right += p.r == 255;
  }
  EXPECT_NEAR(inverted_left, 23 / 2, 1);
  EXPECT_NEAR(inverted_right, 23 / 2, 1);
  EXPECT_EQ(count([](Rgba p) { return p.r != p.g || p.g != p.b || (p.r != 0 && p.r != 255); }), 0)
      << "only black and white";
}

TEST_F(OpenGLGuidi, TextNeedsAFontAndReusesItsDisplayLists) {
  guidi_->set_color(RgbaC(1, 1, 1, 1));
  guidi_->draw_text(Vec2C(8, 24), "MMMM");
  EXPECT_EQ(lit(), 0) << "no font yet";

  const plat::FontHandle font = plat::load_font("fixed");
  ASSERT_NE(font, 0u);
  EXPECT_EQ(guidi_->set_font(font), font);
  // The name handed out shows how far allocation has got: a new block of lists in the second
  // set_font would push the next name on by the block's size. This relies on names rising, which
  // GL does not promise.
  const GLuint after_first = glGenLists(1);
  EXPECT_EQ(guidi_->set_font(font), font);
  const GLuint after_second = glGenLists(1);
  EXPECT_LT(after_second, after_first + 255) << "the second font reuses the lists of the first";
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

  guidi_->draw_text(Vec2C(8, 24), "MMMM");
  // Without this, an empty picture would pass the check for misplaced pixels below.
  EXPECT_GT(lit(), 20);
  // Characters stand on the raster position, to its right.
  int misplaced = 0;
  const auto all = pixels();
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x)
      if (all[y * kSize + x].r && (x < 8 || y < 22 || y > 44)) ++misplaced;
  EXPECT_EQ(misplaced, 0);
}

}  // namespace
