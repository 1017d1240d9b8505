/*
 * Tests the symmetric 3x3 eigen solver and the routines that fit spheres, capsules, swept
 * rectangles and boxes around flagged points. ExpectEigenSystem checks a solved matrix by its
 * defining properties instead of by stored answers, and PointSets supplies random clouds of set
 * shapes and scales for the containment test. Fixed cases then pin exact results, untouched
 * outputs on failure and the meaning of tolerances, while the last tests feed in non-finite and
 * subnormal numbers.
 */
#include <gtest/gtest.h>

#include <array>
#include <limits>
#include <vector>

#include "GeometryTestSupport.hpp"
#include "engine/core/Containment.hpp"
#include "engine/core/EigenSolver.hpp"

using namespace geometry_test;

namespace {

// Eigenvectors are read as columns: the first index is the row.
Vector3 Column(const EigenSolver& solver, int c) {
  return {solver.GetEigenvector(0, c), solver.GetEigenvector(1, c), solver.GetEigenvector(2, c)};
}

// A v = lambda v for every column, orthonormal columns, determinant +1, sorted eigenvalues.
void ExpectEigenSystem(const float a[3][3], const EigenSolver& solver, bool increasing, const char* what) {
  float norm = 0;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) norm = std::max(norm, std::fabs(a[r][c]));
  // The tolerance grows with the largest entry, since float error does: the matrix with 1e6 is
  // allowed about 10.
  float tol = 1e-5f * (1 + norm);
  for (int c = 0; c < 3; ++c) {
    Vector3 v = Column(solver, c);
    float lambda = solver.GetEigenvalue(c);
    for (int r = 0; r < 3; ++r)
      EXPECT_NEAR(a[r][0] * v.x + a[r][1] * v.y + a[r][2] * v.z, lambda * v[r], tol) << what << " column " << c;
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(v.Dot(Column(solver, k)), c == k ? 1.0f : 0.0f, 1e-5f) << what;
  }
  // For orthonormal columns this triple product is the determinant, so -1 would reveal a mirrored
  // basis.
  EXPECT_NEAR(Column(solver, 0).Cross(Column(solver, 1)).Dot(Column(solver, 2)), 1.0f, 1e-5f) << what;
  for (int c = 0; c < 2; ++c) {
    if (increasing) EXPECT_LE(solver.GetEigenvalue(c), solver.GetEigenvalue(c + 1)) << what;
    else EXPECT_GE(solver.GetEigenvalue(c), solver.GetEigenvalue(c + 1)) << what;
  }
}

}  // namespace

TEST(EigenSolver, SolvesSymmetricMatrices) {
  Random random(5);
  std::vector<std::array<float, 6>> matrices = {
      {2, 0, 0, 3, 0, 1},        // diagonal
      {1, 2, 0, 3, 4, 5},        // (0, 2) already zero: no reflection
      {4, 1, 1, 4, 1, 4},        // two equal eigenvalues
      {1, 0, 0, 1, 0, 1},        // the identity
      {0, 0, 0, 0, 0, 0},        // zero
      {1e6f, 3, -2, 5e5f, 1, 7}, // badly scaled
  };
  for (int i = 0; i < 100; ++i) {
    std::array<float, 6> m;
    for (float& v : m) v = random.Uniform(-10, 10);
    matrices.push_back(m);
  }
  int index = 0;
  for (const auto& m : matrices) {
    // The six numbers are the upper triangle row by row; {1, 2, 0, 3, 4, 5} becomes rows (1, 2,
    // 0), (2, 3, 4), (0, 4, 5). The solver gets a copy, so the check can still multiply by the
    // matrix as it was.
    const float a[3][3] = {{m[0], m[1], m[2]}, {m[1], m[3], m[4]}, {m[2], m[4], m[5]}};
    for (bool increasing : {true, false}) {
      EigenSolver solver;
      for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) solver(r, c) = a[r][c];
      EXPECT_TRUE(increasing ? solver.IncreasingSort() : solver.DecreasingSort());
      ExpectEigenSystem(a, solver, increasing, ("matrix " + std::to_string(index)).c_str());
    }
    ++index;
  }
}

namespace {

// points and flags run in parallel and must stay equally long; a flag of 0 excludes its point.
struct PointSet {
  std::vector<Vector3> points;
  std::vector<uint8_t> flags;
};

// Flagged points of several shapes, with unflagged points far away that every fit must ignore.
std::vector<PointSet> PointSets() {
  Random random(77);
  std::vector<PointSet> sets;
  for (int round = 0; round < 60; ++round) {
    PointSet set;
    // Scale repeats every 3 rounds and shape every 5, so 15 rounds meet all combinations and 60
    // rounds meet them four times.
    float scale = round % 3 == 0 ? 1e-3f : (round % 3 == 1 ? 1.0f : 1e3f);
    int n = 1 + random.Below(40);
    // v is a unit vector at right angles to u, so the two span the plane of the coplanar sets.
    Vector3 base = random.Vector(scale), u = random.Unit(), v = u.UnitCross(random.Unit());
    for (int i = 0; i < n; ++i) {
      Vector3 p;
      switch (round % 5) {
        case 0: p = base + random.Uniform(-1, 1) * scale * u; break;  // collinear
        case 1: p = base + random.Uniform(-1, 1) * scale * u + random.Uniform(-1, 1) * scale * v; break;  // coplanar
        case 2: p = base; break;  // one point many times
        default: p = base + random.Vector(scale); break;
      }
      set.points.push_back(p);
      set.flags.push_back(1);
      // Sometimes an unflagged point follows, placed sqrt(50^2 + 40^2 + 30^2), or about 70.7,
      // times scale away from base.
      if (random.Below(3) == 0) {
        set.points.push_back(base + Vector3(50, -40, 30) * scale);
        set.flags.push_back(0);
      }
    }
    sets.push_back(set);
  }
  return sets;
}

}  // namespace

TEST(Containment, FitsContainTheirFlaggedPoints) {
  int index = 0;
  for (const PointSet& set : PointSets()) {
    // n counts unflagged points too, as the routines index both arrays by it.
    const int n = static_cast<int>(set.points.size());
    float scale = 0;
    for (const Vector3& p : set.points) scale = std::max(scale, std::max(std::fabs(p.x), std::max(std::fabs(p.y), std::fabs(p.z))));
    const float lin = 1e-4f * (1 + scale);  // tolerance on lengths
    // Squared tests need a squared allowance: a point within lin of a surface of radius r has a
    // squared distance up to (r + lin)^2 = r^2 + 2 * r * lin + lin^2, hence the 2 * lin * radius
    // added below. At scale 1, lin is 2e-4 and sq is 8e-8.
    const float sq = lin * lin + 2e-4f * scale * lin;  // on squared lengths

    Sphere sphere;
    Capsule capsule;
    SweptRectangle rect;
    OrientedBox box;
    ASSERT_TRUE(ContSphereAverage(n, set.points.data(), set.flags.data(), sphere));
    ASSERT_TRUE(ContCapsule(n, set.points.data(), set.flags.data(), capsule));
    ASSERT_TRUE(ContSweptRectangle(n, set.points.data(), set.flags.data(), rect));
    ASSERT_TRUE(ContOrientedBox(n, set.points.data(), set.flags.data(), box));
    for (int i = 0; i < n; ++i) {
      const Vector3& p = set.points[i];
      float r2 = 0;
      if (set.flags[i]) {
        EXPECT_TRUE(sphere.Contains(p, sq + 2 * lin * sphere.radius)) << "sphere, set " << index;
        r2 = capsule.radius * capsule.radius + sq + 2 * lin * capsule.radius;
        // The capsule is measured from its core segment and the rectangle from its flat core, so
        // their radii go into the bound instead.
        EXPECT_LE(SqrDistancePointSegment(p, nullptr, capsule), r2) << "capsule, set " << index;
        r2 = rect.radius * rect.radius + sq + 2 * lin * rect.radius;
        EXPECT_LE(SqrDistancePointRectangle(rect, p, nullptr, nullptr), r2) << "rectangle, set " << index;
        EXPECT_TRUE(box.Contains(p, lin)) << "box, set " << index;
      } else {
        // The far unflagged points took no part.
        EXPECT_FALSE(sphere.Contains(p, 0)) << index;
        EXPECT_FALSE(box.Contains(p, 0)) << index;
      }
    }
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(box.axis[i].Length(), 1.0f, 1e-5f);
    // The dot product grows with the edge lengths, so its tolerance does as well.
    EXPECT_NEAR(rect.edge0.Dot(rect.edge1), 0.0f, 1e-4f * (1 + rect.edge0.SquaredLength() + rect.edge1.SquaredLength()));
    ++index;
  }
}

TEST(Containment, FixedCases) {
  const Vector3 one{1, 2, 3};
  const uint8_t on = 1;
  Sphere sphere;
  ASSERT_TRUE(ContSphereAverage(1, &one, &on, sphere));
  EXPECT_EQ(sphere.center, one);
  EXPECT_EQ(sphere.radius, 0.0f);
  Capsule capsule;
  ASSERT_TRUE(ContCapsule(1, &one, &on, capsule));
  // A lone point collapses the capsule: zero direction, zero radius, origin on the point.
  EXPECT_EQ(capsule.direction, Vector3::ZERO);
  EXPECT_EQ(capsule.radius, 0.0f);
  EXPECT_NEAR((capsule.origin - one).Length(), 0.0f, 1e-6f);
  OrientedBox box;
  ASSERT_TRUE(ContOrientedBox(1, &one, &on, box));
  for (float e : box.extent) EXPECT_EQ(e, 0.0f);

  // The segment (0, 0, 0) - (10, 0, 0): origin at one end, direction +-(10, 0, 0), radius 0.
  std::vector<Vector3> line;
  for (int i = 0; i <= 10; ++i) line.push_back({static_cast<float>(i), 0, 0});
  std::vector<uint8_t> all(line.size(), 1);
  ASSERT_TRUE(ContCapsule(static_cast<int>(line.size()), line.data(), all.data(), capsule));
  EXPECT_NEAR(std::fabs(capsule.direction.x), 10.0f, 1e-4f);
  EXPECT_NEAR(capsule.direction.y, 0.0f, 1e-5f);
  EXPECT_NEAR(capsule.radius, 0.0f, 1e-3f);
  // The fit may run the axis either way, so the origin is expected at 0 or at 10 depending on the
  // direction's sign.
  float end = capsule.direction.x > 0 ? 0.0f : 10.0f;
  EXPECT_NEAR(capsule.origin.x, end, 1e-4f);

  // The four points (+-2, +-1, 0).
  const Vector3 quad[] = {{-2, -1, 0}, {2, -1, 0}, {2, 1, 0}, {-2, 1, 0}};
  const uint8_t flags4[] = {1, 1, 1, 1};
  SweptRectangle rect;
  ASSERT_TRUE(ContSweptRectangle(4, quad, flags4, rect));
  EXPECT_NEAR(rect.radius, 0.0f, 1e-6f);
  EXPECT_NEAR(rect.edge0.Length(), 4.0f, 1e-5f);
  EXPECT_NEAR(std::fabs(rect.edge0.x), 4.0f, 1e-5f);
  EXPECT_NEAR(rect.edge1.Length(), 2.0f, 1e-5f);
  EXPECT_NEAR(std::fabs(rect.edge1.y), 2.0f, 1e-5f);
  // The origin is a corner, and the edges are full side lengths, 4 and 2, whereas the box's
  // extents below are half lengths, 2 and 1.
  EXPECT_NEAR(std::fabs(rect.origin.x), 2.0f, 1e-5f);
  EXPECT_NEAR(std::fabs(rect.origin.y), 1.0f, 1e-5f);
  ASSERT_TRUE(ContOrientedBox(4, quad, flags4, box));
  EXPECT_NEAR(box.center.Length(), 0.0f, 1e-6f);
  // Axes come in order of growing extent, so the flat z direction is first and the long x
  // direction last.
  const Vector3 expectAxis[] = {Vector3::UNIT_Z, Vector3::UNIT_Y, Vector3::UNIT_X};
  const float expectExtent[] = {0, 1, 2};
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(std::fabs(box.axis[i].Dot(expectAxis[i])), 1.0f, 1e-6f) << i;  // up to sign
    EXPECT_NEAR(box.extent[i], expectExtent[i], 1e-5f) << i;
  }

  // Nothing flagged, or no points: false and the outputs untouched.
  const uint8_t off[] = {0, 0, 0, 0};
  // The 7s are markers: a routine that wrote its output before failing would change them.
  Sphere keptSphere;
  keptSphere.radius = 7;
  Capsule keptCapsule;
  keptCapsule.radius = 7;
  SweptRectangle keptRect;
  keptRect.radius = 7;
  OrientedBox keptBox;
  keptBox.extent[0] = 7;
  Vector3 o{7, 7, 7}, d{7, 7, 7}, axes[3];
  float extents[3] = {7, 7, 7};
  // 4 has points but no flags set; 0 and -1 must be treated alike, as no points.
  for (int count : {4, 0, -1}) {
    EXPECT_FALSE(ContSphereAverage(count, quad, off, keptSphere));
    EXPECT_FALSE(ContCapsule(count, quad, off, keptCapsule));
    EXPECT_FALSE(ContSweptRectangle(count, quad, off, keptRect));
    EXPECT_FALSE(ContOrientedBox(count, quad, off, keptBox));
    EXPECT_FALSE(OrthogonalLineFit(count, quad, off, o, d));
    EXPECT_FALSE(GaussPointsFit(count, quad, off, o, axes, extents));
  }
  EXPECT_EQ(keptSphere.radius, 7);
  EXPECT_EQ(keptCapsule.radius, 7);
  EXPECT_EQ(keptRect.radius, 7);
  EXPECT_EQ(keptBox.extent[0], 7);
  EXPECT_EQ(o, Vector3(7, 7, 7));
  EXPECT_EQ(extents[2], 7);

  // Tolerances: added to the squared radius, and to each extent.
  Sphere unit;
  unit.radius = 1;
  // 1.2 squared is 1.44, under 1 + 0.5, and 1.3 squared is 1.69, over it. Adding the tolerance to
  // the radius would have let 1.3 in.
  EXPECT_TRUE(unit.Contains({1.2f, 0, 0}, 0.5f));
  EXPECT_FALSE(unit.Contains({1.3f, 0, 0}, 0.5f));
  OrientedBox cube;
  for (float& e : cube.extent) e = 1;
  EXPECT_TRUE(cube.Contains({1, 0.5f, -1}, 0.0f));  // on a face and an edge
  EXPECT_FALSE(cube.Contains({1.1f, 0, 0}, 0.05f));
  EXPECT_TRUE(cube.Contains({1.1f, 0, 0}, 0.15f));

  // Line and Gauss fits: direction of most spread, axes sorted by spread.
  std::vector<Vector3> cloud;
  Random random(9);
  // The half-ranges are 1, 5 and 2, so the spread grows in the order x, z, y, the order expected
  // of the Gauss axes; the line fit follows y.
  for (int i = 0; i < 200; ++i) cloud.push_back({random.Uniform(-1, 1), 5 * random.Uniform(-1, 1), 2 * random.Uniform(-1, 1)});
  std::vector<uint8_t> flags(cloud.size(), 1);
  ASSERT_TRUE(OrthogonalLineFit(200, cloud.data(), flags.data(), o, d));
  EXPECT_GT(std::fabs(d.y), 0.99f);
  ASSERT_TRUE(GaussPointsFit(200, cloud.data(), flags.data(), o, axes, extents));
  EXPECT_GT(std::fabs(axes[0].x), 0.99f);
  EXPECT_GT(std::fabs(axes[1].z), 0.99f);
  EXPECT_GT(std::fabs(axes[2].y), 0.99f);
  EXPECT_LT(extents[0], extents[1]);
  EXPECT_LT(extents[1], extents[2]);
}

// Non-finite numbers from a damaged stream: every routine returns (its loops are bounded);
// the results may be non-finite.
TEST(Containment, NonFiniteInputEnds) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  for (float bad : {nan, inf, -inf}) {
    EigenSolver solver;
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) solver(r, c) = (r + c == 2) ? bad : 1.0f;
    solver.IncreasingSort();
    const Vector3 points[] = {{bad, 0, 0}, {1, 2, 3}, {0, bad, 1}};
    const uint8_t flags[] = {1, 1, 1};
    Sphere sphere;
    Capsule capsule;
    SweptRectangle rect;
    OrientedBox box;
    // Success depends on a flagged point being present, not on its value, so these still return
    // true.
    EXPECT_TRUE(ContSphereAverage(3, points, flags, sphere));
    EXPECT_TRUE(ContCapsule(3, points, flags, capsule));
    EXPECT_TRUE(ContSweptRectangle(3, points, flags, rect));
    EXPECT_TRUE(ContOrientedBox(3, points, flags, box));
    Segment seg{{bad, 0, 0}, {1, bad, 0}};
    Rectangle r{{0, 0, bad}, {1, 0, 0}, {0, bad, 0}};
    float s, t, u;
    // Results are ignored here, so u can be passed twice below; returning is the whole test.
    SqrDistanceSegmentSegment(seg, seg, &s, &t);
    SqrDistanceSegmentRectangle(seg, r, &s, &t, &u);
    SqrDistanceRectangleRectangle(r, r, &s, &t, &u, &u);
  }
}

// Covariances with subnormal entries: the solver's reflections and rotations must stay
// orthogonal, or the fitted rectangle and box no longer hold their points.
TEST(Containment, SubnormalCovariances) {
  const std::vector<std::vector<Vector3>> sets = {
      {{0, -2048.0f, 3.9443045e-31f}, {0, -2.131628e-12f, -97.38039f}, {0, -2.131628e-12f, -97.38039f},
       {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
      {{0, 0, 0}, {-2.13978e-38f, -1e6f, -1e6f}, {-2.13978e-38f, -1e6f, -1e6f}, {-2.13978e-38f, -1e6f, -1e6f}},
  };
  for (size_t k = 0; k < sets.size(); ++k) {
    const std::vector<Vector3>& points = sets[k];
    std::vector<uint8_t> flags(points.size(), 1);
    const int n = static_cast<int>(points.size());
    SweptRectangle rect;
    OrientedBox box;
    ASSERT_TRUE(ContSweptRectangle(n, points.data(), flags.data(), rect));
    ASSERT_TRUE(ContOrientedBox(n, points.data(), flags.data(), box));
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) EXPECT_NEAR(box.axis[i].Dot(box.axis[j]), i == j ? 1.0f : 0.0f, 1e-6f) << k;
    // The largest coordinate of the set. The 1e-10 * scale^2 bound below is the square of 1e-5 *
    // scale, the tolerance given to the box: about 0.02 for the first set, 10 for the second. The
    // rectangle's radius is not added, so points must lie on the flat core itself.
    const float scale = k == 0 ? 2048.0f : 1e6f;
    for (const Vector3& p : points) {
      EXPECT_LE(SqrDistancePointRectangle(rect, p, nullptr, nullptr), 1e-10f * scale * scale) << k;
      EXPECT_TRUE(box.Contains(p, 1e-5f * scale)) << k;
    }
  }
  EigenSolver solver;
  const float a[3][3] = {{3e-41f, 1e-42f, 2e-43f}, {1e-42f, 5e-41f, 7e-42f}, {2e-43f, 7e-42f, 1e-40f}};
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) solver(r, c) = a[r][c];
  solver.IncreasingSort();
  // With entries this small the tolerance is about 1e-5, so the weight falls on the
  // orthonormality, determinant and sort checks.
  ExpectEigenSystem(a, solver, true, "subnormal");
}
