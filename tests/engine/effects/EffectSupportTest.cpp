// What the procedural effects share: their generator, the camera-facing quad, the distinct
// positions of a mesh and the defined truncation.
#include "engine/effects/EffectSupport.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

TEST(EffectSupport, TheGeneratorStartsAtOneAndReseeds) {
  EffectSrand(1);
  EXPECT_EQ(EffectRand(), 41);
  EXPECT_EQ(EffectRand(), 18467);
  EXPECT_EQ(EffectRand(), 6334);
  EffectSrand(1);
  EXPECT_EQ(EffectRand(), 41);
}

// A model-view that turns the world 90 degrees about z (column-major): the camera's right
// is the world's -y and its up the world's +x.
constexpr float kTurned[16] = {0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

void ExpectNear(const Vector3& got, const Vector3& want) {
  EXPECT_NEAR(got.x, want.x, 1e-6f);
  EXPECT_NEAR(got.y, want.y, 1e-6f);
  EXPECT_NEAR(got.z, want.z, 1e-6f);
}

TEST(EffectSupport, FacingQuadsTakeTheCameraAxesAndTurnAboutTheFacingAxis) {
  FacingFrame plain = CameraFacingFrame(kTurned, true, 0.0f);
  ExpectNear(plain.right, {0, 1, 0});
  ExpectNear(plain.up, {-1, 0, 0});
  ExpectNear(plain.facing, {0, 0, 1});

  // A 200 x 100 quad (half extents 100, 50) turned by 90 degrees stands 100 wide, 200 high.
  const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  FacingFrame turned = CameraFacingFrame(identity, true, 90.0f);
  Vector3 corners[4];
  FacingQuadCorners(turned, {0, 0, 0}, 100.0f, 50.0f, corners);
  float minX = 1e9f, maxX = -1e9f, minY = 1e9f, maxY = -1e9f;
  for (const Vector3& c : corners) {
    minX = std::min(minX, c.x), maxX = std::max(maxX, c.x);
    minY = std::min(minY, c.y), maxY = std::max(maxY, c.y);
  }
  EXPECT_NEAR(maxX - minX, 100.0f, 1e-3f);
  EXPECT_NEAR(maxY - minY, 200.0f, 1e-3f);

  // Unturned corners in their fixed order.
  FacingQuadCorners(CameraFacingFrame(identity, true, 0.0f), {1, 2, 3}, 2.0f, 1.0f, corners);
  ExpectNear(corners[0], {-1, 1, 3});
  ExpectNear(corners[1], {3, 1, 3});
  ExpectNear(corners[2], {3, 3, 3});
  ExpectNear(corners[3], {-1, 3, 3});

  // The facing axis of a scaled view keeps its length unless normalised.
  const float scaled[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1};
  EXPECT_NEAR(CameraFacingFrame(scaled, false, 0.0f).facing.z, 4.0f, 1e-6f);
  EXPECT_NEAR(CameraFacingFrame(scaled, true, 0.0f).facing.z, 1.0f, 1e-6f);
}

TEST(EffectSupport, DistinctPositionsAreBitExactInFirstOccurrenceOrder) {
  // A cube's 24 face corners hold 8 positions.
  std::vector<Vector3> cube;
  for (int face = 0; face < 6; ++face)
    for (int corner = 0; corner < 8; ++corner)
      if (((corner >> (face / 2)) & 1) == face % 2)
        cube.push_back({float(corner & 1), float((corner >> 1) & 1), float((corner >> 2) & 1)});
  ASSERT_EQ(cube.size(), 24u);
  std::vector<Vector3> distinct;
  std::vector<int32_t> entry;
  DistinctPositions(cube.data(), int(cube.size()), distinct, &entry);
  EXPECT_EQ(distinct.size(), 8u);
  ASSERT_EQ(entry.size(), 24u);
  for (size_t i = 0; i < cube.size(); ++i) EXPECT_EQ(distinct[size_t(entry[i])], cube[i]) << i;

  const Vector3 signedZeros[3] = {{0, 0, 0}, {-0.0f, 0, 0}, {0, 0, 0}};
  DistinctPositions(signedZeros, 3, distinct, &entry);
  ASSERT_EQ(distinct.size(), 2u);
  EXPECT_FALSE(std::signbit(distinct[0].x));
  EXPECT_TRUE(std::signbit(distinct[1].x));
  EXPECT_EQ(entry, (std::vector<int32_t>{0, 1, 0}));

  DistinctPositions(nullptr, 5, distinct, &entry);
  EXPECT_TRUE(distinct.empty());
  EXPECT_TRUE(entry.empty());
}

TEST(EffectSupport, TruncationIsDefinedForEveryFloat) {
  const struct {
    float in;
    int32_t out;
  } cases[] = {
      {2.9f, 2},
      {-2.9f, -2},
      {std::numeric_limits<float>::quiet_NaN(), 0},
      {3e9f, std::numeric_limits<int32_t>::max()},
      {-3e9f, std::numeric_limits<int32_t>::min()},
      {std::numeric_limits<float>::infinity(), std::numeric_limits<int32_t>::max()},
      {-std::numeric_limits<float>::infinity(), std::numeric_limits<int32_t>::min()},
      {2147483520.0f, 2147483520},
  };
  for (const auto& c : cases) EXPECT_EQ(TruncateToInt32(c.in), c.out) << c.in;
}

}  // namespace
