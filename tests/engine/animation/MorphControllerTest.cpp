/*
 * Checks how morph animation turns a time into weights for target shapes, blends these into a
 * mesh's vertices and has the normals follow. The track tests call the key track directly with
 * times in ticks, first for the bare coefficients and then for the vertices they produce. The
 * controller tests take the longer path: raw keys in seconds are bound into a track under a pushed
 * player-context record, and updates in seconds then drive the attached mesh. The last test sends
 * tracks of both kinds through saved chunks and back.
 */
#include "AnimationFixture.hpp"
#include "engine/animation/MorphOstiController.hpp"
#include "engine/scene/TriMesh.hpp"
#include "tests/sdk/chunk_io.hpp"

namespace {

using namespace anim_test;

// Returns a raw new container; in the target lists a SmartPointer takes it over.
SmartVector3fDataContainer* Points(std::initializer_list<Vector3> points) {
  auto* c = new SmartVector3fDataContainer;
  c->GetElements().assign(points);
  return c;
}

// One triangle with a smoothing group, so that its normals are rebuilt from its positions.
SmartPointer<TriMesh> Triangle() {
  auto* indices = new SmartIntDataContainer;
  indices->GetElements() = {0, 1, 2};
  auto* groups = new SmartIntDataContainer;
  groups->GetElements() = {1};
  // All three vertices start at the origin, so a coordinate that is still 0 later shows that no
  // blend wrote it.
  return SmartPointer<TriMesh>(new TriMesh(3, Points({{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}), nullptr, nullptr, nullptr, 1,
                                           indices, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, groups));
}

// Target j moves every vertex to (j + 1) × its base position: the blend's weights show in
// the vertices' x.
std::vector<SmartPointer<SmartVector3fDataContainer>> Targets(int count) {
  std::vector<SmartPointer<SmartVector3fDataContainer>> targets;
  for (int j = 0; j < count; ++j) {
    const float s = static_cast<float>(j + 1);
    // Vertex 0 has x = j + 1 and vertex 1 has x = j + 2, so target 2 puts them at 3 and 4. The
    // tests below compute their expected values from these.
    targets.emplace_back(Points({{s, 0, 0}, {s + 1, 0, 0}, {s, 1, 0}}));
  }
  return targets;
}

// Each pair is a key time in ticks and the index of the target shown at that time. The keys'
// tangent factors keep their defaults.
std::unique_ptr<MorphKeyTrack> TargetTrack(std::initializer_list<std::pair<int32_t, int32_t>> keys) {
  auto track = std::make_unique<MorphKeyTrack>(MorphKeyTrack::KIND_TARGETS);
  for (auto [time, target] : keys) {
    // The cast holds because a track of this kind makes target keys; the key stays in the track,
    // and the pointer only serves to fill it in.
    auto* key = static_cast<MorphTargetKey*>(track->NewKey());
    key->time = time;
    key->targetIndex = target;
  }
  return track;
}

TEST(MorphTrack, HermiteCoefficientsOfTheSegments) {
  auto track = TargetTrack({{0, 0}, {1000, 1}, {2000, 2}});
  const struct {
    int32_t ticks;
    std::vector<std::pair<int, float>> expected;
  } cases[] = {
      {500, {{0, 0.3125f}, {1, 0.6875f}, {2, 0.0f}}},  // first segment
      {1000, {{0, 0.0f}, {1, 1.0f}, {2, 0.0f}}},       // on the middle key: the segment before it, u = 1
      {1500, {{0, -0.0f}, {1, 0.6875f}, {2, 0.3125f}}},
      {3000, {{2, 1.0f}}},  // after the last key
      {-5, {{0, 1.0f}}},    // before the first
      {0, {{0, 1.0f}}},
  };
  for (const auto& t : cases) {
    const auto got = track->GetContributions(t.ticks);
    // The sizes must agree before the loop indexes both lists. Keys with a coefficient of 0 are
    // listed too, while times outside the keys give a single entry.
    ASSERT_EQ(got.size(), t.expected.size()) << t.ticks;
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].key, t.expected[i].first) << t.ticks;
      EXPECT_NEAR(got[i].coefficient, t.expected[i].second, 1e-6f) << t.ticks;
    }
  }
  // Middle segments use both keys' tangents.
  auto four = TargetTrack({{0, 0}, {1000, 1}, {2000, 2}, {3000, 3}});
  // These factors scale the difference to a neighbouring key: the tangent leaving key 1 gets 0.5 ·
  // (key 1 − key 0), the one arriving at key 2 gets 0.5 · (key 3 − key 2). That brings the outer
  // keys into the middle segment.
  four->GetKey(1)->outPrevious = 0.5f;
  four->GetKey(2)->inNext = 0.5f;
  const auto middle = four->GetContributions(1500);
  ASSERT_EQ(middle.size(), 4u);
  // At u = 0.5 the leaving tangent weighs 0.125, and key 0 enters it with a minus sign, which
  // gives -0.0625.
  EXPECT_NEAR(middle[0].coefficient, -0.5f * 0.125f, 1e-6f);
  EXPECT_NEAR(middle[3].coefficient, 0.5f * -0.125f, 1e-6f);
}

TEST(MorphTrack, TargetKeysBlendTheNamedTargets) {
  auto mesh = Triangle();
  auto targets = Targets(4);
  auto track = TargetTrack({{0, 0}, {1000, 1}, {2000, 2}});
  track->Evaluate(targets, mesh, 500);
  // The third key's coefficient is 0 here, so only targets 0 and 1 count: 0.3125 + 1.375 = 1.6875.
  EXPECT_NEAR(mesh->GetVertices()->GetElements()[0].x, 0.3125f * 1 + 0.6875f * 2, 1e-5f);
  track->Evaluate(targets, mesh, 1000);
  EXPECT_NEAR(mesh->GetVertices()->GetElements()[0].x, 2.0f, 1e-6f);
  track->Evaluate(targets, mesh, 9000);
  // Past the last key its target 2 holds, and vertex 1 of that target has x = 4.
  EXPECT_NEAR(mesh->GetVertices()->GetElements()[1].x, 4.0f, 1e-6f);
  // A single key shows its own target, before it as well.
  auto single = TargetTrack({{100, 3}});
  single->Evaluate(targets, mesh, 0);
  EXPECT_NEAR(mesh->GetVertices()->GetElements()[0].x, 4.0f, 1e-6f);
  // No keys: target 0.
  TargetTrack({})->Evaluate(targets, mesh, 0);
  EXPECT_NEAR(mesh->GetVertices()->GetElements()[0].x, 1.0f, 1e-6f);
}

TEST(MorphTrack, InvalidTargetsAndShortTargetsWriteNothingOutOfBounds) {
  auto mesh = Triangle();
  auto targets = Targets(2);
  // Only targets 0 and 1 exist, so an index of 7 or -1 must leave the vertices at the origin.
  TargetTrack({{0, 7}})->Evaluate(targets, mesh, 0);  // no such target
  TargetTrack({{0, -1}})->Evaluate(targets, mesh, 0);
  EXPECT_EQ(mesh->GetVertices()->GetElements()[0].x, 0.0f);
  targets[1] = Points({{9, 9, 9}});  // one vertex only
  TargetTrack({{0, 1}})->Evaluate(targets, mesh, 0);
  EXPECT_EQ(mesh->GetVertices()->GetElements()[0].x, 9.0f);
  EXPECT_EQ(mesh->GetVertices()->GetElements()[1].x, 0.0f);
  targets[0] = nullptr;
  // Cleared so that the 9 checked below can only come from the weighted blend.
  mesh->GetVertices()->GetElements()[0].x = 0.0f;
  auto weights = std::make_unique<MorphKeyTrack>(MorphKeyTrack::KIND_WEIGHTS);
  // Three weights meet two targets here, so the last weight has no target to apply to.
  static_cast<MorphWeightKey*>(weights->NewKey())->weights = {1.0f, 1.0f, 1.0f};
  weights->Evaluate(targets, mesh, 0);  // null target skipped, the short one bounds the blend
  EXPECT_EQ(mesh->GetVertices()->GetElements()[0].x, 9.0f);
  EXPECT_EQ(mesh->GetVertices()->GetElements()[1].x, 0.0f);
}

TEST(MorphTrack, WeightKeysInterpolateTheWeights) {
  auto mesh = Triangle();
  auto targets = Targets(2);
  auto track = std::make_unique<MorphKeyTrack>(MorphKeyTrack::KIND_WEIGHTS);
  // The first element names std::tuple so that the list has a type; the second is then converted
  // to it.
  for (auto [time, w0, w1] : {std::tuple{0, 1.0f, 0.0f}, {1000, 0.0f, 1.0f}}) {
    auto* key = static_cast<MorphWeightKey*>(track->NewKey());
    key->time = time;
    key->weights = {w0, w1};
  }
  track->Evaluate(targets, mesh, 250);
  // A quarter of the way between the keys the weights are 0.75 and 0.25, so x is 1.25.
  EXPECT_NEAR(mesh->GetVertices()->GetElements()[0].x, 0.75f * 1 + 0.25f * 2, 1e-6f);
  std::make_unique<MorphKeyTrack>(MorphKeyTrack::KIND_WEIGHTS)->Evaluate(targets, mesh, 0);
  EXPECT_NEAR(mesh->GetVertices()->GetElements()[0].x, 1.0f, 1e-6f);  // no keys: target 0 alone
}

// Gives the controller tests the fixture's pushed record and its time base of 2048 ticks per
// second.
class MorphController : public AnimationTest {};

TEST_F(MorphController, BindingBuildsTheTrackAndEveryUpdateRebuildsTheNormals) {
  auto mesh = Triangle();
  SmartPointer<MorphOstiController> c(new MorphOstiController);
  c->SetFlag(1);
  c->SetType(1);  // linear keys: a track of target keys
  ASSERT_TRUE(mesh->AttachController(c));
  // Target 0 lies in the xy plane, target 1 in the xz plane.
  c->GetTargets().emplace_back(Points({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}));
  c->GetTargets().emplace_back(Points({{0, 0, 0}, {1, 0, 0}, {0, 0, 1}}));
  MorphOstiController::RawKey first, second;
  first.seconds = 0.0f;
  first.list = {0.0f};
  second.seconds = 1.0f;
  second.list = {1.9f};  // truncated to target 1
  c->SetKeys({first, second});
  c->UpdateTimeRange();
  EXPECT_EQ(c->BindFileHandles(&record), 0);
  ASSERT_NE(c->GetKeyTrack(), nullptr);
  EXPECT_NE(c->GetKeys(), nullptr);  // the records stay
  EXPECT_EQ(static_cast<MorphTargetKey*>(c->GetKeyTrack()->GetKey(1))->targetIndex, 1);
  // The raw key's 1.0 second became 2048 ticks when the track was built.
  EXPECT_EQ(c->GetKeyTrack()->GetKey(1)->time, 2048);
  c->Update(0.0f);
  ASSERT_NE(mesh->GetNormals(), nullptr);
  // At time 0 the edges are (1, 0, 0) and (0, 1, 0); their cross product points along +z.
  EXPECT_GT(mesh->GetNormals()->GetElements()[0].z, 0.5f);
  c->Update(1.0f);
  // At 1 s the second edge is (0, 0, 1), and the cross product turns to (0, -1, 0).
  EXPECT_LT(mesh->GetNormals()->GetElements()[0].y, -0.5f);
  EXPECT_NEAR(mesh->GetNormals()->GetElements()[0].z, 0.0f, 1e-6f);
  // A looping ORT maps 1.5 s back to 0.5 s.
  c->SetORT(1, 2);
  c->Update(1.5f);
  // Copied by value, because the next update writes to this same vertex.
  const Vector3 looped = mesh->GetVertices()->GetElements()[2];
  c->Update(0.5f);
  EXPECT_EQ(mesh->GetVertices()->GetElements()[2], looped);
  mesh->DetachController(c);
}

TEST_F(MorphController, NothingIsBuiltWithoutARecordAndNothingWrittenIntoOtherObjects) {
  SmartPointer<MorphOstiController> c(new MorphOstiController);
  c->SetFlag(1);
  c->SetKeys({MorphOstiController::RawKey{}});
  scope.reset();
  // The record is passed in, yet binding reports 1: what counts is that a record is currently
  // pushed, not the argument.
  EXPECT_EQ(c->BindFileHandles(&record), 1);
  PushAgain();
  EXPECT_EQ(c->BindFileHandles(&record), 0);
  c->GetTargets().emplace_back(Points({{1, 1, 1}}));
  Target notGeometry;
  c->SetTarget(notGeometry.object);
  c->Update(0.0f);  // not a geometry: nothing happens
  c->SetTarget(nullptr);
  c->SetKeys({});
  // With no raw keys left, building reports 1 and leaves the controller without a track.
  EXPECT_EQ(c->BuildParam(), 1);
  EXPECT_EQ(c->GetKeyTrack(), nullptr);
}

}  // namespace

namespace {

TEST(MorphTrack, DocumentChunksCarryTheTrack) {
  for (int32_t kind : {MorphKeyTrack::KIND_TARGETS, MorphKeyTrack::KIND_WEIGHTS}) {
    MorphKeyTrack track(kind);
    track.SetORTAfter(3);
    for (int i = 0; i < 2; ++i) {
      MorphKey* key = track.NewKey();
      key->time = 1000 * (1 - i);  // saved out of order, sorted by the load
      key->outNext = 0.5f + i;
      if (kind == MorphKeyTrack::KIND_TARGETS) static_cast<MorphTargetKey*>(key)->targetIndex = i + 1;
      // Only one weight is set although two targets are saved; the missing one comes back as 0
      // after the load.
      if (kind == MorphKeyTrack::KIND_WEIGHTS) static_cast<MorphWeightKey*>(key)->weights = {0.25f * i};
    }
    const std::vector<uint8_t> bytes = chunk_io::saved([&](ChunkWriterC* w) { track.SaveChunks(w, 2); });
    // The kind given here does not last: loading replaces it with the one from the chunk.
    MorphKeyTrack loaded(8);
    ASSERT_EQ(chunk_io::load(bytes, [&](ChunkReaderC* r) { return loaded.LoadChunks(r, 2); }), CHUNK_OK);
    EXPECT_EQ(loaded.GetKind(), kind);
    EXPECT_EQ(loaded.GetORTAfter(), 3);
    ASSERT_EQ(loaded.GetKeyCount(), 2);
    EXPECT_EQ(loaded.GetKey(0)->time, 0);
    // Key 0 after sorting is the one made second, with i = 1, hence outNext 1.5, target 2 and
    // first weight 0.25.
    EXPECT_EQ(loaded.GetKey(0)->outNext, 1.5f);
    if (kind == MorphKeyTrack::KIND_TARGETS) {
      EXPECT_EQ(static_cast<MorphTargetKey*>(loaded.GetKey(0))->targetIndex, 2);
    } else {
      EXPECT_EQ(static_cast<MorphWeightKey*>(loaded.GetKey(0))->weights, (std::vector<float>{0.25f, 0.0f}));
    }
    // Weight keys of more targets than the chunk holds are refused.
    if (kind == MorphKeyTrack::KIND_WEIGHTS) {
      MorphKeyTrack refused(8);
      EXPECT_NE(chunk_io::load(bytes, [&](ChunkReaderC* r) { return refused.LoadChunks(r, 1000); }), CHUNK_OK);
    }
  }
}

}  // namespace
