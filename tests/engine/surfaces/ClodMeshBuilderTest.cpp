// The edge-collapse builder, checked against an application of its collapses done here:
// the levels it records, the permutation of the arrays, the tie and boundary rules, and
// input outside the plain closed mesh.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <tuple>

#include "ClodSamples.hpp"
#include "engine/surfaces/ClodMeshBuilder.hpp"

using namespace clod_test;

namespace {

using Tri = std::array<int, 3>;

// Rotated so that the smallest index comes first, the winding kept.
Tri Normalised(int a, int b, int c) {
  if (a < b && a < c) return {a, b, c};
  if (b <= a && b < c) return {b, c, a};
  return {c, a, b};
}

struct Built {
  Arrays input, output;
  std::vector<CollapseRecord> records;
};

Built Build(const Arrays& input) {
  Built b{input, input, {}};
  ClodMeshBuilder(static_cast<int>(b.output.positions.size()), b.output.Triangles(), b.output.positions.data(),
                  nullptr, nullptr, nullptr, b.output.indices.data(), b.records);
  return b;
}

// What the records say must hold, level by level, checked against collapsing the
// full-resolution triangles here: throw becomes keep, degenerate triangles drop.
void ExpectLevelsFollowTheCollapses(const Built& b) {
  const int full = b.output.Triangles();
  ASSERT_FALSE(b.records.empty());
  EXPECT_EQ(b.records[0].keep, -1);
  EXPECT_EQ(b.records[0].throwVertex, -1);
  EXPECT_EQ(b.records[0].vertexQuantity, static_cast<int>(b.input.positions.size()));
  EXPECT_EQ(b.records[0].triangleQuantity, full);
  EXPECT_TRUE(b.records[0].positions.empty());

  std::vector<int> working = b.output.indices;
  std::vector<Tri> model;
  for (int t = 0; t < full; ++t) model.push_back({working[3 * t], working[3 * t + 1], working[3 * t + 2]});
  for (size_t i = 1; i < b.records.size(); ++i) {
    const CollapseRecord& r = b.records[i];
    SCOPED_TRACE("record " + std::to_string(i));
    for (int p : r.positions) {
      ASSERT_LT(p, 3 * r.triangleQuantity);
      ASSERT_EQ(working[size_t(p)], r.throwVertex);
      working[size_t(p)] = r.keep;
    }
    std::vector<Tri> next;
    for (Tri t : model) {
      for (int& c : t)
        if (c == r.throwVertex) c = r.keep;
      if (t[0] != t[1] && t[1] != t[2] && t[0] != t[2]) next.push_back(t);
    }
    model = next;
    std::vector<Tri> expected, inUse;
    for (const Tri& t : model) expected.push_back(Normalised(t[0], t[1], t[2]));
    for (int t = 0; t < r.triangleQuantity; ++t)
      inUse.push_back(Normalised(working[3 * t], working[3 * t + 1], working[3 * t + 2]));
    std::sort(expected.begin(), expected.end());
    std::sort(inUse.begin(), inUse.end());
    ASSERT_EQ(inUse, expected);
    for (int k = 0; k < 3 * r.triangleQuantity; ++k) ASSERT_LT(working[size_t(k)], r.vertexQuantity);
  }
  // Undone from the last record down, the array is the full one again.
  for (size_t i = b.records.size(); i-- > 1;)
    for (int p : b.records[i].positions) working[size_t(p)] = b.records[i].throwVertex;
  EXPECT_EQ(working, b.output.indices);
}

// The output triangles, as position triples, are the input triangles.
void ExpectSameGeometry(const Built& b) {
  auto triples = [](const Arrays& a) {
    std::vector<std::array<float, 9>> out;
    for (int t = 0; t < a.Triangles(); ++t) {
      Tri n = Normalised(a.indices[3 * t], a.indices[3 * t + 1], a.indices[3 * t + 2]);
      // Rotated by position instead of index, so both numberings give one form.
      std::array<Vector3, 3> p = {a.positions[size_t(n[0])], a.positions[size_t(n[1])], a.positions[size_t(n[2])]};
      auto less = [](const Vector3& u, const Vector3& v) { return std::tie(u.x, u.y, u.z) < std::tie(v.x, v.y, v.z); };
      int first = less(p[1], p[0]) ? (less(p[2], p[1]) ? 2 : 1) : (less(p[2], p[0]) ? 2 : 0);
      std::array<float, 9> key;
      for (int k = 0; k < 3; ++k) {
        const Vector3& q = p[size_t((first + k) % 3)];
        key[size_t(3 * k)] = q.x, key[size_t(3 * k + 1)] = q.y, key[size_t(3 * k + 2)] = q.z;
      }
      out.push_back(key);
    }
    std::sort(out.begin(), out.end());
    return out;
  };
  EXPECT_EQ(triples(b.output), triples(b.input));
  auto sorted = [](std::vector<Vector3> v) {
    std::sort(v.begin(), v.end(), [](const Vector3& u, const Vector3& w) { return std::tie(u.x, u.y, u.z) < std::tie(w.x, w.y, w.z); });
    return v;
  };
  EXPECT_EQ(sorted(b.output.positions), sorted(b.input.positions));
}

TEST(ClodMeshBuilder, ADisplacedSphereCollapsesLevelByLevel) {
  ClodMeshBuilder::checkHeap = true;
  ClodMeshBuilder::heapCheckFailures = 0;
  Built b = Build(Icosphere(2));
  ClodMeshBuilder::checkHeap = false;
  EXPECT_EQ(ClodMeshBuilder::heapCheckFailures, 0);
  ASSERT_EQ(b.input.Triangles(), 320);
  // A closed sphere goes down to a handful of triangles.
  ASSERT_GT(b.records.size(), 100u);
  EXPECT_LE(b.records.back().triangleQuantity, 16);
  for (size_t i = 1; i < b.records.size(); ++i) {
    EXPECT_EQ(b.records[i].triangleQuantity, b.records[i - 1].triangleQuantity - 2);
    EXPECT_EQ(b.records[i].vertexQuantity, b.records[i - 1].vertexQuantity - 1);
  }
  ExpectLevelsFollowTheCollapses(b);
  ExpectSameGeometry(b);
}

// The positions of every record are what a scan of the whole index array finds.
TEST(ClodMeshBuilder, RecordPositionsEqualAScanOfTheIndexArray) {
  for (const Arrays& input : {Icosphere(1), Icosphere(2, 0.3f, 99), Grid(6)}) {
    Built b = Build(input);
    std::vector<int> working = b.output.indices;
    for (size_t i = 1; i < b.records.size(); ++i) {
      const CollapseRecord& r = b.records[i];
      std::vector<int> scan;
      for (int k = 0; k < 3 * r.triangleQuantity; ++k)
        if (working[size_t(k)] == r.throwVertex) {
          scan.push_back(k);
          working[size_t(k)] = r.keep;
        }
      ASSERT_EQ(r.positions, scan) << "record " << i;
    }
  }
}

TEST(ClodMeshBuilder, AClosedTetrahedronHasNoCollapse) {
  Built b = Build(Tetrahedron());
  ASSERT_EQ(b.records.size(), 1u);
  EXPECT_EQ(b.records[0], (CollapseRecord{-1, -1, 4, 4, {}}));
  // The highest slot goes to the smallest vertex.
  std::vector<Vector3> reversed(b.input.positions.rbegin(), b.input.positions.rend());
  EXPECT_EQ(b.output.positions, reversed);
  ExpectSameGeometry(b);
}

TEST(ClodMeshBuilder, AnOpenGridNeverThrowsABoundaryVertex) {
  const int n = 7;
  Built b = Build(Grid(n));
  ASSERT_GT(b.records.size(), 1u);
  for (size_t i = 1; i < b.records.size(); ++i) {
    const Vector3& p = b.output.positions[size_t(b.records[i].throwVertex)];
    EXPECT_TRUE(p.x > 0 && p.y > 0 && p.x < n - 1 && p.y < n - 1) << "record " << i << " throws " << p.x << "," << p.y;
  }
  ExpectLevelsFollowTheCollapses(b);
}

// A flat hexagon of equilateral triangles: every inner edge has the same cost, so the first
// attempt is on the first inner edge in table order, (0, 1), which throws the centre 0.
TEST(ClodMeshBuilder, EqualCostsCollapseTheFirstEdgeInTableOrder) {
  Arrays hexagon;
  hexagon.positions.push_back({0, 0, 0});
  for (int k = 0; k < 6; ++k)
    hexagon.positions.push_back({std::cos(float(k) * 1.0471976f), std::sin(float(k) * 1.0471976f), 0.0f});
  for (int k = 0; k < 6; ++k) hexagon.indices.insert(hexagon.indices.end(), {0, 1 + k, 1 + (k + 1) % 6});
  Built b = Build(hexagon);
  ASSERT_GE(b.records.size(), 2u);
  EXPECT_EQ(b.output.positions[size_t(b.records[1].throwVertex)], hexagon.positions[0]);
  EXPECT_EQ(b.output.positions[size_t(b.records[1].keep)], hexagon.positions[1]);
  ExpectLevelsFollowTheCollapses(b);
}

// However the collapses end, every vertex and triangle gets a slot.
TEST(ClodMeshBuilder, UnusedVerticesAndEmptyMeshesGiveCompleteOutput) {
  Arrays withUnused = Icosphere(1);
  withUnused.positions.insert(withUnused.positions.begin() + 5, {9, 9, 9});
  for (int& i : withUnused.indices)
    if (i >= 5) ++i;
  Built b = Build(withUnused);
  ExpectLevelsFollowTheCollapses(b);
  ExpectSameGeometry(b);
  // The unused vertex sits inside every level.
  auto at = std::find(b.output.positions.begin(), b.output.positions.end(), Vector3{9, 9, 9});
  ASSERT_NE(at, b.output.positions.end());
  EXPECT_LT(at - b.output.positions.begin(), b.records.back().vertexQuantity);

  Arrays points;
  points.positions = {{1, 0, 0}, {2, 0, 0}, {3, 0, 0}};
  Built none = Build(points);
  ASSERT_EQ(none.records.size(), 1u);
  EXPECT_EQ(none.records[0], (CollapseRecord{-1, -1, 3, 0, {}}));
  ExpectSameGeometry(none);
}

}  // namespace
