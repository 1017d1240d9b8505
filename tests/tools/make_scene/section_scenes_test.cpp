// The composition's multi-pass and detail scenes as the authoring tool builds them: each
// saves an exact image that loads and saves again byte for byte (the HOX player gets them
// that way), the CLOD levels keep their shares of the ball's triangles and the distance
// switch picks the coarser ones as the camera moves out, and the flight stays above the
// ground.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/Stream.hpp"
#include "engine/extras/DlodNode.hpp"
#include "engine/scene/CameraNode.hpp"
#include "engine/scene/Node.hpp"
#include "engine/surfaces/ClodMesh.hpp"
#include "engine/surfaces/TerrainPage.hpp"
#include "tests/support/engine/StreamCheck.hpp"
#include "tools/make_scene/detail_scene.hpp"
#include "tools/make_scene/partition_scene.hpp"

namespace {

template <class T>
T* as(Object* object) {
  return dynamic_cast<T*>(object);
}

void update(Node& root, float seconds) {
  root.UpdateRenderStates(nullptr);
  root.RunPreprocessControllers(seconds);
  root.ComputeWorldTransform(seconds);
  root.ComputeWorldBound();
  root.RunPostprocessControllers(seconds);
}

TEST(SectionScenes, EachSavesAnExactImageThatLoadsAndSavesByteForByte) {
  const struct {
    const char* name;
    std::function<SmartPointer<Node>()> build;
  } scenes[] = {
      {"partition_scene", [] { return partition_scene::build(); }},
      {"clod_scene", [] { return detail_scene::build_clod(); }},
      {"terrain_scene", [] { return detail_scene::build_terrain(); }},
  };
  for (const auto& scene : scenes) {
    SCOPED_TRACE(scene.name);
    Stream stream;
    stream.Insert(scene.build());
    std::vector<uint8_t> image;
    ExpectExactImage(stream, &image);
    OfferStreamSeed(scene.name, image);
    Stream loaded;
    ASSERT_TRUE(loaded.Load(0, int(image.size()), image.data()));
    std::vector<uint8_t> again;
    ASSERT_TRUE(loaded.SaveToMemory(again));
    EXPECT_EQ(again, image);
  }
}

TEST(SectionScenes, TheClodLevelsKeepTheirSharesAndTheSwitchFollowsTheDistance) {
  SmartPointer<Node> root = detail_scene::build_clod();
  auto* levels = as<DlodNode>(root->GetObjectByName("clod levels"));
  ASSERT_NE(levels, nullptr);
  ASSERT_EQ(levels->GetQuantity(), 5);
  int previous = 1 << 30;
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    auto* mesh = as<ClodMesh>(levels->GetChildAt(i).Get());
    ASSERT_NE(mesh, nullptr);
    ASSERT_GT(mesh->GetRecordQuantity(), 1);
    const int full = mesh->GetRecords().front().triangleQuantity;
    EXPECT_EQ(full, detail_scene::BALL_TRIANGLES);
    // Each level at most its share, and within a percent of it (a collapse removes one or
    // two triangles).
    const int kept = mesh->GetRecords()[size_t(mesh->GetTargetRecord())].triangleQuantity;
    const int share = full * detail_scene::LEVEL_PERCENT[i] / 100;
    EXPECT_LE(kept, share);
    EXPECT_GE(kept, share - full / 100);
    EXPECT_LT(kept, previous);
    previous = kept;
    // Drawn at its level: the index quantity follows the record once selected.
    mesh->SelectLevel();
    EXPECT_EQ(mesh->GetCurrentRecord(), mesh->GetTargetRecord());
  }
  // Along the dolly: the full ball close up, the coarsest far out, and every level between.
  std::vector<int> chosen;
  for (int k = 0; k <= 20; ++k) {
    const float d = detail_scene::DOLLY_NEAR + (detail_scene::DOLLY_FAR - detail_scene::DOLLY_NEAR) * float(k) / 20.0f;
    levels->SelectChild(Vector3(0.0f, 0.0f, d));
    chosen.push_back(levels->GetActiveChild());
  }
  EXPECT_EQ(chosen.front(), 0);
  EXPECT_EQ(chosen.back(), 4);
  for (size_t k = 1; k < chosen.size(); ++k) EXPECT_GE(chosen[k], chosen[k - 1]);
  for (int level = 0; level < 5; ++level)
    EXPECT_NE(std::find(chosen.begin(), chosen.end(), level), chosen.end()) << level;
}

TEST(SectionScenes, TheFlightStaysAboveTheGroundAndCrossesThePage) {
  SmartPointer<Node> root = detail_scene::build_terrain();
  auto* page = as<TerrainPage>(root->GetObjectByName("terrain page"));
  auto* camera = as<CameraNode>(root->GetObjectByName("flight camera"));
  ASSERT_NE(page, nullptr);
  ASSERT_NE(camera, nullptr);
  Vector3 start, end;
  const int steps = 100;
  for (int k = 0; k <= steps; ++k) {
    const float t = float(detail_scene::SCENE_SECONDS) * float(k) / float(steps);
    update(*root, t);
    const Vector3 eye = camera->worldTranslate;
    if (k == 0) start = eye;
    end = eye;
    // The world's (x, z) is the page's (x, -y).
    const float ground = page->GetHeight(eye.x, -eye.z);
    ASSERT_LT(ground, 1e30f) << "over the page at " << t;
    EXPECT_GT(eye.y - ground, 1.0f) << t;
    EXPECT_LT(eye.y - ground, 6.0f) << t;
  }
  EXPECT_GT(std::fabs(end.z - start.z), 0.5f * detail_scene::TERRAIN_SPACING * (detail_scene::TERRAIN_SIZE - 1));
}

}  // namespace
