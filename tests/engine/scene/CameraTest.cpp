#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/core/Containment.hpp"
#include "engine/core/Stream.hpp"
#include "engine/core/StringTree.hpp"
#include "engine/scene/Camera.hpp"
#include "tests/support/engine/ByteBuilder.hpp"
#include "tests/support/engine/StreamCheck.hpp"

namespace {

void ExpectPlane(const Plane& p, Vector3 n, float c, const char* what) {
  EXPECT_NEAR(p.normal.x, n.x, 1e-6f) << what;
  EXPECT_NEAR(p.normal.y, n.y, 1e-6f) << what;
  EXPECT_NEAR(p.normal.z, n.z, 1e-6f) << what;
  EXPECT_NEAR(p.constant, c, 1e-6f) << what;
}

TEST(Camera, NewCameraHasSixFrustumPlanes) {
  Camera c;
  EXPECT_EQ(c.GetPlaneQuantity(), 6);
  const float a = 0.894427f, b = 0.447214f;
  ExpectPlane(c.GetPlane(Camera::PLANE_LEFT), {a, 0, b}, 0, "left");
  ExpectPlane(c.GetPlane(Camera::PLANE_RIGHT), {-a, 0, b}, 0, "right");
  ExpectPlane(c.GetPlane(Camera::PLANE_BOTTOM), {0, a, b}, 0, "bottom");
  ExpectPlane(c.GetPlane(Camera::PLANE_TOP), {0, -a, b}, 0, "top");
  ExpectPlane(c.GetPlane(Camera::PLANE_FAR), {0, 0, -1}, -2, "far");
  ExpectPlane(c.GetPlane(Camera::PLANE_NEAR), {0, 0, 1}, 1, "near");
  EXPECT_EQ(c.GetPlaneState(), 0xffffffffu);
  EXPECT_FLOAT_EQ(c.GetCosSqrMaxFrustumAngle(), 1.0f / 1.5f);
}

TEST(Camera, SetFrustumFromFieldOfViewSetsExtentsAndClip) {
  Camera c;
  c.SetFrustum(90, 1, 1, 100);
  float n, f, l, r, t, b;
  c.GetFrustum(n, f, l, r, t, b);
  EXPECT_FLOAT_EQ(t, 1);
  EXPECT_FLOAT_EQ(b, -1);
  EXPECT_FLOAT_EQ(r, 1);
  EXPECT_FLOAT_EQ(l, -1);
  EXPECT_EQ(c.GetClipNear(), 1);
  EXPECT_EQ(c.GetClipFar(), 100);
  // A zero near distance and extent (possible from a stream) gives zero weights, not NaN.
  c.SetFrustum(0, 1, 0, 0, 0, 0);
  for (int side = 0; side < 4; ++side)
    for (int which = 0; which < 2; ++which) EXPECT_EQ(c.GetSideCoefficient(side, which), 0.0f);
}

TEST(Camera, PushAndPopKeepBetweenSixAndThirtyTwoPlanes) {
  Camera c;
  c.PopPlane();
  EXPECT_EQ(c.GetPlaneQuantity(), 6);
  for (int i = 0; i < 40; ++i) c.PushPlane(Plane({0, 1, 0}, static_cast<float>(i)));
  EXPECT_EQ(c.GetPlaneQuantity(), 32);
  EXPECT_EQ(c.GetPlane(31).constant, 25.0f);
  c.PopPlane();
  EXPECT_EQ(c.GetPlaneQuantity(), 31);
}

TEST(Camera, CulledWalksThePlanesStillToBeTested) {
  Camera c;  // looks along +z from the origin, near 1, far 2
  struct Row {
    Vector3 center;
    float radius;
    bool culled;
    uint32_t stateAfter;
  } rows[] = {
      {{0, 0, 1.5f}, 0.1f, false, 0xffffffc0u},  // wholly inside all six
      {{0, 0, 5}, 0.5f, true, 0xffffffffu},      // beyond far: the far plane (4) culls before any clears
      {{0, 0, 1.5f}, 0.6f, false, 0xffffffc0u | (1u << 4) | (1u << 5)},  // crosses near and far
  };
  for (const Row& row : rows) {
    c.SetPlaneState(0xffffffffu);
    Sphere s;
    s.center = row.center;
    s.radius = row.radius;
    EXPECT_EQ(c.Culled(s), row.culled) << row.center.z << " " << row.radius;
    if (!row.culled) {
      EXPECT_EQ(c.GetPlaneState(), row.stateAfter) << row.center.z << " " << row.radius;
    }
  }
  // A plane whose bit is clear is not tested.
  c.SetPlaneState(~(1u << Camera::PLANE_FAR));
  Sphere beyond;
  beyond.center = {0, 0, 5};
  beyond.radius = 0.5f;
  EXPECT_FALSE(c.Culled(beyond));
}

TEST(Camera, PickRayThroughTheCentreAndOutsideTheViewport) {
  Camera c;
  Vector3 origin(7, 7, 7), direction(7, 7, 7);
  // Pixel 49 of 100 maps to port 0.5: the centre of the view.
  ASSERT_TRUE(c.GetPickRay(49, 49, 100, 100, origin, direction));
  EXPECT_EQ(origin, Vector3(0, 0, 0));
  EXPECT_EQ(direction, Vector3(0, 0, 1));
  // Pixel 0 is port 0.99: x is mirrored, so the screen's left is the left axis (+x).
  ASSERT_TRUE(c.GetPickRay(0, 0, 100, 100, origin, direction));
  Vector3 expected(0.49f, 0.49f, 1.0f);
  expected.Normalize();
  EXPECT_NEAR((direction - expected).Length(), 0.0f, 1e-6f);

  c.SetViewport(0.5f, 1, 1, 0);
  origin = direction = Vector3(7, 7, 7);
  EXPECT_FALSE(c.GetPickRay(90, 50, 100, 100, origin, direction));  // portX 0.09 < 0.5
  EXPECT_FALSE(c.GetPickRay(10, 50, 0, 100, origin, direction));
  EXPECT_EQ(origin, Vector3(7, 7, 7));
  EXPECT_EQ(direction, Vector3(7, 7, 7));
}

Matrix4 Translation(float x, float y, float z) { return Matrix4::MakeTranslation({x, y, z}); }

TEST(Camera, FreeAndTargetFramesFromNodeMatrices) {
  // FREE: left, up and −direction are the columns.
  Camera free;
  Matrix4 world(0, -1, 0, 1, 1, 0, 0, 2, 0, 0, 1, 3, 0, 0, 0, 1);  // 90° about z, at (1, 2, 3)
  free.SetFrameFromMatrix(world);
  EXPECT_EQ(free.GetLocation(), Vector3(1, 2, 3));
  EXPECT_EQ(free.GetLeft(), Vector3(0, 1, 0));
  EXPECT_EQ(free.GetUp(), Vector3(-1, 0, 0));
  EXPECT_EQ(free.GetDirection(), Vector3(0, 0, -1));
  EXPECT_FLOAT_EQ(free.GetPlane(Camera::PLANE_NEAR).constant, -3 + 1);

  // TARGET: a target 10 units along the view gives distance 10 and a direction of length 10.
  Camera target;
  target.SetCameraType(Camera::CT_TARGET);
  target.SetFrameFromMatrix(Translation(0, 0, 0));
  target.SetTargetFromMatrix(Translation(0, 10, 0));
  EXPECT_FLOAT_EQ(target.GetTargetDistance(), 10);
  EXPECT_EQ(target.GetDirection(), Vector3(0, 10, 0));
  EXPECT_EQ(target.GetUp(), Vector3(0, 0, 1));
  EXPECT_EQ(target.GetLeft(), Vector3(-1, 0, 0));
  EXPECT_FLOAT_EQ(target.GetPlane(Camera::PLANE_NEAR).normal.y, 10);  // planes are not normalised

  // A FREE camera takes the fixed up and left from a target node, without a frame update.
  Plane before = free.GetPlane(Camera::PLANE_LEFT);
  free.SetTargetFromMatrix(Translation(5, 5, 5));
  EXPECT_EQ(free.GetLeft(), Vector3(-1, 0, 0));
  EXPECT_EQ(free.GetPlane(Camera::PLANE_LEFT).normal, before.normal);
  EXPECT_EQ(free.GetDirection(), Vector3(0, 0, -1));
}

TEST(Camera, ParametersAreTypedAndRollIsAFloat) {
  Camera c;
  ASSERT_NE(c.GetParamAs<float>(Camera::PARAM_ROLL), nullptr);
  *c.GetParamAs<float>(Camera::PARAM_ROLL) = 30;
  EXPECT_EQ(c.GetRoll(), 30);
  ASSERT_NE(c.GetParamAs<bool>(Camera::PARAM_ORTHOGRAPHIC), nullptr);
  EXPECT_EQ(c.GetParamAs<float>(Camera::PARAM_ORTHOGRAPHIC), nullptr);  // a float writer gets no bool
  for (int32_t id : {1224, 1225, 1226, 1227, 1230, 1231}) EXPECT_NE(c.GetParamAs<float>(id), nullptr) << id;
  *c.GetParamAs<float>(Camera::PARAM_NEAR) = 2;
  c.Update(0);  // the frustum follows the animated near distance
  EXPECT_FLOAT_EQ(c.GetPlane(Camera::PLANE_NEAR).constant, 2);
}

// Object part, then 116 bytes and 16 per plane.
ByteBuilder CameraRecord(int32_t planes, int32_t storedQuantity) {
  ByteBuilder b;
  b.TopLevel().Record("QelCamera", 1, "eye");
  b.F32(1).F32(50);                     // near, far
  b.F32(-1).F32(1).F32(0.75f).F32(-0.75f);  // frustum
  b.F32(0).F32(1).F32(1).F32(0);        // viewport
  b.F32(1).F32(2).F32(3);               // location
  b.F32(1).F32(0).F32(0).F32(0).F32(1).F32(0).F32(0).F32(0).F32(1);
  b.I32(storedQuantity);
  for (int i = 0; i < planes; ++i) b.F32(0).F32(0).F32(1).F32(static_cast<float>(i));
  b.I32(1).F32(60).F32(12).U8(7).U8(1).U8(0).U8(1).F32(0.5f).F32(80);
  return b;
}

TEST(Camera, StreamRecordIsExactAndPlaneCountIsChecked) {
  ByteBuilder eight = CameraRecord(8, 8);
  OfferStreamSeed("camera_eight_planes", eight.bytes);
  {
    Stream s;
    ASSERT_TRUE(s.Load(0, eight.size(), eight.data()));
    auto* c = static_cast<Camera*>(s.GetObjectAt(0));
    ASSERT_TRUE(c->IsExactType(Camera::TYPE));
    EXPECT_EQ(c->GetPlaneQuantity(), 8);
    EXPECT_EQ(c->GetPlane(7).constant, 7.0f);  // the two user planes come back
    EXPECT_EQ(c->GetPlane(0).constant, 0.0f);  // loading recomputes no plane
    EXPECT_EQ(c->GetCameraType(), Camera::CT_TARGET);
    EXPECT_TRUE(c->GetOrthographic());
    EXPECT_EQ(c->GetViewAxis(), 1);
    EXPECT_EQ(c->GetClipFar(), 80.0f);
    EXPECT_EQ(c->GetDiskUsed(), 21 + 9 + 3 + 116 + 16 * 8);
    std::vector<uint8_t> saved;
    ASSERT_TRUE(s.SaveToMemory(saved));
    ByteBuilder expected = CameraRecord(8, 8);
    expected.bytes[expected.size() - 12] = 1;  // the flag byte 7 saves as 1
    EXPECT_EQ(saved, expected.bytes);
    ExpectExactImage(s);
  }
  for (int32_t bad : {33, -1}) {
    ByteBuilder b = CameraRecord(6, bad);
    Stream s;
    EXPECT_FALSE(s.Load(0, b.size(), b.data())) << bad;
    EXPECT_EQ(s.GetObjectCount(), 0);
  }
  ByteBuilder none = CameraRecord(0, 0);  // fewer than six planes load as stored
  Stream s;
  ASSERT_TRUE(s.Load(0, none.size(), none.data()));
  EXPECT_EQ(static_cast<Camera*>(s.GetObjectAt(0))->GetPlaneQuantity(), 0);
  ExpectExactImage(s);
}

TEST(Camera, DefaultCameraRoundTrips) {
  Stream s;
  s.Insert(new Camera);
  std::vector<uint8_t> image;
  ExpectExactImage(s, &image);
  OfferStreamSeed("camera_default", image);
}

TEST(Camera, StringTreeOfFreeAndTargetCameras) {
  Camera c;
  auto tree = c.GetStringTree(true);
  ASSERT_EQ(tree->GetStringCount(), 13);
  EXPECT_STREQ(tree->GetString(0), "QelCamera");
  EXPECT_STREQ(tree->GetString(1), "type = FREE");
  EXPECT_STREQ(tree->GetString(2), "frustum = n: 1.000000, f:2.000000, l:-0.500000, r:0.500000, t:0.500000, b:-0.500000");
  EXPECT_STREQ(tree->GetString(3), "viewport = l: 0.000000, r:1.000000, t:1.000000, b:0.000000");
  EXPECT_STREQ(tree->GetString(10), "ortographics = false");
  ASSERT_EQ(tree->GetChildCount(), 1);
  c.SetCameraType(Camera::CT_TARGET);
  tree = c.GetStringTree(true);
  ASSERT_EQ(tree->GetStringCount(), 16);
  EXPECT_STREQ(tree->GetString(1), "type = TARGET");
  EXPECT_STREQ(tree->GetString(13), "view axis = 2");
  EXPECT_STREQ(tree->GetString(15), "inherit target's up vector= false");
}

}  // namespace
