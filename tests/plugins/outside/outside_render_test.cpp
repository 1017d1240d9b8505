// The outside effects drawn into a real context through a viewport of 64 x 64 layout units
// on the 64 x 64 pixels of the test window.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <set>
#include <utility>

#include "gldevice/opengl_viewport.hpp"
#include "plugins/outside/plasma/plasma_effect.hpp"
#include "sdk/device_set.hpp"
#include "sdk/file_parameter.hpp"
#include "sdk/param_group.hpp"
#include "sdk/parameter.hpp"
#include "sdk/time_base.hpp"
#include "tests/plugins/outside/outside_library.hpp"
#include "tests/support/gl_fixture.hpp"

namespace {

using testgl::Rgba;

constexpr int32_t TICKS_PER_SECOND = 2048;  // tempo 120, b 4

class OutsideRender : public testgl::GLTest {
 protected:
  void SetUp() override {
    GLTest::SetUp();
    auto* viewport = new OpenGLViewportC;
    const Box2C all(Vec2C(0, 0), Vec2C(kWidth, kHeight));
    viewport->set_dimension(0, 0, kWidth, kHeight);
    viewport->set_layout(all);
    viewport->set_viewport(all);
    devices_.add(viewport);
  }
  void TearDown() override {
    DataObjectC::release(effect_);
    effect_ = nullptr;
    GLTest::TearDown();
  }

  // The effect of library `name`, placed at `position` with `size`.
  LayerEffectC* make(const char* name, Vec2C position, Vec2C size) {
    library_ = std::make_unique<outside::MappedLibrary>(name);
    effect_ = library_->create_effect();
    if (!effect_) return nullptr;
    set_vec2(0, 0, position);
    set_vec2(0, 1, size);
    return effect_;
  }
  ParameterC* param(int32_t group, int32_t index) {
    return effect_->get_group(group)->get_param(index);
  }
  void set_vec2(int32_t group, int32_t index, Vec2C value) {
    static_cast<Vec2ParameterC*>(param(group, index))->set_value(0, &value);
  }
  void set_float(int32_t group, int32_t index, float value) {
    static_cast<FloatParameterC*>(param(group, index))->set_value(0, &value);
  }
  void set_color(int32_t group, int32_t index, RgbaC value) {
    static_cast<ColorParameterC*>(param(group, index))->set_value(0, &value);
  }
  void clear(float r, float g, float b) {
    glDisable(GL_SCISSOR_TEST);
    glClearColor(r, g, b, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
  }
  void render(double seconds) {
    effect_->render(int32_t(seconds * TICKS_PER_SECOND), &devices_, &time_base_);
    glFinish();
  }
  // Lit pixels: those with any channel above half.
  std::set<std::pair<int, int>> lit() const {
    std::set<std::pair<int, int>> points;
    const std::vector<Rgba> all = read_pixels(0, 0, kWidth, kHeight);
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) {
        const Rgba p = all[size_t(y * kWidth + x)];
        if (std::max({p.r, p.g, p.b}) > 128) points.insert({x, y});
      }
    return points;
  }

  // Puts `picture` (the window's size) into the frame buffer as it is.
  void draw_picture(const std::vector<Rgba>& picture) {
    glDisable(GL_SCISSOR_TEST);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glRasterPos2f(-1.0f, -1.0f);
    glDrawPixels(kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, picture.data());
  }
  // Every pixel of the frame buffer within `tolerance` of `expected` in each colour channel.
  void expect_near_everywhere(const std::vector<Rgba>& expected, int tolerance = 2) const {
    const std::vector<Rgba> drawn = read_pixels(0, 0, kWidth, kHeight);
    int worst = 0, off = 0;
    for (size_t i = 0; i < drawn.size(); ++i) {
      const int d = std::max({std::abs(drawn[i].r - expected[i].r),
                              std::abs(drawn[i].g - expected[i].g),
                              std::abs(drawn[i].b - expected[i].b)});
      worst = std::max(worst, d);
      if (d > 1) ++off;
    }
    EXPECT_LE(worst, tolerance) << off << " pixels off by more than 1";
  }

  DeviceSetC devices_;
  TimeBaseC time_base_{120, 4, 2};
  std::unique_ptr<outside::MappedLibrary> library_;
  LayerEffectC* effect_ = nullptr;
};

TEST_F(OutsideRender, PlasmaStaysBetweenItsColoursAndChangesOverSpaceAndTime) {
  ASSERT_NE(make("plasma.dll", Vec2C(16, 16), Vec2C(32, 32)), nullptr);
  set_color(1, 0, RgbaC(1, 0, 0, 1));
  set_color(1, 1, RgbaC(0, 0, 1, 1));
  clear(0, 1, 0);
  render(0.0);
  const std::vector<Rgba> first = read_pixels(16, 16, 32, 32);
  int lowest = 255, highest = 0;
  for (const Rgba& p : first) {
    ASSERT_LE(p.g, 2) << p;  // a blend of red and blue only
    ASSERT_NEAR(p.r + p.b, 255, 3) << p;
    lowest = std::min<int>(lowest, p.r);
    highest = std::max<int>(highest, p.r);
  }
  EXPECT_GT(highest - lowest, 80) << "the colours vary across the rectangle";
  // Outside its rectangle the plasma leaves the screen alone; the bounding box says so.
  EXPECT_TRUE(testgl::near(pixel(8, 8), Rgba{0, 255, 0, 255})) << pixel(8, 8);
  EXPECT_TRUE(testgl::near(pixel(50, 30), Rgba{0, 255, 0, 255})) << pixel(50, 30);
  EXPECT_TRUE(effect_->hit_test(Vec2C(20, 40)));
  EXPECT_FALSE(effect_->hit_test(Vec2C(8, 8)));

  render(1.5);
  const std::vector<Rgba> later = read_pixels(16, 16, 32, 32);
  int changed = 0;
  for (size_t i = 0; i < first.size(); ++i)
    if (std::abs(int(first[i].r) - int(later[i].r)) > 16) ++changed;
  EXPECT_GT(changed, int(first.size()) / 4) << "the plasma moves with time";
}

// The plasma's picture follows its wave at every pixel centre: nothing shifted, flipped or
// stepped between the points where the wave is evaluated.
TEST_F(OutsideRender, PlasmaShowsItsWaveAtEveryPixel) {
  ASSERT_NE(make("plasma.dll", Vec2C(16, 16), Vec2C(32, 32)), nullptr);
  set_color(1, 0, RgbaC(0, 0, 0, 1));
  set_color(1, 1, RgbaC(0, 0, 1, 1));
  for (const double seconds : {0.0, 2.25}) {
    clear(0, 1, 0);
    render(seconds);
    const std::vector<Rgba> drawn = read_pixels(16, 16, 32, 32);
    int worst = 0;
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 32; ++x) {
        const float f = PlasmaEffectC::wave((x + 0.5f) / 32, (y + 0.5f) / 32, seconds, 1, 1);
        worst = std::max(worst, std::abs(drawn[size_t(y * 32 + x)].b - int(f * 255 + 0.5f)));
      }
    EXPECT_LE(worst, 3) << "at " << seconds << " s";
  }
}

TEST_F(OutsideRender, ScrollerDrawsGlyphPixelsThatMoveWithTime) {
  ASSERT_NE(make("kvr_scr.dll", Vec2C(0, 0), Vec2C(64, 64)), nullptr);
  static_cast<TextParameterC*>(param(1, 0))->set_value(0, "H");
  set_float(1, 1, 16.0f);  // two pixels per font pixel
  set_float(1, 2, 32.0f);  // layout units a second
  set_color(1, 3, RgbaC(1, 1, 0, 1));
  clear(0, 0, 0);
  // After one second the cell's left edge has come 32 units in from the right edge.
  render(1.0);
  const std::set<std::pair<int, int>> at_one = lit();
  ASSERT_EQ(at_one.size(), 17u * 4u) << "the 17 pixels of H, two by two";
  for (const auto& [x, y] : at_one) {
    EXPECT_TRUE(x >= 32 && x < 42 && y >= 26 && y < 40) << x << "," << y;
    EXPECT_TRUE(testgl::near(pixel(x, y), Rgba{255, 255, 0, 255})) << pixel(x, y);
  }
  // The top row of H: its two uprights only.
  EXPECT_EQ(at_one.count({32, 39}), 1u);
  EXPECT_EQ(at_one.count({34, 39}), 0u);
  EXPECT_EQ(at_one.count({40, 39}), 1u);
  // The crossbar, in the fourth row from the top.
  EXPECT_EQ(at_one.count({36, 33}), 1u);

  clear(0, 0, 0);
  render(1.25);
  std::set<std::pair<int, int>> shifted;
  for (const auto& [x, y] : at_one) shifted.insert({x - 8, y});
  EXPECT_EQ(lit(), shifted);

  // Once it has left at the left edge it comes round again from the right.
  clear(0, 0, 0);
  render((64.0 + 12.0 + 8.0) / 32.0);
  for (const auto& [x, y] : lit()) EXPECT_GE(x, 56) << x << "," << y;
  EXPECT_FALSE(lit().empty());
}

TEST_F(OutsideRender, BlurSpreadsASharpEdgeWithinItsRectangle) {
  struct Case {
    const char* what;
    float strength;
    bool blurred;
  };
  for (const Case& c : {Case{"full", 1.0f, true}, Case{"half", 0.5f, true},
                        Case{"none", 0.0f, false}}) {
    SCOPED_TRACE(c.what);
    // Blurs the lower half only.
    ASSERT_NE(make("blurplugin.dll", Vec2C(0, 0), Vec2C(64, 32)), nullptr);
    set_float(1, 0, 4.0f);
    set_float(1, 1, c.strength);
    // White left of x = 32, black right of it.
    clear(0, 0, 0);
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 0, 32, kHeight);
    glClearColor(1, 1, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
    render(0.0);

    const int row = 16;
    const int inside = pixel(31, row).r, outside = pixel(32, row).r;
    if (!c.blurred) {
      EXPECT_EQ(inside, 255);
      EXPECT_EQ(outside, 0);
      DataObjectC::release(effect_);
      effect_ = nullptr;
      continue;
    }
    // Either side of the edge turns grey, falling off steadily across it.
    EXPECT_LT(inside, 250);
    EXPECT_GT(outside, 5);
    for (int x = 26; x < 38; ++x) EXPECT_GE(pixel(x, row).r, pixel(x + 1, row).r) << x;
    // Far from the edge, and above the rectangle, the picture stays sharp.
    EXPECT_GE(pixel(8, row).r, 253);
    EXPECT_LE(pixel(56, row).r, 2);
    EXPECT_EQ(pixel(31, 48).r, 255);
    EXPECT_EQ(pixel(32, 48).r, 0);
    if (c.strength == 1.0f) {
      EXPECT_NEAR(inside, 160, 40);
    } else {
      // Half the strength moves the edge pixel half as far from white.
      EXPECT_NEAR(255 - inside, (255 - 160) / 2, 25);
    }
    DataObjectC::release(effect_);
    effect_ = nullptr;
  }
}

// A picture of strong, uneven detail in every channel, as bytes bottom row first.
std::vector<Rgba> busy_picture(int w, int h) {
  std::vector<Rgba> p(size_t(w * h));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      p[size_t(y * w + x)] = Rgba{uint8_t((x * 37 + y * 11) % 256),
                                  uint8_t(((x / 5 + y / 3) % 2) * 230 + 10),
                                  uint8_t((x * y * 7 + 13) % 256), 255};
  return p;
}

// A picture of gentle waves in every channel, that a blur drawn at a reduced size and
// enlarged again keeps close to the blur at full size.
std::vector<Rgba> smooth_picture(int w, int h) {
  std::vector<Rgba> p(size_t(w * h));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      p[size_t(y * w + x)] = Rgba{uint8_t(128 + 100 * std::sin(x / 6.0 + y / 9.0)),
                                  uint8_t(128 + 100 * std::cos(x / 7.0 - y / 5.0)),
                                  uint8_t(128 + 90 * std::sin((x + y) / 8.0)), 255};
  return p;
}

// The blur computed here: within the pixel rectangle [x0, x1) x [y0, y1), the mean of the
// samples at (x + r i / 3, y + r j / 3) for i, j from -3 to 3 (r = the radius in whole
// pixels, rounded up), between pixels linearly and past the picture's edge at the edge,
// mixed over the picture by the strength; the picture elsewhere.
std::vector<Rgba> box_blurred(const std::vector<Rgba>& picture, int w, int h, int x0, int y0,
                              int x1, int y1, int r, float strength) {
  auto channel = [](Rgba c, int k) { return k == 0 ? c.r : k == 1 ? c.g : c.b; };
  std::vector<Rgba> out = picture;
  for (int k = 0; k < 3; ++k) {
    // At (x + 0.5, y + 0.5) in pixel units: linear between centres, clamped at the edges.
    auto at = [&](int x, int y) {
      const size_t i = size_t(std::clamp(y, 0, h - 1) * w + std::clamp(x, 0, w - 1));
      return double(channel(picture[i], k));
    };
    auto sample = [&](double x, double y) {
      const double fx = std::floor(x), fy = std::floor(y);
      const double ax = x - fx, ay = y - fy;
      const int ix = int(fx), iy = int(fy);
      return (1 - ay) * ((1 - ax) * at(ix, iy) + ax * at(ix + 1, iy)) +
             ay * ((1 - ax) * at(ix, iy + 1) + ax * at(ix + 1, iy + 1));
    };
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) {
        double sum = 0.0;
        for (int i = -3; i <= 3; ++i)
          for (int j = -3; j <= 3; ++j) sum += sample(x + r * i / 3.0, y + r * j / 3.0);
        const double mixed = (1.0 - strength) * at(x, y) + strength * sum / 49.0;
        uint8_t* c = k == 0 ? &out[size_t(y * w + x)].r
                     : k == 1 ? &out[size_t(y * w + x)].g
                              : &out[size_t(y * w + x)].b;
        *c = uint8_t(std::lround(mixed));
      }
  }
  return out;
}

TEST_F(OutsideRender, BlurMatchesABoxBlurOfItsRadiusAndStrength) {
  const std::vector<Rgba> busy = busy_picture(kWidth, kHeight);
  const std::vector<Rgba> smooth = smooth_picture(kWidth, kHeight);
  struct Case {
    float x, y, w, h, radius, strength;
    const std::vector<Rgba>* picture;
    int tolerance;
  };
  // At full size (samples less than 2 pixels apart): whole-pixel and fractional sample
  // steps, a rectangle inside the picture and one whose samples run past its edges, on a
  // picture of sharp detail, within rounding. With the first pass at half and a quarter of
  // the size, on waves of amplitude 100: the second pass interpolates between its pixels.
  for (const Case& c : {Case{12, 10, 40, 30, 3.0f, 1.0f, &busy, 2},
                        Case{12, 10, 40, 30, 4.5f, 0.6f, &busy, 2},
                        Case{0, 0, 30, 64, 5.0f, 1.0f, &busy, 2},
                        Case{12, 10, 40, 30, 6.0f, 1.0f, &smooth, 3},
                        Case{40, 20, 24, 44, 8.0f, 0.8f, &smooth, 6},
                        Case{0, 8, 64, 40, 12.0f, 1.0f, &smooth, 9}}) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " " << c.w << "x" << c.h << " r "
                                    << c.radius << " s " << c.strength);
    ASSERT_NE(make("blurplugin.dll", Vec2C(c.x, c.y), Vec2C(c.w, c.h)), nullptr);
    set_float(1, 0, c.radius);
    set_float(1, 1, c.strength);
    draw_picture(*c.picture);
    render(0.0);
    expect_near_everywhere(box_blurred(*c.picture, kWidth, kHeight, int(c.x), int(c.y),
                                       int(c.x + c.w), int(c.y + c.h), int(std::ceil(c.radius)),
                                       c.strength),
                           c.tolerance);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    DataObjectC::release(effect_);
    effect_ = nullptr;
  }
}

// One blur drawn frame after frame: each frame blurs that frame's screen, whether its
// rectangle keeps the size of the frame before or not.
TEST_F(OutsideRender, BlurOfEveryFrameShowsThatFramesScreen) {
  // Each picture and the same moved 20 pixels to the left.
  const auto moved = [](std::vector<Rgba> (*make_picture)(int, int)) {
    const std::vector<Rgba> wider = make_picture(kWidth + 20, kHeight);
    std::vector<Rgba> p(size_t(kWidth * kHeight));
    for (int y = 0; y < kHeight; ++y)
      std::copy_n(wider.begin() + y * (kWidth + 20) + 20, kWidth, p.begin() + y * kWidth);
    return p;
  };
  const std::vector<Rgba> busy = busy_picture(kWidth, kHeight), busy_moved = moved(busy_picture);
  const std::vector<Rgba> smooth = smooth_picture(kWidth, kHeight);
  const std::vector<Rgba> smooth_moved = moved(smooth_picture);
  ASSERT_NE(make("blurplugin.dll", Vec2C(12, 10), Vec2C(40, 30)), nullptr);
  set_float(1, 1, 1.0f);
  const struct {
    float x, y, w, h, radius;
    const std::vector<Rgba>* picture;
    int tolerance;
  } frames[] = {{12, 10, 40, 30, 3.0f, &busy, 2},    {12, 10, 40, 30, 3.0f, &busy_moved, 2},
                {0, 0, 30, 64, 5.0f, &busy, 2},      {12, 10, 40, 30, 3.0f, &busy, 2},
                {0, 8, 64, 40, 12.0f, &smooth, 9},   {0, 8, 64, 40, 12.0f, &smooth_moved, 9},
                {12, 10, 40, 30, 6.0f, &smooth, 3}};
  for (const auto* f = frames; f != std::end(frames); ++f) {
    SCOPED_TRACE(testing::Message() << f->x << "," << f->y << " " << f->w << "x" << f->h << " r "
                                    << f->radius << " picture " << (f - frames));
    set_vec2(0, 0, Vec2C(f->x, f->y));
    set_vec2(0, 1, Vec2C(f->w, f->h));
    set_float(1, 0, f->radius);
    draw_picture(*f->picture);
    render(0.0);
    expect_near_everywhere(box_blurred(*f->picture, kWidth, kHeight, int(f->x), int(f->y),
                                       int(f->x + f->w), int(f->y + f->h),
                                       int(std::ceil(f->radius)), 1.0f),
                           f->tolerance);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  }
}

TEST_F(OutsideRender, BlurSetsTheStateItReliesOnAndLeavesItAsItWas) {
  // At full size and with the first pass reduced.
  const struct {
    int radius;
    std::vector<Rgba> picture;
    int tolerance;
  } cases[] = {{3, busy_picture(kWidth, kHeight), 2}, {12, smooth_picture(kWidth, kHeight), 9}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.radius);
    const std::vector<Rgba>& picture = c.picture;
    ASSERT_NE(make("blurplugin.dll", Vec2C(12, 10), Vec2C(40, 30)), nullptr);
    set_float(1, 0, float(c.radius));
    set_float(1, 1, 1.0f);
    glPushAttrib(GL_ALL_ATTRIB_BITS);  // for the next case
    draw_picture(picture);
    // What effects drawn before may leave behind, each enough to spoil the blur.
    GLuint other = 0;
    glGenTextures(1, &other);
    glBindTexture(GL_TEXTURE_2D, other);
    const uint8_t black[4] = {0, 0, 0, 0};
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, black);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, other);
    glEnable(GL_TEXTURE_2D);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glActiveTexture(GL_TEXTURE0);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_ADD);
    glClearDepth(0.0);
    glClear(GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_FRONT_AND_BACK);
    glEnable(GL_ALPHA_TEST);
    glAlphaFunc(GL_NEVER, 0.0f);
    glBlendFunc(GL_ZERO, GL_ONE);
    glColor4f(0.0f, 0.0f, 0.0f, 0.0f);
    glEnable(GL_LIGHTING);
    render(0.0);
    expect_near_everywhere(
        box_blurred(picture, kWidth, kHeight, 12, 10, 52, 40, c.radius, 1.0f), c.tolerance);
    // The depth buffer is neither tested nor written.
    float depth = 1.0f;
    glReadPixels(30, 20, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
    EXPECT_EQ(depth, 0.0f);

    auto integer = [](GLenum name) {
      GLint v = 0;
      glGetIntegerv(name, &v);
      return v;
    };
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_EQ(integer(GL_DEPTH_FUNC), GL_LESS);
    EXPECT_EQ(integer(GL_DEPTH_WRITEMASK), GL_TRUE);
    EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
    EXPECT_EQ(integer(GL_CULL_FACE_MODE), GL_FRONT_AND_BACK);
    EXPECT_TRUE(glIsEnabled(GL_ALPHA_TEST));
    EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_EQ(integer(GL_BLEND_SRC), GL_ZERO);
    EXPECT_EQ(integer(GL_BLEND_DST), GL_ONE);
    EXPECT_EQ(integer(GL_ACTIVE_TEXTURE), GL_TEXTURE0);
    EXPECT_EQ(GLuint(integer(GL_TEXTURE_BINDING_2D)), other);
    GLint env = 0;
    glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &env);
    EXPECT_EQ(env, GL_ADD);
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    glActiveTexture(GL_TEXTURE1);
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_EQ(GLuint(integer(GL_TEXTURE_BINDING_2D)), other);
    glActiveTexture(GL_TEXTURE0);
    GLfloat color[4] = {1, 1, 1, 1};
    glGetFloatv(GL_CURRENT_COLOR, color);
    EXPECT_EQ(color[3], 0.0f);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    glDeleteTextures(1, &other);
    glPopAttrib();
    DataObjectC::release(effect_);
    effect_ = nullptr;
  }
}

TEST_F(OutsideRender, BlurOffTheScreenOrWithoutANumberLeavesTheScreenAlone) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  for (const Vec2C& position : {Vec2C(100, 100), Vec2C(-200, 0), Vec2C(nan, nan)}) {
    SCOPED_TRACE(testing::Message() << position.x << "," << position.y);
    ASSERT_NE(make("blurplugin.dll", position, Vec2C(40, 40)), nullptr);
    clear(0, 0, 0);
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 0, 32, kHeight);
    glClearColor(1, 1, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
    render(0.0);
    EXPECT_EQ(pixel(31, 16).r, 255);
    EXPECT_EQ(pixel(32, 16).r, 0);
    DataObjectC::release(effect_);
    effect_ = nullptr;
  }
}

}  // namespace
