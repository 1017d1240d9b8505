/*
 * Checks the marching cubes tables, the surface that the metaballs effect builds from them, and
 * the rules its update follows. The surface tests enable balls and pass the effect to Surface,
 * which runs the update, the field and the polygonisation in that order and collects the output in
 * a RecordingSink. Check then welds the loose triangles into a mesh and counts open edges,
 * connected parts and triangles wound against their normals. The update tests change public
 * settings and call Update before they look at the grid, because the changes take effect there.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <map>
#include <numeric>
#include <tuple>
#include <vector>

#include "engine/core/Controller.hpp"
#include "engine/effects/EffectMetaballs.hpp"
#include "engine/effects/MarchingCubesTables.hpp"

namespace {

// ---- the tables ----

TEST(MarchingCubesTables, EdgesAndTrianglesFollowTheCornerBits) {
  for (int config = 0; config < 256; ++config) {
    int derived = 0;
    for (int e = 0; e < 12; ++e) {
      // An edge is crossed when exactly one of its two corners has its bit set. For config 1 only
      // corner 0 is set, so its edges 0, 3 and 8 give 1 + 8 + 256 = 0x109, the value checked again
      // below.
      const bool a = config & (1 << MARCHING_CUBES_EDGE_ENDS[e][0]);
      const bool b = config & (1 << MARCHING_CUBES_EDGE_ENDS[e][1]);
      if (a != b) derived |= 1 << e;
    }
    ASSERT_EQ(MARCHING_CUBES_EDGES[config], derived) << config;
    int used = 0, count = 0;
    const int8_t* row = MARCHING_CUBES_TRIANGLES[config];
    while (count < 16 && row[count] >= 0) used |= 1 << row[count++];
    // A row ends at its first negative entry. If there were none, the scan would stop at 16, which
    // fails both this check and the next.
    EXPECT_EQ(count % 3, 0) << config;
    EXPECT_LE(count, 15) << config;
    EXPECT_EQ(used, derived) << "row " << config << " must use the crossed edges and only them";
    // 85 and 170 set alternate corners (bits 0, 2, 4, 6 or 1, 3, 5, 7). Edges 0 to 7 are then
    // crossed and 8 to 11 are not, hence 0xff.
    if (config == 85 || config == 170) {
      EXPECT_EQ(derived, 0xff);
      EXPECT_EQ(count, 12) << "four triangles";
    }
  }
  EXPECT_EQ(MARCHING_CUBES_EDGES[1], 0x109);
  EXPECT_EQ(MARCHING_CUBES_EDGES[2], 0x203);
  EXPECT_EQ(MARCHING_CUBES_EDGES[3], 0x30a);
  // Configs 1 and 254 are complements: they cross the same edges, but the inside and outside swap,
  // so the triangle's winding must be reversed.
  const int8_t row1[] = {0, 8, 3, -1}, row254[] = {0, 3, 8, -1};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(MARCHING_CUBES_TRIANGLES[1][i], row1[i]);
    EXPECT_EQ(MARCHING_CUBES_TRIANGLES[254][i], row254[i]);
  }
}

// ---- polygonisation ----

struct Triangle {
  float p[3][3];
  float n[3][3];
};

// Rebuilds triangles from a flat stream of vertices, taking every three calls as one triangle in
// emission order. That order is kept because Check derives the winding from it.
class RecordingSink : public MetaballSink {
 public:
  void Vertex(const float normal[3], const float position[3]) override {
    if (m_corner == 0) triangles.emplace_back();
    Triangle& t = triangles.back();
    for (int a = 0; a < 3; ++a) {
      t.p[m_corner][a] = position[a];
      t.n[m_corner][a] = normal[a];
    }
    m_corner = (m_corner + 1) % 3;
  }
  std::vector<Triangle> triangles;

 private:
  int m_corner = 0;
};

// The same edge point reached from neighbouring cubes may differ in its last bits.
using Key = std::tuple<long, long, long>;
// Rounds to thousandths of a unit, so 9.99996 and 10.00003 both become 10000 and count as one
// vertex.
Key Quantise(const float p[3]) {
  return {std::lround(p[0] * 1000), std::lround(p[1] * 1000), std::lround(p[2] * 1000)};
}

struct MeshCheck {
  int openEdges = 0;  // edges not shared by exactly two triangles
  int components = 0;
  int inwardTriangles = 0;
};

// Welds the corners by quantised position, counts how many triangles use each edge, and joins the
// corners of each face to find the connected parts. An empty list gives zero in all three fields.
MeshCheck Check(const std::vector<Triangle>& triangles) {
  std::map<Key, int> ids;
  // The map's size is read before the insertion, so new points are numbered 0, 1, 2 and so on,
  // while a known point keeps its first number.
  auto id = [&](const float p[3]) { return ids.try_emplace(Quantise(p), static_cast<int>(ids.size())).first->second; };
  std::map<std::pair<int, int>, int> edges;
  std::vector<std::array<int, 3>> faces;
  MeshCheck check;
  for (const Triangle& t : triangles) {
    std::array<int, 3> v = {id(t.p[0]), id(t.p[1]), id(t.p[2])};
    faces.push_back(v);
    for (int e = 0; e < 3; ++e) {
      const int a = v[e], b = v[(e + 1) % 3];
      // Ordering the ends makes the key undirected: two neighbours that run along the edge in
      // opposite directions add to the same count.
      ++edges[{std::min(a, b), std::max(a, b)}];
    }
    // Right-hand rule in emission order against the normals sent.
    float u[3], w[3], sent[3] = {0, 0, 0};
    for (int a = 0; a < 3; ++a) {
      u[a] = t.p[1][a] - t.p[0][a];
      w[a] = t.p[2][a] - t.p[0][a];
      sent[a] = t.n[0][a] + t.n[1][a] + t.n[2][a];
    }
    const float cross[3] = {u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0]};
    // A triangle without area has a zero cross product and is counted here too.
    if (cross[0] * sent[0] + cross[1] * sent[1] + cross[2] * sent[2] <= 0) ++check.inwardTriangles;
  }
  for (const auto& [edge, count] : edges)
    if (count != 2) ++check.openEdges;
  std::vector<int> parent(ids.size());
  std::iota(parent.begin(), parent.end(), 0);
  // Finds the root of a point's set and shortens the path on the way. Points left as their own
  // root at the end stand for one component each.
  auto find = [&](int x) {
    while (parent[static_cast<size_t>(x)] != x) x = parent[static_cast<size_t>(x)] = parent[static_cast<size_t>(parent[static_cast<size_t>(x)])];
    return x;
  };
  for (const auto& f : faces) {
    parent[static_cast<size_t>(find(f[1]))] = find(f[0]);
    parent[static_cast<size_t>(find(f[2]))] = find(f[0]);
  }
  for (size_t i = 0; i < parent.size(); ++i)
    if (find(static_cast<int>(i)) == static_cast<int>(i)) ++check.components;
  return check;
}

void EnableBall(EffectMetaballs& m, int k, float radius, float x, float y, float z) {
  m.balls[k].enabled = 1;
  m.balls[k].radius = radius;
  m.balls[k].centre[0] = x;
  m.balls[k].centre[1] = y;
  m.balls[k].centre[2] = z;
}

// The order matters: Update sizes the grid from the current settings, ComputeField fills its
// values, and Polygonise turns them into triangles.
std::vector<Triangle> Surface(EffectMetaballs& m) {
  m.Update(0);
  m.ComputeField();
  RecordingSink sink;
  m.Polygonise(sink);
  return sink.triangles;
}

TEST(MetaballSurface, OneBallIsAClosedOutwardSphereOfItsRadius) {
  EffectMetaballs m;
  EnableBall(m, 0, 10, 0, 0, 0);
  const std::vector<Triangle> triangles = Surface(m);
  // Without this, an empty surface would pass the open edge and winding checks.
  ASSERT_GT(triangles.size(), 100u);
  const MeshCheck check = Check(triangles);
  EXPECT_EQ(check.openEdges, 0);
  EXPECT_EQ(check.components, 1);
  EXPECT_EQ(check.inwardTriangles, 0) << "front faces must face away from the ball";
  // The field is interpolated linearly along each cell edge: the error stays well within a
  // tenth of the grid step (100 / 64).
  const float step = 100.0f / 64;
  float worst = 0;
  for (const Triangle& t : triangles)
    for (const auto& p : t.p) {
      const float r = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
      worst = std::max(worst, std::fabs(r - 10));
      // The normal points outwards, along the radius.
    }
  EXPECT_LT(worst, 0.1f * step);
  for (const Triangle& t : triangles)
    for (int c = 0; c < 3; ++c) {
      // The ball is centred on the origin, so the position itself is the outward direction.
      const float dot = t.n[c][0] * t.p[c][0] + t.n[c][1] * t.p[c][1] + t.n[c][2] * t.p[c][2];
      ASSERT_GT(dot, 0.0f);
    }
}

TEST(MetaballSurface, OverlappingBallsMergeIntoOneClosedSurfaceAndSeparateOnesDoNot) {
  EffectMetaballs merged;
  EnableBall(merged, 0, 10, -6, 0, 0);
  // The centres are about 12 apart with radii of 10, so the balls overlap; the second pair is 60
  // apart with radii of 8.
  EnableBall(merged, 3, 10, 6, 1, 0);
  MeshCheck check = Check(Surface(merged));
  EXPECT_EQ(check.openEdges, 0);
  EXPECT_EQ(check.components, 1);
  EXPECT_EQ(check.inwardTriangles, 0);

  EffectMetaballs apart;
  EnableBall(apart, 1, 8, -30, 0, 0);
  EnableBall(apart, 7, 8, 30, 0, 0);
  check = Check(Surface(apart));
  EXPECT_EQ(check.openEdges, 0);
  EXPECT_EQ(check.components, 2);
}

// One cube with alternate corners below the threshold (a saddle): balls sit on the other
// four corners. Skipping the configurations whose edge mask is 255 would leave it empty.
TEST(MetaballSurface, AlternatingCornersStillGiveTheirFourTriangles) {
  for (int config : {85, 170}) {
    EffectMetaballs m;
    // One cell of side 10 puts the cube's corners at -5 and 5 on each axis.
    m.capacity[0] = m.capacity[1] = m.capacity[2] = 1;
    m.size[0] = m.size[1] = m.size[2] = 10;
    // Corners 0, 2, 4, 6 are those with j = k; 85 puts them below the threshold.
    int ball = 0;
    for (int i = 0; i < 2; ++i)
      for (int j = 0; j < 2; ++j)
        for (int k = 0; k < 2; ++k)
          if ((j == k) == (config == 170)) EnableBall(m, ball++, 1, 10.0f * i - 5, 10.0f * j - 5, 10.0f * k - 5);
    m.Update(0);
    ASSERT_EQ(m.GetCubeCount(), 1);
    m.ComputeField();
    int index = 0;
    // Corners are listed as (i, j, k) in table order, whereas grid points are numbered with k
    // running fastest: corner 6 is point 7 and corner 7 is point 6.
    const int corners[8][3] = {{0, 0, 0}, {0, 0, 1}, {0, 1, 1}, {0, 1, 0}, {1, 0, 0}, {1, 0, 1}, {1, 1, 1}, {1, 1, 0}};
    for (int c = 0; c < 8; ++c)
      if (m.GetPointValue((corners[c][0] * 2 + corners[c][1]) * 2 + corners[c][2]) < m.threshold) index |= 1 << c;
    ASSERT_EQ(index, config);
    RecordingSink sink;
    m.Polygonise(sink);
    EXPECT_EQ(sink.triangles.size(), 4u) << config;
  }
}

// ---- the update rules ----

class TimeRecorder : public Controller {
 public:
  bool Update(float time) override {
    seen = time;
    return true;
  }
  float seen = -1;
};

TEST(MetaballUpdate, ControllersRunAtTheShiftedAndScaledTime) {
  EffectMetaballs m;
  auto* recorder = new TimeRecorder;
  ASSERT_TRUE(m.AttachController(recorder));
  m.timeShift = 2;
  m.timeScale = 0.5f;
  m.Update(4);
  // The shift is added before scaling: (4 + 2) * 0.5 = 3, whereas scaling first would give 4.
  // GetTime still returns the time passed in.
  EXPECT_EQ(recorder->seen, 3.0f);
  EXPECT_EQ(m.GetTime(), 4.0f);
}

TEST(MetaballUpdate, ResolutionsAreClampedAndBallsCountOnlyWhenEnabledIsOne) {
  EffectMetaballs m;
  m.resolution[0] = 200;
  m.Update(0);
  EXPECT_EQ(m.resolution[0], 64);
  // Each axis has one more point than it has cells.
  EXPECT_EQ(m.GetPointCount(), 65 * 65 * 65);
  EXPECT_EQ(m.GetCubeCount(), 64 * 64 * 64);

  EnableBall(m, 2, 10, 0, 0, 0);
  m.balls[2].enabled = 2;
  EXPECT_TRUE(Surface(m).empty());
  m.balls[2].enabled = 1;
  EXPECT_FALSE(Surface(m).empty());

  // A resolution below the capacity refills without reallocating; the surface follows.
  m.resolution[1] = 32;
  m.Update(0);
  EXPECT_EQ(m.GetPointCount(), 65 * 33 * 65);
  EXPECT_EQ(Check(Surface(m)).openEdges, 0);
  m.resolution[1] = 0;
  m.Update(0);
  EXPECT_FALSE(m.IsGridValid());
  EXPECT_FALSE(m.Draw()) << "an invalid grid draws nothing and reports it";
}

TEST(MetaballUpdate, ASizeChangeRebuildsThePositions) {
  EffectMetaballs m;
  m.Update(0);
  // The grid is centred on the origin, so the last point lies at half the size.
  EXPECT_EQ(m.GetPointPosition(m.GetPointCount() - 1).x, 50.0f);
  m.size[0] = 40;
  m.Update(0);
  EXPECT_EQ(m.GetPointPosition(m.GetPointCount() - 1).x, 20.0f);
  EXPECT_EQ(m.GetPointPosition(0).x, -20.0f);
}

TEST(MetaballUpdate, CapacitiesThatCannotBeAllocatedLeaveNoGridAndTheNextUpdateTriesAgain) {
  // Zero, negative and huge capacities, then two limits. With 1290 the cube count still fits in 32
  // bits, but the 1291³ = 2151685171 points do not; 129 is one above the largest capacity accepted
  // below.
  const struct {
    int32_t x, y, z;
  } refused[] = {{0, 64, 64}, {64, -3, 64}, {2147483647, 2147483647, 2147483647}, {1290, 1290, 1290}, {129, 129, 129}};
  for (const auto& c : refused) {
    EffectMetaballs m;
    EnableBall(m, 0, 10, 0, 0, 0);
    m.Update(0);
    // Starting from a valid grid shows that a refusal also drops the grid already there.
    ASSERT_TRUE(m.IsGridValid());
    m.capacity[0] = c.x;
    m.capacity[1] = c.y;
    m.capacity[2] = c.z;
    m.Update(0);
    EXPECT_FALSE(m.IsGridValid()) << c.x;
    EXPECT_EQ(m.GetPointCount(), 0);
    EXPECT_EQ(m.GetCubeCount(), 0);
    EXPECT_FALSE(m.HasGrid());
    EXPECT_FALSE(m.Draw());
    // The clamp has written the resolutions down to the refused capacities.
    m.capacity[0] = m.capacity[1] = m.capacity[2] = 16;
    // These are raised again because the clamp only lowers them: after the first row, resolution 0
    // would stay 0 and keep the grid invalid.
    m.resolution[0] = m.resolution[1] = m.resolution[2] = 64;
    m.Update(0);
    EXPECT_TRUE(m.IsGridValid());
    EXPECT_EQ(m.resolution[0], 16);
  }
  // The largest grid that is allowed.
  EffectMetaballs largest;
  largest.capacity[0] = largest.capacity[1] = largest.capacity[2] = 128;
  largest.Update(0);
  EXPECT_TRUE(largest.IsGridValid());
}

}  // namespace
