#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/core/StringTree.hpp"
#include "engine/effects/EffectSpikes.hpp"
#include "engine/scene/SmartDataContainer.hpp"
#include "engine/scene/TriMesh.hpp"

namespace {

void ExpectNear(const Vector3& got, const Vector3& want, const char* what) {
  EXPECT_NEAR(got.x, want.x, 1e-5f) << what;
  EXPECT_NEAR(got.y, want.y, 1e-5f) << what;
  EXPECT_NEAR(got.z, want.z, 1e-5f) << what;
}

TEST(SpikeFrame, FollowsTheNormalWithTheDegenerateCaseAndTheTurn) {
  const float r = std::sqrt(0.5f);
  const struct {
    Vector3 n;
    float angle;
    Vector3 t, s;
  } rows[] = {
      {{0, 0, 1}, 0, {1, 0, 0}, {0, -1, 0}},   // N x z vanishes: T falls back to +x
      {{0, 0, -1}, 0, {1, 0, 0}, {0, 1, 0}},
      {{0, 1, 0}, 0, {1, 0, 0}, {0, 0, 1}},
      {{1, 0, 0}, 0, {0, -1, 0}, {0, 0, 1}},
      {{0, 1, 0}, 90, {0, 0, -1}, {1, 0, 0}},  // T turned a quarter about N
      {{0, 0, 1}, 45, {r, r, 0}, {r, -r, 0}},
  };
  for (const auto& row : rows) {
    const EffectSpikes::Frame f = EffectSpikes::ComputeFrame(row.n, row.angle);
    ExpectNear(f.n, row.n, "N");
    ExpectNear(f.t, row.t, "T");
    ExpectNear(f.s, row.s, "S");
  }
}

// One vertex at p with normal n (or none).
SmartPointer<TriMesh> PointMesh(const std::vector<Vector3>& positions, const std::vector<Vector3>& normals) {
  auto* v = new SmartVector3fDataContainer(static_cast<int>(positions.size()));
  v->GetElements() = positions;
  SmartVector3fDataContainer* n = nullptr;
  if (!normals.empty()) {
    n = new SmartVector3fDataContainer(static_cast<int>(normals.size()));
    n->GetElements() = normals;
  }
  return SmartPointer<TriMesh>(new TriMesh(static_cast<int>(positions.size()), v, n, nullptr, nullptr, 0, nullptr));
}

struct SpikeVertex {
  float s, t;
  Vector3 n, p;
};

SpikeVertex At(const EffectSpikes& e, int spike, int vertex) {
  const float* f = e.GetBuffer().data() +
                   (spike * EffectSpikes::VERTICES_PER_SPIKE + vertex) * EffectSpikes::FLOATS_PER_VERTEX;
  return {f[0], f[1], {f[2], f[3], f[4]}, {f[5], f[6], f[7]}};
}

TEST(SpikeQuads, CornersNormalsAndFlippedTextureCoordinates) {
  EffectSpikes e;
  e.a = {4, 2, 1, 1};
  e.b = {6, 8, 0, 1};
  e.c = {10, 12, 7, 0};  // any non-zero byte is set
  SmartPointer<TriMesh> mesh = PointMesh({{1, 2, 3}}, {{0, 1, 0}});
  e.Refill(*mesh);
  ASSERT_EQ(e.GetSpikeCount(), 1);
  ASSERT_EQ(e.GetBuffer().size(), 96u);
  // N = +y, T = +x, S = +z.
  const struct {
    int vertex;
    float s, t;
    Vector3 n, p;
  } rows[] = {
      // quad A on the surface: P -/+ T ax -/+ S ay
      {0, 1, 1, {0, 1, 0}, {-1, 2, 2}},
      {1, 0, 1, {0, 1, 0}, {3, 2, 2}},
      {2, 0, 0, {0, 1, 0}, {3, 2, 4}},
      {3, 1, 0, {0, 1, 0}, {-1, 2, 4}},
      // quad B along N and S, facing T
      {4, 0, 1, {1, 0, 0}, {1, -1, -1}},
      {6, 1, 0, {1, 0, 0}, {1, 5, 7}},
      // quad C along T and N, facing S
      {8, 1, 0, {0, 0, 1}, {-4, -4, 3}},
      {10, 0, 1, {0, 0, 1}, {6, 8, 3}},
  };
  for (const auto& row : rows) {
    const SpikeVertex v = At(e, 0, row.vertex);
    EXPECT_EQ(v.s, row.s) << row.vertex;
    EXPECT_EQ(v.t, row.t) << row.vertex;
    ExpectNear(v.n, row.n, "normal");
    ExpectNear(v.p, row.p, "corner");
  }
}

TEST(SpikeList, OneEntryPerPositionWithTheFirstOrTheSummedNormal) {
  // Two faces meeting at (0, 0, 0): the first vertex there faces +z, the second +x.
  SmartPointer<TriMesh> mesh = PointMesh({{0, 0, 0}, {5, 0, 0}, {0, 0, 0}}, {{0, 0, 1}, {0, 1, 0}, {1, 0, 0}});
  const float r = std::sqrt(0.5f);
  for (uint8_t smooth : {uint8_t{0}, uint8_t{1}}) {
    EffectSpikes e;
    e.smoothNormals = smooth;
    e.Refill(*mesh);
    ASSERT_EQ(e.GetSpikeCount(), 2);
    ExpectNear(At(e, 0, 0).n, smooth ? Vector3(r, 0, r) : Vector3(0, 0, 1), "shared position");
    ExpectNear(At(e, 1, 0).n, Vector3(0, 1, 0), "single position");
  }
  // The normals are read on every refill; the list is built once.
  EffectSpikes e;
  e.Refill(*mesh);
  mesh->GetNormals()->GetElements()[0] = Vector3(0, 1, 0);
  e.Refill(*mesh);
  ExpectNear(At(e, 0, 0).n, Vector3(0, 1, 0), "animated normal");
}

TEST(SpikeList, VerticesWithoutANormalStandAlongZ) {
  SmartPointer<TriMesh> fewer = PointMesh({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, {{0, 1, 0}});
  SmartPointer<TriMesh> none = PointMesh({{0, 0, 0}, {1, 0, 0}}, {});
  for (uint8_t smooth : {uint8_t{0}, uint8_t{1}}) {
    EffectSpikes e;
    e.smoothNormals = smooth;
    e.Refill(*fewer);
    ASSERT_EQ(e.GetSpikeCount(), 3);
    ExpectNear(At(e, 0, 0).n, Vector3(0, 1, 0), "with a normal");
    ExpectNear(At(e, 2, 0).n, Vector3(0, 0, 1), "without");
    EffectSpikes bare;
    bare.smoothNormals = smooth;
    bare.Refill(*none);
    ASSERT_EQ(bare.GetSpikeCount(), 2);
    ExpectNear(At(bare, 1, 0).n, Vector3(0, 0, 1), "no normals at all");
  }
}

TEST(SpikeList, TheTreeCountsTheDistinctPositionsOfACube) {
  std::vector<Vector3> positions, normals;
  // 24 vertices: each of the 8 corners once per face that meets there.
  const Vector3 faceNormals[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
  for (const Vector3& n : faceNormals)
    for (int corner = 0; corner < 8; ++corner) {
      const Vector3 p((corner & 1) ? 1.0f : -1.0f, (corner & 2) ? 1.0f : -1.0f, (corner & 4) ? 1.0f : -1.0f);
      if (p.Dot(n) > 0) {
        positions.push_back(p);
        normals.push_back(n);
      }
    }
  ASSERT_EQ(positions.size(), 24u);
  SmartPointer<TriMesh> mesh = PointMesh(positions, normals);
  EffectSpikes e;
  auto line = [&](int i) { return std::string(e.GetStringTree(true)->GetString(i)); };
  EXPECT_EQ(line(1), "spikes count = 0");
  e.Refill(*mesh);
  EXPECT_EQ(line(1), "spikes count = 8");
  EXPECT_EQ(e.GetBuffer().size(), 8u * 96);
  // The C flips are not listed: angle follows C size y.
  EXPECT_EQ(line(11), "C size y = 5.000000");
  EXPECT_EQ(line(12).rfind("angle =", 0), 0u);
  EXPECT_EQ(line(13), "smooth normals = false");
}

}  // namespace
