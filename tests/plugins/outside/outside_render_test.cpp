// The outside effects drawn into a real context through a viewport of 64 x 64 layout units
// on the 64 x 64 pixels of the test window.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <memory>
#include <set>
#include <utility>

#include "gldevice/opengl_viewport.hpp"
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
