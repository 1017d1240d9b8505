/*
 * Checks box and frustum overlap tests, moving-box contact routines and a polygon clipper against
 * independently derived answers. The static tests project corner points onto a full list of
 * candidate separating axes in double precision and compare verdicts, skipping rounds too close to
 * call. The moving-box cases are templates run for float and for double, with a traits type
 * supplying the vector, box and configuration types. They follow the order the routines are used
 * in: project a box on an axis, find the time of first contact, then build the contact points from
 * the results of that step.
 */
#include <gtest/gtest.h>

#include <vector>

#include "GeometryTestSupport.hpp"
#include "engine/core/Intersection.hpp"
#include "engine/core/Matrix3.hpp"

using namespace geometry_test;

namespace {

// Builds the axes by rotating the three unit vectors with one matrix, which keeps them unit length
// and mutually perpendicular up to rounding. The extents start at 0.1, so degenerate boxes are
// left to a test of their own.
OrientedBox MakeBox(Random& random, float spread) {
  OrientedBox box;
  box.center = random.Vector(spread);
  Matrix3 r;
  r.FromAxisAngle(random.Unit(), random.Uniform(0, 6.28f));
  for (int i = 0; i < 3; ++i) {
    box.axis[i] = r * (i == 0 ? Vector3::UNIT_X : i == 1 ? Vector3::UNIT_Y : Vector3::UNIT_Z);
    box.extent[i] = random.Uniform(0.1f, 2.0f);
  }
  return box;
}

// A convex body's projection on an axis is bounded by its corners, so these eight points can stand
// for the whole box in the projection check.
std::vector<Vector3> Vertices(const OrientedBox& box) {
  std::vector<Vector3> v;
  for (int k = 0; k < 8; ++k) v.push_back(GetBoxVertex(box, k));
  return v;
}

// Projects both point sets onto the axis (in double); 1 separated, 0 overlapping, -1 too
// close to call.
int Separation(const std::vector<Vector3>& a, const std::vector<Vector3>& b, const Vector3& axis) {
  double len = std::sqrt(double(axis.x) * axis.x + double(axis.y) * axis.y + double(axis.z) * axis.z);
  // The cross product of two nearly parallel edges has almost no length and its direction is
  // mostly rounding noise. Answering 0 means this axis proves nothing and leaves the verdict to
  // the others.
  if (len < 1e-3) return 0;
  auto range = [&](const std::vector<Vector3>& pts, double& lo, double& hi) {
    lo = 1e300;
    hi = -1e300;
    for (const Vector3& p : pts) {
      // Dividing by the axis length turns the projections into real distances, so the 1e-3 margin
      // below means the same for every axis, normalized or not.
      double d = (double(p.x) * axis.x + double(p.y) * axis.y + double(p.z) * axis.z) / len;
      lo = std::min(lo, d);
      hi = std::max(hi, d);
    }
  };
  double alo, ahi, blo, bhi;
  range(a, alo, ahi);
  range(b, blo, bhi);
  // Positive when one interval begins after the other ends, negative by the depth of overlap
  // otherwise. For [0, 1] and [3, 4] it is max(3 - 1, 0 - 4) = 2.
  double gap = std::max(blo - ahi, alo - bhi);
  if (std::fabs(gap) < 1e-3) return -1;
  return gap > 0 ? 1 : 0;
}

// 1 separated on some axis, 0 on none, -1 undecided.
int BruteForce(const std::vector<Vector3>& a, const std::vector<Vector3>& b, const std::vector<Vector3>& axes) {
  bool close = false;
  for (const Vector3& axis : axes) {
    int s = Separation(a, b, axis);
    // One clearly separating axis proves the bodies disjoint, whatever the other axes say. A close
    // call therefore matters only if the loop ends without finding such an axis.
    if (s == 1) return 1;
    if (s == -1) close = true;
  }
  return close ? -1 : 0;
}

}  // namespace

TEST(BoxIntersection, AgreesWithProjectedVertices) {
  OrientedBox a, b;
  for (int i = 0; i < 3; ++i) a.extent[i] = b.extent[i] = 1;
  // Two boxes of half-width 1 with centres 2 apart share a face, and touching counts as
  // intersecting. A further 0.001 is enough to separate them.
  b.center = {2.0f, 0, 0};
  EXPECT_TRUE(OrientedBox::TestIntersection(a, b));
  b.center = {2.001f, 0, 0};
  EXPECT_FALSE(OrientedBox::TestIntersection(a, b));

  Random random(31);
  int separated = 0, intersecting = 0;
  for (int round = 0; round < 2000; ++round) {
    OrientedBox box0 = MakeBox(random, 3), box1 = MakeBox(random, 3);
    // Collects the complete set of fifteen candidates for two boxes: three face normals from each
    // and the nine cross products of their edge directions. If none separates them, the boxes
    // intersect.
    std::vector<Vector3> axes;
    for (int i = 0; i < 3; ++i) axes.push_back(box0.axis[i]);
    for (int j = 0; j < 3; ++j) axes.push_back(box1.axis[j]);
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) axes.push_back(box0.axis[i].Cross(box1.axis[j]));
    int expect = BruteForce(Vertices(box0), Vertices(box1), axes);
    if (expect < 0) continue;
    bool meets = OrientedBox::TestIntersection(box0, box1);
    EXPECT_EQ(meets, expect == 0) << round;
    // Swapping the arguments must not change the verdict, although the roles of the two sets of
    // axes are exchanged.
    EXPECT_EQ(OrientedBox::TestIntersection(box1, box0), meets) << round;
    (meets ? intersecting : separated)++;
  }
  // These floors keep the test meaningful: they fail if too many rounds are skipped as undecided
  // or if nearly all boxes fall on one side.
  EXPECT_GT(separated, 200);
  EXPECT_GT(intersecting, 200);
}

// A box with zero extents is an ordinary (flat or point) box.
TEST(BoxIntersection, ZeroExtents) {
  // The extents not assigned here, all three of point and the third of flat, keep their default,
  // and the test counts on that being zero.
  OrientedBox cube, point, flat;
  for (float& e : cube.extent) e = 1;
  point.center = {0.5f, 0.5f, 1.0f};  // on the cube's top face
  EXPECT_TRUE(OrientedBox::TestIntersection(cube, point));
  EXPECT_TRUE(OrientedBox::TestIntersection(point, point));
  point.center.z = 1.01f;
  EXPECT_FALSE(OrientedBox::TestIntersection(cube, point));
  // The plate hangs 0.5 above the cube's top face at z = 1. Lowered to z = 0.5 it cuts through the
  // cube, although none of its corners, at x and y of plus or minus 3, lies inside.
  flat.center = {0, 0, 1.5f};
  flat.extent[0] = flat.extent[1] = 3;
  EXPECT_FALSE(OrientedBox::TestIntersection(cube, flat));
  flat.center.z = 0.5f;
  EXPECT_TRUE(OrientedBox::TestIntersection(cube, flat));
  Frustum frustum;
  point.center = {0, 0, 1.5f};
  EXPECT_TRUE(Frustum::TestIntersection(frustum, point));
  point.center = {1.6f, 0, 1.5f};  // beyond the side plane x = 1.5
  EXPECT_FALSE(Frustum::TestIntersection(frustum, point));
}

TEST(FrustumIntersection, AgreesWithProjectedVertices) {
  Frustum frustum;
  OrientedBox box;
  for (float& e : box.extent) e = 1;
  box.center = {0, 0, 1.5f};
  EXPECT_TRUE(Frustum::TestIntersection(frustum, box));
  box.center = {0, 0, 10};
  EXPECT_FALSE(Frustum::TestIntersection(frustum, box));
  EXPECT_EQ(frustum.ratio, 2.0f);
  EXPECT_EQ(frustum.m2l, -4.0f);
  // Degenerate frusta never cull.
  Frustum flat = frustum;
  // The box is still the one at z = 10 that the intact frustum has just rejected, so a true result
  // shows that the changed distance alone turned culling off.
  flat.nearDistance = 0;
  EXPECT_TRUE(Frustum::TestIntersection(flat, box));
  flat = frustum;
  flat.farDistance = 0.5f;
  EXPECT_TRUE(Frustum::TestIntersection(flat, box));

  Random random(41);
  int separated = 0, intersecting = 0;
  for (int round = 0; round < 3000; ++round) {
    Frustum f;
    f.origin = random.Vector(1);
    Matrix3 r;
    r.FromAxisAngle(random.Unit(), random.Uniform(0, 6.28f));
    f.left = r * Vector3::UNIT_X;
    f.up = r * Vector3::UNIT_Y;
    f.direction = r * Vector3::UNIT_Z;
    f.leftBound = random.Uniform(0.2f, 2);
    f.upBound = random.Uniform(0.2f, 2);
    f.nearDistance = random.Uniform(0.2f, 2);
    f.farDistance = f.nearDistance + random.Uniform(0.5f, 6);
    // Must follow the assignments above and precede the query, because the frustum also holds
    // values, such as ratio and m2l, that this test does not set itself.
    f.Update();
    OrientedBox b = MakeBox(random, 5);
    std::vector<Vector3> corners;
    for (int k = 0; k < 8; ++k) {
      // Bit 2 of k picks the near or far plane, and bits 0 and 1 pick the signs along left and up.
      // The cross-section grows in proportion to z: with a near distance of 1, a far distance of 2
      // and leftBound 1, the far half-width is 2.
      float z = k & 4 ? f.farDistance : f.nearDistance;
      float x = (k & 1 ? 1 : -1) * f.leftBound * z / f.nearDistance;
      float y = (k & 2 ? 1 : -1) * f.upBound * z / f.nearDistance;
      corners.push_back(f.origin + x * f.left + y * f.up + z * f.direction);
    }
    const float n = f.nearDistance, l = f.leftBound, u = f.upBound;
    // The face normals. One direction serves the near and far planes, and the others belong to the
    // four sides: n * left - l * direction is perpendicular to the edge n * direction + l * left +
    // u * up, since n * l - l * n = 0. They need no normalizing, because the projection divides by
    // the length.
    std::vector<Vector3> axes = {f.direction, n * f.left - l * f.direction, -n * f.left - l * f.direction,
                                 n * f.up - u * f.direction, -n * f.up - u * f.direction};
    // Directions of the four slanted edges, from the origin through the corners of the near
    // rectangle. Together with left and up they are all the distinct edge directions of the
    // frustum.
    const Vector3 edges[4] = {n * f.direction + l * f.left + u * f.up, n * f.direction + l * f.left - u * f.up,
                              n * f.direction - l * f.left + u * f.up, n * f.direction - l * f.left - u * f.up};
    // Each box axis adds its own face normal and its cross products with the six frustum edge
    // directions. With the five normals above this makes 5 + 3 * 7 = 26 axes, the complete set for
    // this pair of shapes.
    for (int i = 0; i < 3; ++i) {
      axes.push_back(b.axis[i]);
      axes.push_back(b.axis[i].Cross(f.left));
      axes.push_back(b.axis[i].Cross(f.up));
      for (const Vector3& e : edges) axes.push_back(b.axis[i].Cross(e));
    }
    int expect = BruteForce(corners, Vertices(b), axes);
    if (expect < 0) continue;
    bool meets = Frustum::TestIntersection(f, b);
    EXPECT_EQ(meets, expect == 0) << round;
    (meets ? intersecting : separated)++;
  }
  EXPECT_GT(separated, 300);
  EXPECT_GT(intersecting, 300);
}

// ---------------------------------------------------------------------------------------
// Moving boxes: one set of cases, run in float and in double.

namespace {

// A box description independent of the precision under test. The angle is in radians and is
// ignored when rotationAxis is zero; the axis need not have unit length.
struct BoxSpec {
  Vector3 center;
  Vector3 rotationAxis;  // zero for none
  float angle;
  Vector3 extent;
};

// Declared without a body, so using any type but the two specialized below fails to compile.
template <class Real>
struct Types;
template <>
struct Types<float> {
  using Vec = Vector3;
  using Box = OrientedBox;
  using Config = ContactConfiguration;
};
template <>
struct Types<double> {
  using Vec = Vector3d;
  using Box = OrientedBoxd;
  using Config = ContactConfigurationd;
};

// Real appears only in the return type in a form that cannot be deduced, so callers have to name
// it.
template <class Real>
typename Types<Real>::Vec Convert(const Vector3& v) {
  return {v.x, v.y, v.z};
}

template <class Real>
typename Types<Real>::Box Make(const BoxSpec& spec) {
  typename Types<Real>::Box box;
  box.center = Convert<Real>(spec.center);
  // Rotation built in double so both precisions see the same box.
  double axis[3] = {spec.rotationAxis.x, spec.rotationAxis.y, spec.rotationAxis.z};
  // A zero length marks a box without rotation. Its axes then stay the exact unit vectors, and the
  // division below is skipped.
  double len = std::sqrt(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2]);
  for (int i = 0; i < 3; ++i) {
    double e[3] = {i == 0 ? 1.0 : 0.0, i == 1 ? 1.0 : 0.0, i == 2 ? 1.0 : 0.0};
    if (len > 0) {
      double k[3] = {axis[0] / len, axis[1] / len, axis[2] / len};
      double c = std::cos(spec.angle), s = std::sin(spec.angle);
      double kd = k[0] * e[0] + k[1] * e[1] + k[2] * e[2];
      double kx[3] = {k[1] * e[2] - k[2] * e[1], k[2] * e[0] - k[0] * e[2], k[0] * e[1] - k[1] * e[0]};
      // Rodrigues' rotation: e * cos + (k x e) * sin + k * (k . e) * (1 - cos). With k along x, e
      // along y and a right angle, only the sine term remains and gives z. The products kd and kx
      // are taken beforehand because this loop overwrites e in place.
      for (int j = 0; j < 3; ++j) e[j] = e[j] * c + kx[j] * s + k[j] * kd * (1 - c);
    }
    box.axis[i] = {static_cast<Real>(e[0]), static_cast<Real>(e[1]), static_cast<Real>(e[2])};
  }
  box.extent[0] = spec.extent.x;
  box.extent[1] = spec.extent.y;
  box.extent[2] = spec.extent.z;
  return box;
}

template <class Real>
Real Project(const typename Types<Real>::Vec& axis, const typename Types<Real>::Vec& p) {
  return axis.Dot(p);
}

// The named vertices are exactly the ones whose projections equal the interval's ends, and
// the interval is that of all eight vertices.
template <class Real>
void CheckConfiguration(const typename Types<Real>::Vec& axis, const typename Types<Real>::Box& box, int kind,
                        const std::string& what) {
  typename Types<Real>::Config c;
  GetBoxConfiguration(axis, box, c);
  EXPECT_EQ(c.kind, kind) << what;
  Real lo = 1e30, hi = -1e30;
  for (int k = 0; k < 8; ++k) {
    Real p = axis.Dot(GetBoxVertex(box, k));
    lo = std::min(lo, p);
    hi = std::max(hi, p);
  }
  // Wide enough for float rounding, yet far below the spacing of distinct vertex projections in
  // the boxes used here, so the same value can decide which vertices are tied at an end.
  const Real tol = 1e-4;
  EXPECT_NEAR(c.min, lo, tol) << what;
  EXPECT_NEAR(c.max, hi, tol) << what;
  std::vector<int> atMin, atMax;
  // The kind fixes where the index array holds the extreme vertices: kind 6 has four at the
  // minimum followed by four at the maximum, kind 7 has two at each end of the array, and kind 8
  // has one at each end. The entries in between are not examined for kinds 7 and 8.
  if (c.kind == 6) atMin = {c.index[0], c.index[1], c.index[2], c.index[3]}, atMax = {c.index[4], c.index[5], c.index[6], c.index[7]};
  if (c.kind == 7) atMin = {c.index[0], c.index[1]}, atMax = {c.index[6], c.index[7]};
  if (c.kind == 8) atMin = {c.index[0]}, atMax = {c.index[7]};
  int countMin = 0, countMax = 0;
  // Needs a second pass, because ties can be counted only once lo and hi are final.
  for (int k = 0; k < 8; ++k) {
    Real p = axis.Dot(GetBoxVertex(box, k));
    countMin += std::fabs(p - lo) < tol;
    countMax += std::fabs(p - hi) < tol;
  }
  // The count makes an understated kind fail: a face reported as an edge lists two vertices while
  // four are tied at the minimum.
  EXPECT_EQ(countMin, static_cast<int>(atMin.size())) << what;
  EXPECT_EQ(countMax, static_cast<int>(atMax.size())) << what;
  for (int k : atMin) EXPECT_NEAR(axis.Dot(GetBoxVertex(box, k)), lo, tol) << what << " vertex " << k;
  for (int k : atMax) EXPECT_NEAR(axis.Dot(GetBoxVertex(box, k)), hi, tol) << what << " vertex " << k;
  // Faces in cyclic order: neighbours differ in one bit.
  for (const auto* face : {&atMin, &atMax})
    if (face->size() == 4)
      for (int k = 0; k < 4; ++k) {
        // Each bit of a vertex number selects a side along one box axis, so two corners joined by
        // an edge differ in a single bit. For 3 and 2 the result is 1, while the diagonal pair 0
        // and 3 gives 3 and fails. The modulo includes the closing pair.
        int x = (*face)[k] ^ (*face)[(k + 1) % 4];
        EXPECT_TRUE(x == 1 || x == 2 || x == 4) << what;
      }
}

template <class Real>
void ConfigurationCases() {
  using Vec = typename Types<Real>::Vec;
  // A unit cube at the origin, then an off-centre box with three different extents, then that same
  // box rotated. The uneven extents expose an extent paired with the wrong axis.
  const BoxSpec specs[] = {{{0, 0, 0}, {0, 0, 0}, 0, {1, 1, 1}}, {{1, -2, 3}, {0, 0, 0}, 0, {0.5f, 1, 2}},
                           {{1, -2, 3}, {1, 2, 3}, 0.8f, {0.5f, 1, 2}}};
  for (int which = 0; which < 3; ++which) {
    auto box = Make<Real>(specs[which]);
    if (which == 1) {
      // Axes permuted cyclically: exact in both precisions.
      box.axis[0] = Vec{0, 1, 0};
      box.axis[1] = Vec{0, 0, 1};
      box.axis[2] = Vec{1, 0, 0};
    }
    // A rotated box's axes are orthogonal only to rounding, far above the double tolerance.
    if (which == 2 && sizeof(Real) == sizeof(double)) continue;
    // Every table row: each choice of zero components and each sign of the others.
    for (int zeroMask = 0; zeroMask < 7; ++zeroMask) {
      // The number of zero components sets the expected kind. An axis perpendicular to two box
      // axes sees a whole face at each end, perpendicular to one it sees an edge, and otherwise a
      // single vertex. The mask 7 is left out because it would leave a zero axis.
      int zeros = (zeroMask & 1) + ((zeroMask >> 1) & 1) + ((zeroMask >> 2) & 1);
      for (int signs = 0; signs < 8; ++signs) {
        Vec axis{0, 0, 0};
        for (int i = 0; i < 3; ++i) {
          if (zeroMask & (1 << i)) continue;
          // The magnitudes 1, 1.25 and 1.5 differ, so the projection is not symmetric in the box
          // axes, and all three are exact in binary.
          Real weight = (signs & (1 << i) ? 1 : -1) * (1 + 0.25 * i);
          axis += weight * box.axis[i];
        }
        axis = axis / axis.Length();
        CheckConfiguration<Real>(axis, box, zeros == 2 ? 6 : zeros == 1 ? 7 : 8,
                                 "mask " + std::to_string(zeroMask) + " signs " + std::to_string(signs));
      }
    }
  }
  // The fixed cases.
  auto cube = Make<Real>(specs[0]);
  typename Types<Real>::Config c;
  GetBoxConfiguration(Vec{0, 0, 1}, cube, c);
  EXPECT_EQ(c.kind, 6);
  // Vertices 0 to 3 lie on the lower z face and 4 to 7 on the upper one. Both halves walk round
  // their face, for example 0, 1, 3, 2 and back to 0.
  const int face[8] = {0, 1, 3, 2, 6, 7, 5, 4};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(c.index[i], face[i]);
  // Along the cube's main diagonal the opposite corners 0 and 7 stand alone at the two ends, with
  // projections of minus and plus the square root of 3.
  Real r = 1 / std::sqrt(Real(3));
  GetBoxConfiguration(Vec{r, r, r}, cube, c);
  EXPECT_EQ(c.kind, 8);
  EXPECT_EQ(c.index[0], 0);
  EXPECT_EQ(c.index[7], 7);
}

template <class Real>
void FirstContactCases() {
  using Vec = typename Types<Real>::Vec;
  // Only min and max of the two inputs are filled in, as these cases concern the interval
  // arithmetic and not the vertex indices.
  typename Types<Real>::Config c0, c1, f0, f1;
  c0.min = 0;
  c0.max = 1;
  c1.min = 3;
  c1.max = 4;  // gap 2 on the positive side
  Real tfirst = 0, tlast = 10;
  int side = -1;
  // At closing speed 1 the gap 3 - 1 = 2 is used up at time 2, and the intervals part again when
  // the far end 4 passes 0, at time 4. Side 1 means the second box met the first from the positive
  // direction, and f1.min shows that its configuration was handed on.
  EXPECT_TRUE(UpdateFirstContact(Vec{1, 0, 0}, Vec{-1, 0, 0}, c0, c1, Real(10), tfirst, tlast, side, f0, f1));
  EXPECT_EQ(tfirst, 2);
  EXPECT_EQ(tlast, 4);
  EXPECT_EQ(side, 1);
  EXPECT_EQ(f1.min, 3);
  // The two times are both input and output, so they are set again before each call. Here the
  // limit of 1 comes before the contact at time 2.
  tfirst = 0, tlast = 1;
  EXPECT_FALSE(UpdateFirstContact(Vec{1, 0, 0}, Vec{-1, 0, 0}, c0, c1, Real(1), tfirst, tlast, side, f0, f1));
  // The same gap with the second box moving away: no contact, however long the limit.
  tfirst = 0, tlast = 10;
  EXPECT_FALSE(UpdateFirstContact(Vec{1, 0, 0}, Vec{1, 0, 0}, c0, c1, Real(10), tfirst, tlast, side, f0, f1));
  // Negative side.
  tfirst = 0, tlast = 10;
  EXPECT_TRUE(UpdateFirstContact(Vec{1, 0, 0}, Vec{1, 0, 0}, c1, c0, Real(10), tfirst, tlast, side, f0, f1));
  EXPECT_EQ(tfirst, 2);
  EXPECT_EQ(side, 0);
  // Overlapping and at rest: true at once.
  tfirst = 0, tlast = 10;
  EXPECT_TRUE(UpdateFirstContact(Vec{1, 0, 0}, Vec{0, 0, 0}, c0, c0, Real(10), tfirst, tlast, side, f0, f1));
}

struct ContactCase {
  const char* name;
  BoxSpec box0, box1;
  int count;
};

// Each case puts the second box 2 above the first along z, so one expected contact time fits all.
// For the crossing edges the first box reaches up to h and the second down to 2 * h + 2 - h = h +
// 2. The cases differ in which features meet, and thereby in the number of contact points.
template <class Real>
void ContactSetCases() {
  using Vec = typename Types<Real>::Vec;
  const float q = 0.78539816f;  // 45 degrees
  const float h = 1.41421356f;  // half diagonal of the unit-extent face after 45 degrees
  const ContactCase cases[] = {
      {"vertex on face", {{0, 0, 0}, {}, 0, {1, 1, 1}}, {{0.2f, 0.1f, 3.8660254f}, {1, 1, 0}, 0.9553166f, {0.5f, 0.5f, 0.5f}}, 1},
      {"crossing edges", {{0, 0, 0}, {0, 1, 0}, q, {1, 1, 1}}, {{0, 0, 2 * h + 2}, {1, 0, 0}, q, {1, 1, 1}}, 1},
      {"parallel edges", {{0, 0, 0}, {1, 0, 0}, q, {1, 1, 1}}, {{0.5f, 0, 2 * h + 2}, {1, 0, 0}, q, {1, 1, 1}}, 2},
      {"edge on face", {{0, 0, 0}, {}, 0, {1, 1, 1}}, {{0, 0, 1 + h + 2}, {1, 0, 0}, q, {1, 1, 1}}, 2},
      {"equal faces", {{0, 0, 0}, {}, 0, {1, 1, 1}}, {{0, 0, 4}, {}, 0, {1, 1, 1}}, 4},
      {"rotated faces", {{0, 0, 0}, {}, 0, {1, 1, 1}}, {{0, 0, 4}, {0, 0, 1}, q, {1, 1, 1}}, 8},
      // Zero extents make zero-length edges: the contact is the degenerate edge's point
      // (twice when it is box0's, clipped to box1's edge).
      {"crossing a zero-length edge", {{0, 0, 0}, {0, 1, 0}, q, {1, 1, 1}}, {{0, 0.3f, 2 * h + 2}, {1, 0, 0}, q, {0, 1, 1}}, 1},
      {"zero-length edge crossing", {{0, 0, 0}, {0, 1, 0}, q, {1, 0, 1}}, {{0.3f, 0, 2 * h + 2}, {1, 0, 0}, q, {1, 1, 1}}, 2},
      {"flat box on face", {{0, 0, 0}, {}, 0, {1, 1, 1}}, {{0.5f, 0, 3}, {}, 0, {1, 1, 0}}, 4},
  };
  for (const ContactCase& c : cases) {
    auto box0 = Make<Real>(c.box0), box1 = Make<Real>(c.box1);
    // The first box rests while the second descends at speed 1, so the gap of 2 closes at time 2.
    // The relative velocity passed on is that of the second box minus that of the first.
    const Vec v0{0, 0, 0}, v1{0, 0, -1};
    const Vec axis{0, 0, 1};
    Real tfirst = 0, tlast = 100;
    int side = -1;
    typename Types<Real>::Config f0, f1;
    // Fatal on failure, because the contact set below is built from the side, configurations and
    // time that this call fills in.
    ASSERT_TRUE(TestMovingBoxesOnAxis(axis, box0, box1, v1 - v0, Real(100), tfirst, tlast, side, f0, f1)) << c.name;
    EXPECT_EQ(side, 1) << c.name;
    EXPECT_NEAR(tfirst, 2, 1e-4) << c.name;
    int count = -1;
    // Eight is the largest contact in the table: two equal squares turned by 45 degrees overlap in
    // an octagon.
    Vec points[8];
    FindBoxContactSet(box0, box1, side, f0, f1, v0, v1, tfirst, count, points);
    EXPECT_EQ(count, c.count) << c.name;
    // The points belong to the moment of contact, so the second box is moved there before the
    // comparison. The first has zero velocity and stays put.
    auto moved = box1;
    moved.center += tfirst * v1;
    // Every point lies on both boxes.
    for (int i = 0; i < count; ++i)
      for (const auto* b : {&box0, &moved}) {
        Vec d = points[i] - b->center;
        // Measures the point in the box's own axes, where being inside means staying within the
        // extent on each of them. This also works for boxes with zero extents.
        for (int k = 0; k < 3; ++k) EXPECT_LE(std::fabs(d.Dot(b->axis[k])), b->extent[k] + 1e-4) << c.name << " " << i;
      }
  }
}

}  // namespace

TEST(MovingBoxes, ConfigurationsFloat) { ConfigurationCases<float>(); }
TEST(MovingBoxes, ConfigurationsDouble) { ConfigurationCases<double>(); }
TEST(MovingBoxes, FirstContactFloat) { FirstContactCases<float>(); }
TEST(MovingBoxes, FirstContactDouble) { FirstContactCases<double>(); }
TEST(MovingBoxes, ContactSetsFloat) { ContactSetCases<float>(); }
TEST(MovingBoxes, ContactSetsDouble) { ContactSetCases<double>(); }

TEST(MovingBoxes, ClipKeepsWithinCapacity) {
  // A regular octagon clipped by a plane that cuts one corner needs nine points.
  Vector3 points[10];
  // Corner 0 is at x = 1 and its neighbours are at about 0.707, so the plane x = 0.9 removes that
  // corner alone and adds two crossings: 8 - 1 + 2 = 9.
  for (int k = 0; k < 8; ++k) points[k] = {std::cos(k * 0.78539816f), std::sin(k * 0.78539816f), 0};
  const Vector3 guard{123, 456, 789};
  // The slots past the stated capacity hold a marker, so a ninth point written there would show.
  points[8] = points[9] = guard;
  int count = 8;
  // The kept side is where normal . p >= constant, so -x >= -0.9 means x <= 0.9. The last argument
  // is the capacity, and the count must stop there even though the full result has one point more.
  ClipConvexPolygonAgainstPlane(Vector3{-1, 0, 0}, -0.9f, count, points, 8);  // keep x <= 0.9
  EXPECT_EQ(count, 8);
  EXPECT_EQ(points[8], guard);
  for (int i = 0; i < count; ++i) EXPECT_LE(points[i].x, 0.9f + 1e-5f);
  count = 8;
  Vector3 roomy[10];
  for (int k = 0; k < 8; ++k) roomy[k] = {std::cos(k * 0.78539816f), std::sin(k * 0.78539816f), 0};
  // The clipper works in place, so this run starts from a fresh octagon. With room for ten, all
  // nine points appear.
  ClipConvexPolygonAgainstPlane(Vector3{-1, 0, 0}, -0.9f, count, roomy, 10);
  EXPECT_EQ(count, 9);

  // A segment moves its dropped end to the crossing; all dropped gives nothing, all kept
  // changes nothing.
  Vector3 seg[2] = {{0, 0, 0}, {4, 0, 0}};
  count = 2;
  ClipConvexPolygonAgainstPlane(Vector3{-1, 0, 0}, -1.0f, count, seg, 2);
  EXPECT_EQ(count, 2);
  EXPECT_NEAR(seg[1].x, 1.0f, 1e-6f);
  EXPECT_EQ(seg[0], Vector3(0, 0, 0));
  // Continues with the segment just shortened to x from 0 to 1, which lies wholly on the dropped
  // side of x >= 5.
  ClipConvexPolygonAgainstPlane(Vector3{1, 0, 0}, 5.0f, count, seg, 2);
  EXPECT_EQ(count, 0);
  Vector3d dseg[2] = {{0, 0, 0}, {4, 0, 0}};
  count = 2;
  ClipConvexPolygonAgainstPlane(Vector3d{1, 0, 0}, -1.0, count, dseg, 2);
  EXPECT_EQ(count, 2);
  // Compared exactly, since an endpoint on the kept side must pass through without being
  // recomputed.
  EXPECT_EQ(dseg[1], Vector3d(4, 0, 0));
}
