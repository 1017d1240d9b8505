/*
 * Checks the arithmetic of 2D vectors, transforms, boxes and colours against values worked out by
 * hand. Points are row vectors multiplied from the left, so a product of transforms applies its
 * left factor first. Tables of named cases drive the transform and box tests, with a trace that
 * names the failing case.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

#include "sdk/math2d.hpp"

namespace {

constexpr float NaN = std::numeric_limits<float>::quiet_NaN();

// The tolerance is needed for the quarter turns, since the cosine of a float approximation of pi/2
// is close to 0 but not exactly 0.
void expect_near(const Vec2C& got, const Vec2C& want) {
  EXPECT_NEAR(got.x, want.x, 1e-6f);
  EXPECT_NEAR(got.y, want.y, 1e-6f);
}

TEST(Vec2, ArithmeticAndEquality) {
  EXPECT_EQ(Vec2C(1, 2) + Vec2C(3, -5), Vec2C(4, -3));
  EXPECT_EQ(-Vec2C(1, -2), Vec2C(-1, 2));
  EXPECT_EQ(Vec2C(1, -2) * 3.0f, Vec2C(3, -6));
  EXPECT_EQ(Vec2C(), Vec2C(0, 0));
  EXPECT_FALSE(Vec2C(1, 2) == Vec2C(1, 2.5f));
  // A NaN component never counts as different.
  EXPECT_TRUE(Vec2C(NaN, 2) == Vec2C(1, 2));
  EXPECT_TRUE(Vec3C(1, NaN, 3) == Vec3C(1, 0, 3));
  EXPECT_FALSE(Vec3C(1, 2, 3) == Vec3C(1, 2, 4));
}

TEST(Transform2, NewTransformIsZeroNotIdentity) {
  Transform2C t;
  EXPECT_EQ(Vec2C(5, 7) * t, Vec2C(0, 0));
  t.set_identity();
  EXPECT_EQ(Vec2C(5, 7) * t, Vec2C(5, 7));
}

TEST(Transform2, MapsPoints) {
  auto translation = [](float x, float y) {
    Transform2C t;
    t.set_translation(Vec2C(x, y));
    return t;
  };
  auto scale = [](float x, float y) {
    Transform2C t;
    t.set_scale(Vec2C(x, y));
    return t;
  };
  auto rotation = [](float angle) {
    Transform2C t;
    t.set_rotation(angle);
    return t;
  };
  const float quarter = std::numbers::pi_v<float> / 2;
  struct Case {
    const char* what;
    Transform2C m;
    Vec2C in, out;
  };
  // For example, translating the origin by (1, 2) and then doubling gives (2, 4), while doubling
  // first leaves the origin in place and gives (1, 2).
  const Case cases[] = {
      {"translation", translation(1, 2), Vec2C(3, 4), Vec2C(4, 6)},
      {"scale", scale(2, -3), Vec2C(3, 4), Vec2C(6, -12)},
      {"rotation is counter-clockwise", rotation(quarter), Vec2C(1, 0), Vec2C(0, 1)},
      {"rotation of y", rotation(quarter), Vec2C(0, 1), Vec2C(-1, 0)},
      // A * B applies A first, then B.
      {"translate, then scale", translation(1, 2) * scale(2, 2), Vec2C(0, 0), Vec2C(2, 4)},
      {"scale, then translate", scale(2, 2) * translation(1, 2), Vec2C(0, 0), Vec2C(1, 2)},
      {"scale, then rotate", scale(2, 1) * rotation(quarter), Vec2C(1, 0), Vec2C(0, 2)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    expect_near(c.in * c.m, c.out);
    // The in-place form has to compute both results from the old x and y. Writing x first and then
    // using it for y would show up in the rotation cases.
    Vec2C in_place = c.in;
    in_place *= c.m;
    expect_near(in_place, c.out);
  }
  const Transform2C r = rotation(0.3f);
  // Row 0 is where (1, 0) lands and row 1 where (0, 1) lands.
  EXPECT_EQ(r.row[0], Vec2C(std::cos(0.3f), std::sin(0.3f)));
  EXPECT_EQ(r.row[1], Vec2C(-std::sin(0.3f), std::cos(0.3f)));
}

TEST(Box2, NormalizeAndTrim) {
  // Each axis is sorted on its own: x 3, 1 becomes 1, 3, while y 1, 4 already is in order.
  const Box2C n = Box2C(Vec2C(3, 1), Vec2C(1, 4)).normalize();
  EXPECT_EQ(n.corner[0], Vec2C(1, 1));
  EXPECT_EQ(n.corner[1], Vec2C(3, 4));

  const Box2C bounds(Vec2C(0, 0), Vec2C(4, 4));
  struct Case {
    const char* what;
    Box2C box, trimmed;
  };
  // The corners are put in order and each coordinate is then clamped to the bounds. A box wholly
  // outside collapses onto the nearest edge or corner: x from -3 to -2 becomes 0 to 0, while y
  // from 1 to 2 stays.
  const Case cases[] = {
      {"inside", Box2C(Vec2C(1, 1), Vec2C(2, 3)), Box2C(Vec2C(1, 1), Vec2C(2, 3))},
      {"overlapping", Box2C(Vec2C(-1, 2), Vec2C(5, 6)), Box2C(Vec2C(0, 2), Vec2C(4, 4))},
      {"reversed corners", Box2C(Vec2C(5, 6), Vec2C(-1, 2)), Box2C(Vec2C(0, 2), Vec2C(4, 4))},
      {"beyond max", Box2C(Vec2C(5, 5), Vec2C(6, 6)), Box2C(Vec2C(4, 4), Vec2C(4, 4))},
      {"below min", Box2C(Vec2C(-3, -3), Vec2C(-2, -1)), Box2C(Vec2C(0, 0), Vec2C(0, 0))},
      {"left of, within y", Box2C(Vec2C(-3, 1), Vec2C(-2, 2)), Box2C(Vec2C(0, 1), Vec2C(0, 2))},
      {"right of, below", Box2C(Vec2C(5, -3), Vec2C(6, -2)), Box2C(Vec2C(4, 0), Vec2C(4, 0))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Box2C t = c.box.trim(bounds);
    EXPECT_EQ(t.corner[0], c.trimmed.corner[0]);
    EXPECT_EQ(t.corner[1], c.trimmed.corner[1]);
  }
}

TEST(Rgba, HoldsItsChannels) {
  const RgbaC c(0.1f, 0.2f, 0.3f, 0.4f);
  const RgbaC copy = c;
  EXPECT_EQ(copy.r, 0.1f);
  EXPECT_EQ(copy.g, 0.2f);
  EXPECT_EQ(copy.b, 0.3f);
  EXPECT_EQ(copy.a, 0.4f);
}

}  // namespace
