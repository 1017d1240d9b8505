// The OpenGL camera's stream record and registration. No context is current here: the
// camera's GL calls must then do nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "engine/core/FactoryMap.hpp"
#include "engine/core/Stream.hpp"
#include "engine/core/StringTree.hpp"
#include "engine/render/OpenGLCamera.hpp"
#include "tests/support/engine/ByteBuilder.hpp"
#include "tests/support/engine/StreamCheck.hpp"

namespace {

// A camera record by hand: the Camera part with six planes, then the target size.
ByteBuilder OpenGLCameraRecord(float width, float height) {
  // The order of the calls is the byte order of the record, so a field moved here no longer lines
  // up with what the camera reads.
  ByteBuilder b;
  b.TopLevel().Record("QelOpenGLCamera", 1, "view");
  b.F32(1).F32(50);
  b.F32(-1).F32(1).F32(0.75f).F32(-0.75f);
  b.F32(0.25f).F32(0.75f).F32(1).F32(0);
  b.F32(1).F32(2).F32(3);
  b.F32(1).F32(0).F32(0).F32(0).F32(1).F32(0).F32(0).F32(0).F32(1);
  b.I32(6);
  // Plane i has the normal (0, 0, 1) and the constant i, which makes the six distinguishable when
  // the saved bytes are compared.
  for (int i = 0; i < 6; ++i) b.F32(0).F32(0).F32(1).F32(static_cast<float>(i));
  b.I32(0).F32(60).F32(12).U8(0).U8(2).U8(0).U8(0).F32(1).F32(50);
  // The two sizes are the last eight bytes of the record, which the cut-off case below depends on.
  return b.F32(width).F32(height);
}

TEST(OpenGLCamera, IsRegisteredAsACameraWithoutEmptyCreator) {
  const FactoryEntry* entry = FactoryMap::Find("QelOpenGLCamera");
  ASSERT_NE(entry, nullptr);
  // The type can be found by name, but asking its entry for an empty camera gives null, so callers
  // must check the result.
  EXPECT_EQ(entry->createEmpty(), nullptr);
  EXPECT_EQ(OpenGLCamera::TYPE.GetBase(), &Camera::TYPE);
}

TEST(OpenGLCamera, StreamRecordCarriesTheTargetSize) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const struct {
    const char* seed;
    // The second row holds sizes that cannot become a viewport. Loading must still keep them as
    // they are.
    float width, height;
  } rows[] = {{"opengl_camera_640x480", 640, 480}, {"opengl_camera_nan_huge", nan, 3e9f}};
  for (const auto& row : rows) {
    ByteBuilder b = OpenGLCameraRecord(row.width, row.height);
    OfferStreamSeed(row.seed, b.bytes);
    Stream s;
    ASSERT_TRUE(s.Load(0, b.size(), b.data())) << row.seed;
    ASSERT_EQ(s.GetObjectCount(), 1);
    ASSERT_TRUE(s.GetObjectAt(0)->IsExactType(OpenGLCamera::TYPE));
    auto* camera = static_cast<OpenGLCamera*>(s.GetObjectAt(0));
    const float width = camera->GetTargetWidth();
    // NaN is unequal to itself, so the width is compared by its bytes. The height is a number in
    // both rows and can use a plain comparison.
    EXPECT_EQ(std::memcmp(&row.width, &width, 4), 0) << row.seed;
    EXPECT_EQ(camera->GetTargetHeight(), row.height);
    EXPECT_EQ(camera->GetClipFar(), 50.0f);  // the Camera part comes first
    EXPECT_EQ(camera->GetDiskUsed(), b.size() - 13);  // all of the record after "Top Level"

    std::vector<uint8_t> saved;
    ASSERT_TRUE(s.SaveToMemory(saved));
    // Saving must give back the loaded bytes exactly, including the NaN bit pattern.
    EXPECT_EQ(saved, b.bytes) << row.seed;
    ExpectExactImage(s);
  }
  // A record cut inside the target size fails the load.
  ByteBuilder cut = OpenGLCameraRecord(640, 480);
  Stream s;
  // Two bytes less leaves the height with half of its four bytes. The load must fail and leave no
  // partly read camera in the stream.
  EXPECT_FALSE(s.Load(0, cut.size() - 2, cut.data()));
  EXPECT_EQ(s.GetObjectCount(), 0);
}

TEST(OpenGLCamera, SizedAndDefaultCamerasRoundTrip) {
  Stream s;
  auto* sized = new OpenGLCamera(320.0f, 200.0f);
  // The default constructor stands for a camera whose target size is not known yet; it must come
  // back as 0 x 0.
  auto* unsized = new OpenGLCamera;
  s.Insert(sized);
  s.Insert(unsized);
  std::vector<uint8_t> image;
  ExpectExactImage(s, &image);
  OfferStreamSeed("opengl_camera_pair", image);
  Stream again;
  ASSERT_TRUE(again.Load(0, static_cast<int>(image.size()), image.data()));
  // Loaded objects are expected in the order of insertion, so index 0 is the sized camera.
  auto* first = static_cast<OpenGLCamera*>(again.GetObjectAt(0));
  auto* second = static_cast<OpenGLCamera*>(again.GetObjectAt(1));
  EXPECT_EQ(first->GetTargetWidth(), 320.0f);
  EXPECT_EQ(first->GetTargetHeight(), 200.0f);
  EXPECT_EQ(second->GetTargetWidth(), 0.0f);
  EXPECT_EQ(second->GetTargetHeight(), 0.0f);
  // Without a context the viewport cannot change, but the stored size must.
  second->SetTargetSize(64, 48);
  EXPECT_EQ(second->GetTargetWidth(), 64.0f);
  EXPECT_EQ(second->GetTargetHeight(), 48.0f);
}

TEST(OpenGLCamera, StringTreeIsATitleOverTheCameraTree) {
  OpenGLCamera camera(640.0f, 480.0f);
  camera.SetName("view");
  auto tree = camera.GetStringTree(true);
  ASSERT_EQ(tree->GetStringCount(), 1);
  EXPECT_STREQ(tree->GetString(0), StringTree::FormatTitle(OpenGLCamera::TYPE, "view").get());
  ASSERT_EQ(tree->GetChildCount(), 1);
  // The camera's own tree is built on demand: the child is a placeholder until Expand is called.
  ASSERT_TRUE(tree->GetChild(0)->IsDeferred());
  auto cameraTree = tree->GetChild(0)->Expand();
  ASSERT_NE(cameraTree, nullptr);
  EXPECT_STREQ(cameraTree->GetString(1), "type = FREE");
}

}  // namespace
