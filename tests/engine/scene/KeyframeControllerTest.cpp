/*
 * Tests the controller that interpolates keys over time and writes the result into the object it
 * is attached to. The interval search is checked alone first, then through attached controllers
 * whose effect is read from the target's local transform. Keys come in two forms, one time list
 * shared by translation, rotation and scale or a separate track for each, and the records and
 * string trees are checked for both. A target that is no spatial object must come through an
 * update unchanged.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "SceneSamples.hpp"
#include "engine/core/Stream.hpp"
#include "engine/core/StringTree.hpp"
#include "engine/scene/Camera.hpp"
#include "engine/scene/KeyframeController.hpp"
#include "tests/support/engine/ByteBuilder.hpp"
#include "tests/support/engine/StreamCheck.hpp"

namespace {

TEST(KeyframeInterval, ForwardThenBackwardSearches) {
  const float keys[] = {0, 1, 2};
  const float equal[] = {0, 1, 1, 2};
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // The rows are a sequence, not independent cases, because `last` carries over from one to the
  // next. In the first table the time 5.0 moves it to the end, so the following 0.5 has to search
  // backwards to reach keys 0 and 1. Beyond either end both indices name the same end key with
  // fraction 0, and NaN gives key 0 in the same way.
  struct Step {
    const float* times;
    int n;
    float t;
    int i0, i1;
    float fraction;
  } steps[] = {
      {keys, 3, 0.5f, 0, 1, 0.5f}, {keys, 3, 1.0f, 1, 2, 0.0f}, {keys, 3, 1.5f, 1, 2, 0.5f},
      {keys, 3, 5.0f, 2, 2, 0.0f}, {keys, 3, 0.5f, 0, 1, 0.5f}, {keys, 3, -1.0f, 0, 0, 0.0f},
      {keys, 3, nan, 0, 0, 0.0f},
      // Equal times: forward lands on the last of them with 0, backward on the first with 1.
      {equal, 4, 0.5f, 0, 1, 0.5f}, {equal, 4, 1.0f, 2, 3, 0.0f}, {equal, 4, 1.9f, 2, 3, 0.9f},
      {equal, 4, 5.0f, 3, 3, 0.0f}, {equal, 4, 1.0f, 0, 1, 1.0f},
  };
  int last = 0;
  const float* current = keys;
  for (const Step& s : steps) {
    // An index found in one key list means nothing in another, so the search restarts at 0.
    if (s.times != current) {
      current = s.times;
      last = 0;
    }
    // No expected index or fraction is negative, so an output left unwritten shows up as a
    // failure.
    int i0 = -1, i1 = -1;
    float f = -1;
    KeyframeController::FindInterval(s.times, s.n, last, s.t, i0, i1, f);
    EXPECT_EQ(i0, s.i0) << "t " << s.t;
    EXPECT_EQ(i1, s.i1) << "t " << s.t;
    EXPECT_NEAR(f, s.fraction, 1e-5f) << "t " << s.t;
    EXPECT_GE(last, 0);
    EXPECT_LT(last, s.n);
  }
  // Unsorted times never lead the search outside the keys.
  const float unsorted[] = {0, 5, -3, 9, 1, 10};
  for (float t : {0.5f, 7.0f, -2.0f, 9.5f, 0.1f, 3.0f}) {
    int i0, i1;
    float f;
    KeyframeController::FindInterval(unsorted, 6, last, t, i0, i1, f);
    EXPECT_TRUE(i0 >= 0 && i1 < 6 && last >= 0 && last < 6);
  }
}

SmartPointer<KeyframeController> SharedKeys() {
  SmartPointer<KeyframeController> c(new KeyframeController);
  const float times[] = {0, 2};
  const Vector3 translations[] = {{0, 0, 0}, {4, -2, 8}};
  Quaternion quarter;
  quarter.FromAngleAxis(1.5707964f, Vector3::UNIT_Z);
  const Quaternion rotations[] = {{1, 0, 0, 0}, quarter};
  const float scales[] = {1, 3};
  // The setters below take bare arrays without a length, so the quantity has to be set first.
  c->SetSharedQuantity(2);
  c->SetSharedTimes(times);
  c->SetTranslateKeys(translations);
  c->SetRotateKeys(rotations);
  c->SetScaleKeys(scales);
  c->SetMaxTime(2);
  return c;
}

TEST(KeyframeController, WritesTheSpatialsTranslationRotationAndScale) {
  SmartPointer<TestLeaf> leaf(new TestLeaf);
  SmartPointer<KeyframeController> c = SharedKeys();
  leaf->AttachController(c);
  // Time 1 is half way between the keys at 0 and 2: translation (2, -1, 4), scale 2 and 45
  // degrees, which is 0.7853982 radians. Computing the transform runs the controller, so no
  // separate Update call is needed.
  leaf->ComputeWorldTransform(1.0f);
  EXPECT_NEAR(leaf->localTranslate.x, 2.0f, 1e-5f);
  EXPECT_NEAR(leaf->localTranslate.z, 4.0f, 1e-5f);
  EXPECT_NEAR(leaf->localScale.y, 2.0f, 1e-5f);
  float angle;
  Vector3 axis;
  leaf->localRotate.ToAngleAxis(angle, axis);
  EXPECT_NEAR(angle, 0.7853982f, 1e-5f);
  EXPECT_NEAR(axis.z, 1.0f, 1e-5f);

  // Separate tracks: only the track with keys is written.
  SmartPointer<TestLeaf> other(new TestLeaf);
  SmartPointer<KeyframeController> separate(new KeyframeController);
  const float times[] = {0, 1};
  const float scales[] = {2, 4};
  separate->SetScaleTrack(2, times, scales);
  separate->SetMaxTime(1);
  other->AttachController(separate);
  other->localTranslate = {9, 9, 9};
  other->ComputeWorldTransform(0.25f);
  EXPECT_NEAR(other->localScale.x, 2.5f, 1e-5f);
  EXPECT_EQ(other->localTranslate, Vector3(9, 9, 9));

  c->SetActive(false);
  leaf->localTranslate = {};
  EXPECT_FALSE(c->Update(1.0f));
  EXPECT_EQ(leaf->localTranslate, Vector3());
}

TEST(KeyframeController, AStreamTargetThatIsNoSpatialIsLeftAlone) {
  // A keyframe controller attached by the image to a camera.
  SmartPointer<Camera> camera(new Camera);
  SmartPointer<KeyframeController> c = SharedKeys();
  camera->AttachController(c);
  Stream stream;
  stream.Insert(camera);
  std::vector<uint8_t> image;
  ASSERT_TRUE(stream.SaveToMemory(image));
  Stream loaded;
  ASSERT_TRUE(loaded.Load(0, static_cast<int>(image.size()), image.data()));
  auto* again = static_cast<Camera*>(loaded.GetObjectAt(0));
  Controller* controller = again->GetFirstController();
  ASSERT_NE(controller, nullptr);
  EXPECT_EQ(controller->GetTarget(), again);
  std::vector<uint8_t> before;
  ASSERT_TRUE(loaded.SaveToMemory(before));
  // The target is a camera, not the spatial object a keyframe writes to. Comparing the saved bytes
  // before and after shows whether the update wrote into it anyway.
  controller->Update(1.0f);
  std::vector<uint8_t> after;
  ASSERT_TRUE(loaded.SaveToMemory(after));
  EXPECT_EQ(before, after);
}

TEST(KeyframeController, RecordsOfBothForms) {
  // Shared: Object + 32 + 1 + 4 + 36 n.
  ByteBuilder shared;
  shared.TopLevel().Record("QelKeyframeController", 1);
  shared.I32(1).F32(0).F32(2).F32(0).F32(1).I32(1).I32(0).I32(0);
  shared.U8(1).I32(2).F32(0).F32(2);
  shared.F32(0).F32(0).F32(0).F32(4).F32(-2).F32(8);
  shared.F32(1).F32(0).F32(0).F32(0).F32(0).F32(0).F32(0).F32(1);
  shared.F32(1).F32(3);
  // Separate: + 1 + 12 + 16 t + 20 r + 8 s; here t = 1, r = 0, s = 2.
  ByteBuilder separate;
  separate.TopLevel().Record("QelKeyframeController", 1);
  separate.I32(0).F32(0).F32(0).F32(0).F32(1).I32(2).I32(0).I32(0);
  // Each track is a count, then its times, then its keys, so the empty rotation track is a lone 0.
  separate.U8(0).I32(1).F32(0.5f).F32(1).F32(2).F32(3).I32(0).I32(2).F32(0).F32(1).F32(5).F32(6);
  int objectPart = 21 + 21;  // Object part with the class name
  for (ByteBuilder* b : {&shared, &separate}) {
    Stream stream;
    ASSERT_TRUE(stream.Load(0, b->size(), b->data()));
    auto* c = static_cast<KeyframeController*>(stream.GetObjectAt(0));
    // A shared key takes 4 + 12 + 16 + 4 = 36 bytes for time, translation, rotation and scale, so
    // 72 for two. In the separate form one translation key takes 4 + 12 and two scale keys take 2
    // × (4 + 4).
    int expected = b == &shared ? objectPart + 32 + 1 + 4 + 72 : objectPart + 32 + 1 + 12 + 16 + 16;
    EXPECT_EQ(c->GetDiskUsed(), expected);
    std::vector<uint8_t> image;
    ASSERT_TRUE(stream.SaveToMemory(image));
    EXPECT_EQ(image, b->bytes);
    OfferStreamSeed(b == &shared ? "keyframe_shared" : "keyframe_separate", image);
  }

  // A shared quantity of 0 or less loads without keys; a count the image cannot hold fails.
  ByteBuilder empty;
  empty.TopLevel().Record("QelKeyframeController", 1).I32(0).F32(0).F32(0).F32(0).F32(1).I32(1).I32(0).I32(0);
  ByteBuilder huge = empty;
  empty.U8(1).I32(-4);
  // At 16 bytes for each translation key this count runs far past the end of the image, and the
  // product does not even fit in 32 bits, so Load must refuse it.
  huge.U8(0).I32(0x7fffffff);
  Stream stream;
  ASSERT_TRUE(stream.Load(0, empty.size(), empty.data()));
  EXPECT_EQ(static_cast<KeyframeController*>(stream.GetObjectAt(0))->GetTranslateQuantity(), 0);
  EXPECT_FALSE(stream.Load(0, huge.size(), huge.data()));
}

TEST(KeyframeController, StringTreesOfBothForms) {
  SmartPointer<KeyframeController> c = SharedKeys();
  auto tree = c->GetStringTree(true);
  EXPECT_STREQ(tree->GetString(0), "QelKeyframeController");
  EXPECT_STREQ(tree->GetString(1), "quantity = 2");
  // These are the controller part, then times, translations, rotations and scales. String 0 of a
  // key list is its label, so key 1 is string 2.
  ASSERT_EQ(tree->GetChildCount(), 5);
  EXPECT_STREQ(tree->GetChild(1)->GetString(0), "times");
  EXPECT_STREQ(tree->GetChild(1)->GetString(2), "1: 2.000000");
  EXPECT_STREQ(tree->GetChild(2)->GetString(2), "1: (x: 4.000000, y: -2.000000, z: 8.000000)");
  EXPECT_STREQ(tree->GetChild(3)->GetString(1), "0: (w: 1.000, x: 0.000, y: 0.000, z: 0.000)");

  SmartPointer<KeyframeController> separate(new KeyframeController);
  const float times[] = {0};
  const Vector3 keys[] = {{1, 2, 3}};
  separate->SetTranslateTrack(1, times, keys);
  tree = separate->GetStringTree(true);
  EXPECT_STREQ(tree->GetString(1), "translate quantity = 1");
  EXPECT_STREQ(tree->GetString(3), "scale quantity = 0");
  // The controller part plus times and keys for three tracks: 1 + 3 × 2. Tracks without keys keep
  // their children.
  ASSERT_EQ(tree->GetChildCount(), 7);
  EXPECT_STREQ(tree->GetChild(6)->GetString(0), "scale keys");
  EXPECT_STREQ(tree->GetChild(0)->Expand()->GetString(0), "QelController");
}

}  // namespace
