// The geometry routines get numbers that came from streams (mesh vertices and indices,
// world transforms, camera frusta). Every routine must answer finite input with a finite
// result, every loop must end, and a fit must contain the points it was fitted to. The first
// byte picks the routine; the rest is read as floats clamped to +-1e6 (non-finite ones read
// as 0) and, where a routine takes counts or indices, as small integers.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/core/Curve.hpp"
#include "engine/core/Decompose.hpp"
#include "engine/core/EigenSolver.hpp"
#include "engine/core/Intersection.hpp"
#include "engine/core/Matrix3.hpp"
#include "engine/core/Quaternion.hpp"
#include "engine/core/VETMesh.hpp"
#include "engine/scene/BoxBoundingVolume.hpp"
#include "engine/scene/CapsuleBoundingVolume.hpp"
#include "engine/scene/SphereBoundingVolume.hpp"
#include "engine/scene/SphereOps.hpp"
#include "engine/scene/SweptRectangleBoundingVolume.hpp"

namespace {

// Hands out a borrowed byte buffer front to back. Reads past the end give 0, so a short input
// still yields complete arguments for every routine, with zeros for the tail.
class Input {
 public:
  Input(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
  uint8_t Byte() { return m_at < m_size ? m_data[m_at++] : 0; }
  float Float() {
    // A braced list is evaluated left to right, so the four bytes keep their stream order. The
    // same calls as plain function arguments would have no fixed order.
    uint8_t bytes[4] = {Byte(), Byte(), Byte(), Byte()};
    float v;
    std::memcpy(&v, bytes, 4);
    if (!std::isfinite(v)) return 0.0f;
    return v > 1e6f ? 1e6f : (v < -1e6f ? -1e6f : v);
  }
  // Both ends are included: Int(-2, 9) with byte 255 gives -2 + 255 % 12 = 1. Needs hi >= lo,
  // since hi == lo - 1 would divide by zero, and at most 256 values, as only one byte is read.
  // Exhausted input gives lo.
  int Int(int lo, int hi) { return lo + static_cast<int>(Byte() % (hi - lo + 1)); }
  // A value in [0, 1] from one byte.
  float Fraction() { return static_cast<float>(Byte()) / 255.0f; }
  Vector3 Vector() {
    float x = Float(), y = Float();
    return {x, y, Float()};
  }
  Vector3d VectorD() {
    Vector3 v = Vector();
    return {v.x, v.y, v.z};
  }
  // A rotation: unit axes, orthogonal.
  Matrix3 Rotation() {
    Vector3 axis = Vector();
    float angle = Float();
    // An axis with no direction cannot be turned about, so it gives the identity. The angle has
    // already been read, so both paths consume the same 16 bytes.
    if (axis.Normalize() == 0.0f) return Matrix3::Identity();
    Matrix3 r;
    // fmod leaves the angle within (-7, 7), a little more than one full turn (about 6.28) either
    // way, so huge angles do not reach the trigonometry.
    r.FromAxisAngle(axis, std::fmod(angle, 7.0f));
    return r;
  }
  OrientedBox Box() {
    OrientedBox box;
    box.center = Vector();
    Matrix3 r = Rotation();
    for (int i = 0; i < 3; ++i) {
      // The columns of the rotation become the box axes, which keeps them unit length and
      // orthogonal up to float rounding. The extents are made non-negative but may be 0, giving
      // flat boxes, segments or points.
      box.axis[i] = {r(0, i), r(1, i), r(2, i)};
      box.extent[i] = std::fabs(Float());
    }
    return box;
  }
  // Widens a float box, so the values are doubles but the axes are orthonormal only to float
  // precision. The double routines must tolerate that error.
  OrientedBoxd BoxD() {
    OrientedBox b = Box();
    OrientedBoxd d;
    d.center = {b.center.x, b.center.y, b.center.z};
    for (int i = 0; i < 3; ++i) {
      d.axis[i] = {b.axis[i].x, b.axis[i].y, b.axis[i].z};
      d.extent[i] = b.extent[i];
    }
    return d;
  }
  // Draws a deliberately loose configuration: kind covers 5 to 9 and the indices -2 to 9, one or
  // more steps beyond the 6 to 8 and -1 to 7 that MovingBoxes demands of computed ones. min may
  // also exceed max.
  template <class Config>
  Config Configuration() {
    Config c;
    c.kind = Int(5, 9);
    for (int& k : c.index) k = Int(-2, 9);
    c.min = Float();
    c.max = Float();
    return c;
  }

 private:
  // Not owned; the buffer must outlive the reader.
  const uint8_t* m_data;
  size_t m_size;
  size_t m_at = 0;
};

// Aborts rather than using assert, so a broken rule still stops the run when NDEBUG is defined.
void Check(bool ok) {
  if (!ok) std::abort();
}
void Finite(float v) { Check(std::isfinite(v)); }
void Finite(double v) { Check(std::isfinite(v)); }
void Finite(const Vector3& v) { Check(std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z)); }
void Finite(const Vector3d& v) { Check(std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z)); }
// NaN fails both comparisons, so it is rejected here without a separate finiteness check.
void InUnit(float v) { Check(v >= 0.0f && v <= 1.0f); }

// Tolerances for containment at the scale of the points: float rounding grows with the size
// of the coordinates.
struct Tolerance {
  // linear is for comparing distances, squared for comparing squared distances; they are not
  // interchangeable. For a largest coordinate of 200 they are 0.02 and 40, the latter being a
  // distance of about 6.3.
  float linear = 0.0f, squared = 0.0f;
  explicit Tolerance(const std::vector<Vector3>& points) {
    // Starting at 1 keeps the tolerances from vanishing for tiny or empty point sets, which get
    // 1e-4 and 1e-3.
    float scale = 1.0f;
    for (const Vector3& p : points) scale = std::fmax(scale, std::fmax(std::fabs(p.x), std::fmax(std::fabs(p.y), std::fabs(p.z))));
    linear = 1e-4f * scale;
    squared = 1e-3f * scale * scale;
  }
};

// Runs one distance routine, with which in 0 to 5, and checks the squared distance and the
// parameters of the closest points.
void Distances(int which, Input& in) {
  // -1 lies outside [0, 1], so a parameter that a routine forgets to write fails InUnit instead of
  // passing by luck.
  float p[6] = {-1, -1, -1, -1, -1, -1};
  switch (which) {
    case 0: {
      Line line{in.Vector(), in.Vector()};
      Finite(SqrDistancePointLine(line, p, in.Vector()));
      // A line has no ends, so its parameter need only be finite, unlike the segment and rectangle
      // parameters below.
      Finite(p[0]);
      break;
    }
    case 1: {
      Vector3 point = in.Vector();
      Segment segment{in.Vector(), in.Vector()};
      Finite(SqrDistancePointSegment(point, p, segment));
      InUnit(p[0]);
      break;
    }
    case 2: {
      Rectangle rect{in.Vector(), in.Vector(), in.Vector()};
      Finite(SqrDistancePointRectangle(rect, in.Vector(), p, p + 1));
      InUnit(p[0]);
      InUnit(p[1]);
      break;
    }
    case 3: {
      Segment a{in.Vector(), in.Vector()}, b{in.Vector(), in.Vector()};
      Finite(SqrDistanceSegmentSegment(a, b, p, p + 1));
      InUnit(p[0]);
      InUnit(p[1]);
      break;
    }
    case 4: {
      Segment a{in.Vector(), in.Vector()};
      Rectangle rect{in.Vector(), in.Vector(), in.Vector()};
      Finite(SqrDistanceSegmentRectangle(a, rect, p, p + 1, p + 2));
      for (int i = 0; i < 3; ++i) InUnit(p[i]);
      break;
    }
    default: {
      Rectangle a{in.Vector(), in.Vector(), in.Vector()}, b{in.Vector(), in.Vector(), in.Vector()};
      Finite(SqrDistanceRectangleRectangle(a, b, p, p + 1, p + 2, p + 3));
      for (int i = 0; i < 4; ++i) InUnit(p[i]);
      break;
    }
  }
}

// Gives one flagged point set to six fits. Each must report whether any point was flagged, and the
// sphere, capsule, swept rectangle and box must then contain every flagged point.
void Fits(Input& in) {
  int count = in.Int(0, 24);
  std::vector<Vector3> points;
  std::vector<uint8_t> flags;
  for (int i = 0; i < count; ++i) {
    // A byte chooses: a new point, a repeat of the previous one, or a small step from it.
    uint8_t mode = in.Byte();
    Vector3 p = in.Vector();
    // The vector has been read already, so a point always takes 13 bytes whatever its mode.
    // Repeats and near repeats produce coincident and almost flat sets, where a fit has no clear
    // direction.
    if (!points.empty() && (mode & 3) == 1) p = points.back();
    // The factor turns a coordinate of up to 1e6 into a step of at most 1.
    if (!points.empty() && (mode & 3) == 2) p = points.back() + p * 1e-6f;
    points.push_back(p);
    flags.push_back((mode & 4) ? 0 : 1);
  }
  bool any = false;
  for (uint8_t f : flags) any = any || f;
  // The scale is taken from all the points, flagged or not.
  const Tolerance tol(points);

  Sphere sphere;
  Capsule capsule;
  SweptRectangle rect;
  OrientedBox box;
  Vector3 origin, direction, axes[3];
  float extents[3];
  // With no points, or none flagged, any is false and every fit must return false. data() may be
  // null when count is 0.
  Check(ContSphereAverage(count, points.data(), flags.data(), sphere) == any);
  Check(OrthogonalLineFit(count, points.data(), flags.data(), origin, direction) == any);
  Check(GaussPointsFit(count, points.data(), flags.data(), origin, axes, extents) == any);
  Check(ContCapsule(count, points.data(), flags.data(), capsule) == any);
  Check(ContSweptRectangle(count, points.data(), flags.data(), rect) == any);
  Check(ContOrientedBox(count, points.data(), flags.data(), box) == any);
  // The outputs carry no promise after a false answer, so nothing below may look at them.
  if (!any) return;
  Finite(sphere.center);
  Finite(sphere.radius);
  Finite(capsule.origin);
  Finite(capsule.direction);
  Finite(capsule.radius);
  Finite(rect.origin);
  Finite(rect.edge0);
  Finite(rect.edge1);
  Finite(rect.radius);
  Finite(box.center);
  for (int i = 0; i < 3; ++i) {
    Finite(box.axis[i]);
    Finite(box.extent[i]);
    Finite(axes[i]);
    Finite(extents[i]);
  }
  Finite(direction);
  for (int i = 0; i < count; ++i) {
    // Unflagged points were not part of the fit and may lie outside it.
    if (!flags[i]) continue;
    const Vector3& p = points[i];
    Check(sphere.Contains(p, tol.squared));
    // A capsule is a segment with a radius and a swept rectangle is a rectangle with one, so
    // containment means the squared distance to the core is at most the squared radius. The null
    // pointers say that the closest point's parameters are not wanted.
    Check(SqrDistancePointSegment(p, nullptr, capsule) <= capsule.radius * capsule.radius + tol.squared);
    Check(SqrDistancePointRectangle(rect, p, nullptr, nullptr) <= rect.radius * rect.radius + tol.squared);
    Check(box.Contains(p, tol.linear));
  }
}

// Solves a symmetric 3x3 matrix and requires finite eigenvalues and eigenvectors, also for zero
// and repeated values.
void Eigen(Input& in) {
  float m[6];
  for (float& v : m) v = in.Float();
  EigenSolver solver;
  // Spreads six numbers over nine cells so that the matrix is exactly symmetric: m[1] goes to both
  // (0,1) and (1,0), and m[0], m[3] and m[5] form the diagonal.
  const int map[3][3] = {{0, 1, 2}, {1, 3, 4}, {2, 4, 5}};
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) solver(r, c) = m[map[r][c]];
  // Results are read only after one of the two sorting calls has run on the filled matrix.
  if (in.Byte() & 1) solver.IncreasingSort();
  else solver.DecreasingSort();
  for (int i = 0; i < 3; ++i) {
    Finite(solver.GetEigenvalue(i));
    for (int r = 0; r < 3; ++r) Finite(solver.GetEigenvector(r, i));
  }
}

// Tests of volumes at rest. Where the right answer is not known the result is dropped and the call
// only has to return; elsewhere a rule such as symmetry or self-intersection is checked.
void StaticTests(Input& in) {
  Sphere a, b;
  a.center = in.Vector();
  a.radius = std::fabs(in.Float());
  b.center = in.Vector();
  b.radius = std::fabs(in.Float());
  Check(Sphere::TestIntersection(a, b) == Sphere::TestIntersection(b, a));
  a.Contains(in.Vector(), in.Float());
  OrientedBox box0 = in.Box(), box1 = in.Box();
  box0.Contains(in.Vector(), in.Float());
  OrientedBox::TestIntersection(box0, box1);
  // A box always meets itself, and a box's centre is inside it.
  Check(OrientedBox::TestIntersection(box0, box0));
  // The offset from the centre is exactly zero and the extents are non-negative, so this must hold
  // without any tolerance, even for a box of zero size.
  Check(box0.Contains(box0.center, 0.0f));

  Frustum frustum;
  frustum.origin = in.Vector();
  Matrix3 r = in.Rotation();
  // The three columns of one rotation serve as left, up and direction, so the frustum axes are
  // orthogonal.
  frustum.left = {r(0, 0), r(1, 0), r(2, 0)};
  frustum.up = {r(0, 1), r(1, 1), r(2, 1)};
  frustum.direction = {r(0, 2), r(1, 2), r(2, 2)};
  // The bounds and distances are left unrestricted: they can be negative, zero or in the wrong
  // order.
  frustum.leftBound = in.Float();
  frustum.upBound = in.Float();
  frustum.nearDistance = in.Float();
  frustum.farDistance = in.Float();
  // Runs after the last field is set and before the test that uses the frustum.
  frustum.Update();
  bool meets = Frustum::TestIntersection(frustum, box1);
  // A frustum without a proper depth range must never cull: near 0 with far 10, or near 5 with far
  // 3, has to answer true whatever the box.
  if (!(frustum.nearDistance > 0.0f) || frustum.farDistance < frustum.nearDistance) Check(meets);
}

// Exercises the moving box routines for float and double alike: configurations on an axis, the
// test over time, the contact set and the contact interval update. The axis must be unit length,
// which the caller sees to.
template <class Box, class Vec, class Config, class Real>
void MovingBoxes(Input& in, Box box0, Box box1, Vec axis, Vec velocity0, Vec velocity1, Real tmax) {
  Config c0, c1, f0, f1;
  GetBoxConfiguration(axis, box0, c0);
  GetBoxConfiguration(axis, box1, c1);
  Finite(c0.min);
  Finite(c0.max);
  Check(c0.kind >= 6 && c0.kind <= 8);
  for (int k : c0.index) Check(k >= -1 && k <= 7);
  Real tfirst = 0, tlast = tmax;
  int side = 0;
  // A negative start makes the count check below fail if the contact routine never writes it.
  int count = -1;
  Vec points[8];
  // Only the relative velocity matters for whether the boxes meet, so box0 is treated as standing
  // still. The contact set needs both velocities, as it places points in the world at time tfirst.
  if (TestMovingBoxesOnAxis(axis, box0, box1, velocity1 - velocity0, tmax, tfirst, tlast, side, f0, f1)) {
    Finite(tfirst);
    Check(tfirst <= tlast);
    // The contact set at the first contact (a separating answer may leave tfirst infinite).
    FindBoxContactSet(box0, box1, side, f0, f1, velocity0, velocity1, tfirst, count, points);
    Check(count >= 0 && count <= 8);
    for (int i = 0; i < count; ++i) Finite(points[i]);
  }
  // And of arbitrary configurations.
  Config g0 = in.template Configuration<Config>(), g1 = in.template Configuration<Config>();
  // These configurations do not belong to the boxes, so the points mean nothing, but there must
  // still be no more than 8 and they must be finite.
  FindBoxContactSet(box0, box1, in.Int(0, 1), g0, g1, velocity0, velocity1, static_cast<Real>(in.Float()), count,
                    points);
  Check(count >= 0 && count <= 8);
  for (int i = 0; i < count; ++i) Finite(points[i]);
  // Replaces the interval with two free values, which may be negative or reversed.
  tfirst = static_cast<Real>(in.Float());
  tlast = static_cast<Real>(in.Float());
  // (Boxes at rest relative to each other answer true at once, whatever the interval.)
  bool ordered = tfirst <= tlast;
  if (UpdateFirstContact(axis, velocity1, g0, g1, static_cast<Real>(in.Float()), tfirst, tlast, side, f0, f1)) {
    // A true answer must keep an ordered interval ordered. One that began reversed, such as [2,
    // 1], is not held to that.
    Check(!ordered || tfirst <= tlast);
  }
}

template <class Vec, class Real>
void Clip(Input& in, Vec (*make)(Input&)) {
  // The two ranges are independent, so count can be -1 or exceed capacity. The array has 12 slots,
  // leaving at least two beyond even the largest capacity.
  int capacity = in.Int(0, 10);
  int count = in.Int(-1, 12);
  Vec points[12];
  // Marks the slots that the routine must not touch.
  const Vec guard{7, 7, 7};
  for (Vec& p : points) p = guard;
  for (int i = 0; i < capacity; ++i) points[i] = make(in);
  Vec normal = make(in);
  Real constant = static_cast<Real>(in.Float());
  // count goes in as the number of polygon points and comes back as the number after clipping. The
  // normal is not normalized and may be zero.
  ClipConvexPolygonAgainstPlane(normal, constant, count, points, capacity);
  Check(count >= 0 && count <= capacity);
  // With capacity 3, slots 3 to 11 must still hold the guard; any other value shows a write past
  // the capacity.
  for (int i = capacity; i < 12; ++i) Check(points[i] == guard);
  for (int i = 0; i < count; ++i) Finite(points[i]);
}

void Spheres(Input& in) {
  int count = in.Int(0, 16);
  std::vector<Vector3> points;
  for (int i = 0; i < count; ++i) points.push_back(in.Vector());
  Sphere fitted;
  // The count may be 0, and the sphere must be finite even then.
  SphereFitPoints(points.data(), count, fitted);
  Finite(fitted.center);
  Finite(fitted.radius);
  const Tolerance tol(points);
  for (const Vector3& p : points) Check(fitted.Contains(p, tol.squared));

  Sphere a, b;
  a.center = in.Vector();
  a.radius = std::fabs(in.Float());
  b.center = in.Vector();
  b.radius = std::fabs(in.Float());
  // The merge works in place: the second sphere goes in as b and comes out covering both.
  Sphere merged = b;
  SphereMerge(a, merged);
  Finite(merged.center);
  Finite(merged.radius);
  // The radii are packed into a third vector so that they take part in the scale. Two huge spheres
  // centred near the origin would otherwise get a tolerance far below float rounding.
  const Tolerance mergeTol({a.center, b.center, Vector3(a.radius, b.radius, 0)});
  // A sphere lies inside another when the centre distance plus its radius is at most the outer
  // radius: 3 + 2 fits in a radius of 5.
  for (const Sphere* s : {&a, &b})
    Check((s->center - merged.center).Length() + s->radius <= merged.radius + mergeTol.linear * 10);

  Sphere moved;
  // The scale may be negative, yet the radius must not become so.
  SphereTransform(a, in.Rotation(), in.Vector(), in.Float(), moved);
  Check(moved.radius >= 0.0f);
  Vector3 direction = in.Vector();
  direction.Normalize();
  SphereMeetsRay(a, in.Vector(), direction);
  int side = SphereWhichSide(Plane(in.Vector(), in.Float()), a);
  Check(side >= 0 && side <= 2);
}

// Builds each of the four volume types from a mesh whose triangle list, indices and range may all
// be out of bounds, then transforms, copies and intersects the results.
void Volumes(Input& in) {
  int vertexCount = in.Int(0, 12);
  std::vector<Vector3> vertices;
  for (int i = 0; i < vertexCount; ++i) vertices.push_back(in.Vector());
  int triangleCount = in.Int(0, 6);
  std::vector<int> indices;
  // Valid vertex indices are at most 11 and valid triangles at most 5, so both this range and the
  // one for the list below reach past each end.
  for (int i = 0; i < 3 * triangleCount; ++i) indices.push_back(in.Int(-2, 13));
  int listCount = in.Int(0, 8);
  std::vector<int> list;
  for (int i = 0; i < listCount; ++i) list.push_back(in.Int(-2, 7));
  int first = in.Int(-2, 9), last = in.Int(-2, 9);
  const Tolerance tol(vertices);

  // The vertices the range really uses.
  std::vector<bool> used(vertexCount, false);
  // Works out independently which vertices the factory must cover. The range is clipped to the
  // list: first -2 and last 9 on a list of 4 visit entries 0 to 3.
  for (int k = std::max(first, 0); k <= last && k < listCount; ++k) {
    int t = list[k];
    if (t < 0 || t >= triangleCount) continue;
    bool ok = true;
    // One bad index drops the whole triangle: with 4 vertices, (0, 1, 9) marks neither 0 nor 1.
    for (int c = 0; c < 3; ++c) ok = ok && indices[3 * t + c] >= 0 && indices[3 * t + c] < vertexCount;
    if (!ok) continue;
    for (int c = 0; c < 3; ++c) used[indices[3 * t + c]] = true;
  }

  std::unique_ptr<BoundingVolume> volumes[4];
  for (int type = 0; type < 4; ++type) {
    Vector3 origin, direction;
    volumes[type].reset(BoundingVolume::CreateFromTriangles(type, vertexCount, vertices.data(), triangleCount,
                                                            indices.data(), first, last, listCount, list.data(),
                                                            origin, direction));
    // A volume of the requested type is required even when no triangle is usable.
    Check(volumes[type] != nullptr && volumes[type]->GetVolumeType() == type);
    Finite(origin);
    Finite(direction);
    // The box takes its tolerance as a distance, the other three as a squared distance.
    float eps = type == BoundingVolume::BOX ? tol.linear : tol.squared;
    for (int v = 0; v < vertexCount; ++v)
      if (used[v]) Check(volumes[type]->ContainsPoint(vertices[v], eps));
  }
  Matrix3 rotation = in.Rotation();
  Vector3 translation = in.Vector();
  float scale = in.Float();
  for (int type = 0; type < 4; ++type) {
    // The target type is drawn apart from the source type and may be none of the four, so the
    // calls below must cope with a mismatch, and with null should the factory return it.
    std::unique_ptr<BoundingVolume> other(BoundingVolume::Create(in.Int(-1, 5)));
    volumes[type]->CopyTo(other.get());
    volumes[type]->TransformTo(other.get(), rotation, translation, scale);
    volumes[type]->Intersects(other.get());
    std::unique_ptr<BoundingVolume> copy(BoundingVolume::Create(type));
    volumes[type]->CopyTo(copy.get());
    // A copy occupies the same space as its original, so the two must meet, even when the volume
    // is empty or a single point.
    Check(copy->Intersects(volumes[type].get()));
    volumes[type]->ContainsPoint(in.Vector(), in.Float());
    copy->Invalidate();
    Check(!copy->IsValid());
  }
}

// A spline of 0 ... 6 segments with sorted key times and tension, continuity and bias
// clamped to [-1, 1], evaluated at times from the input.
void Spline(Input& in) {
  int segments = in.Int(-1, 6);
  // A spline of n segments has n + 1 keys. A count of -1 or 0 still leaves one key, so points[0]
  // exists.
  int keys = std::max(segments, 0) + 1;
  // The five arrays are handed to the spline and never deleted here.
  float* times = new float[keys];
  Vector3* points = new Vector3[keys];
  float* tension = new float[keys];
  float* continuity = new float[keys];
  float* bias = new float[keys];
  for (int i = 0; i < keys; ++i) {
    // A byte chooses: a new time, a repeat of the previous one, or a step just after it.
    uint8_t mode = in.Byte();
    times[i] = in.Float();
    if (i > 0 && (mode & 3) == 1) times[i] = times[i - 1];
    // The target 2e6 lies above every key time, so the step always goes upwards. It makes segments
    // one float step long, about 1.2e-7 after time 1, which strains divisions by the duration.
    if (i > 0 && (mode & 3) == 2) times[i] = std::nextafter(times[i - 1], 2e6f);
    points[i] = in.Vector();
    tension[i] = std::clamp(in.Float(), -1.0f, 1.0f);
    continuity[i] = std::clamp(in.Float(), -1.0f, 1.0f);
    bias[i] = std::clamp(in.Float(), -1.0f, 1.0f);
  }
  // Only the times are sorted. The points need not follow them, since any pairing is a valid
  // curve.
  std::sort(times, times + keys);
  // Copied before the arrays pass to the spline; from there on keys and times are read through its
  // getters.
  const Vector3 first = points[0];
  KochanekBartelsSpline spline(segments, times, points, tension, continuity, bias);
  const float* t = spline.GetTimes();
  // Taken from the spline rather than from segments, which can be -1.
  int n = spline.GetSegments();
  Check(spline.GetMinTime() == t[0] && spline.GetMaxTime() == t[n]);

  // Up to its first key time the curve stands exactly at the first key (even where later
  // keys share that time), and it starts every later segment of non-zero duration exactly at
  // the segment's key.
  Check(spline.GetPosition(t[0]) == first);
  // Key times stay near 1e6 at most, where floats are 0.0625 apart, so subtracting 1 really gives
  // an earlier time.
  Check(spline.GetPosition(t[0] - 1.0f) == first);
  for (int i = 1; i < n; ++i)
    if (t[0] < t[i] && t[i] < t[i + 1]) Check(spline.GetPosition(t[i]) == spline.GetPoints()[i]);
  for (int k = 0; k < 4; ++k) {
    float at = in.Float();
    Finite(spline.GetPosition(at));
    Finite(spline.GetFirstDerivative(at));
    Finite(spline.GetSecondDerivative(at));
    Finite(spline.GetThirdDerivative(at));
  }
  float t0 = in.Float(), t1 = in.Float();
  float length = spline.GetLength(t0, t1);
  Finite(length);
  // Swapping the ends must flip the sign exactly, so there is no tolerance.
  Check(length == -spline.GetLength(t1, t0));
  Finite(spline.GetLength(spline.GetMinTime(), spline.GetMaxTime()));
  // The second argument may be zero or negative and the third lies between 0 and 1, so the search
  // must also end when it can hardly iterate or refine.
  float time = spline.GetTime(in.Float(), in.Int(-1, 12), std::fabs(in.Float()) * 1e-6f);
  Finite(time);
  // MAX_REAL is accepted as the answer for no result; anything else must lie within the key times.
  Check(time == Math::MAX_REAL || (time >= spline.GetMinTime() && time <= spline.GetMaxTime()));
  Vector3 p0 = in.Vector(), p1 = in.Vector();
  uint8_t given = in.Byte();
  // Either end point may be left out by passing null, so all four combinations occur.
  Finite(spline.GetVariation(t0, t1, (given & 1) ? &p0 : nullptr, (given & 2) ? &p1 : nullptr));
  Check(spline.GetVariation(t0, t0, &p0, &p1) == 0.0f);

  // The segment routines over offsets within the segment (and a segment index outside).
  int segment = in.Int(-1, 7);
  // The offsets run over the segment's own duration h, in either order. An index outside the
  // spline has no duration, so 1 is used.
  float h = segment >= 0 && segment < n ? t[segment + 1] - t[segment] : 1.0f;
  float s0 = in.Fraction() * h, s1 = in.Fraction() * h;
  float speed = spline.GetSpeed(segment, s0);
  Finite(speed);
  Check(speed >= 0.0f);
  Finite(spline.GetSegmentLength(segment, s0, s1));
  Vector3 A = in.Vector(), B = in.Vector();
  Finite(spline.GetSegmentVariation(segment, s0, s1, A, B));
  // A segment that does not exist has no speed and no length, exactly.
  if (segment < 0 || segment >= n) Check(speed == 0.0f && spline.GetSegmentLength(segment, s0, s1) == 0.0f);

  // Sampling writes exactly `count` points, the first at t0.
  int count = in.Int(-1, 8);
  const Vector3 guard{7, 7, 7};
  Vector3 samples[9];
  for (Vector3& s : samples) s = guard;
  spline.SamplePoints(t0, t1, count, samples);
  for (int i = 0; i < 9; ++i) {
    if (i < count) Finite(samples[i]);
    else Check(samples[i] == guard);
  }
  if (count >= 1) Check(samples[0] == spline.GetPosition(t0));
}

// Polynomials with degrees and coefficients from the input, and Romberg integration of one.
void Polynomials(Input& in) {
  Polynomial p(in.Int(-2, 6)), q(in.Int(-2, 6));
  // The loop bound is the degree the polynomial reports, not the number passed in, which can be
  // negative.
  for (int i = 0; i <= p.GetDegree(); ++i) p[i] = in.Float();
  for (int i = 0; i <= q.GetDegree(); ++i) q[i] = in.Float();
  Polynomial sum = p + q, difference = p - q, product = p * q;
  int larger = std::max(p.GetDegree(), q.GetDegree());
  Check(sum.GetDegree() == larger && difference.GetDegree() == larger);
  Check(product.GetDegree() == p.GetDegree() + q.GetDegree());
  // On [-1, 1] no value leaves the float range (coefficients are at most 1e6).
  float x = std::clamp(in.Float(), -1.0f, 1.0f);
  Finite(p(x));
  // Seven coefficients of at most 1e6 keep each factor within 7e6 here, so the product stays below
  // about 5e13, far inside the float range.
  Finite(product(x));
  Finite(sum(x) - difference(x));

  // Order 5 is exact for degree up to 9: against the antiderivative in double, within
  // float rounding of the coefficients' scale.
  float a = std::clamp(in.Float(), -1.0f, 1.0f), b = std::clamp(in.Float(), -1.0f, 1.0f);
  // The callback has no captures, so the polynomial travels through the void pointer.
  auto evaluate = [](float v, void* data) { return (*static_cast<const Polynomial*>(data))(v); };
  float integral = RombergIntegral(a, b, evaluate, &p);
  Finite(integral);
  double exact = 0.0, scale = 0.0;
  for (int i = 0; i <= p.GetDegree(); ++i) {
    // Each term c x^i integrates to c (b^(i+1) - a^(i+1)) / (i+1): for 3x^2 from 0 to 1 this is 3
    // * 1 / 3 = 1. When a is above b, both results change sign together.
    exact += p[i] * (std::pow(static_cast<double>(b), i + 1) - std::pow(static_cast<double>(a), i + 1)) / (i + 1);
    scale += std::fabs(p[i]);
  }
  // The allowed error grows with the coefficients and the interval: a coefficient sum of 10 over a
  // width of 2 allows 2e-3. The last term keeps the bound above zero when either one vanishes.
  Check(std::fabs(integral - exact) <= 1e-4 * scale * std::fabs(static_cast<double>(b) - a) + 1e-30);
}

float Norm(const AffineQuat& q) { return std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w); }
// The constructor takes w first, while AffineQuat keeps it last.
Matrix3 RotationOf(const AffineQuat& q) { return Quaternion(q.w, q.x, q.y, q.z).ToRotationMatrix(); }
Matrix3 Diagonal(float a, float b, float c) { return {a, 0, 0, 0, b, 0, 0, 0, c}; }

void FiniteParts(const AffineParts& p) {
  for (float v : {p.t.x, p.t.y, p.t.z, p.q.x, p.q.y, p.q.z, p.q.w, p.u.x, p.u.y, p.u.z, p.u.w, p.k.x, p.k.y, p.k.z, p.f})
    Finite(v);
}

// The decomposition of arbitrary matrices (finite parts, unit quaternions) and of well
// conditioned ones R V K V^T (rebuilt within a relative tolerance), the inverse parts, and
// the auxiliary routines on their own.
void Decompose(Input& in) {
  // Bit 0 asks for a well conditioned matrix, bits 1 and 2 choose which factors are equal, bit 3
  // which one k[2] copies, bit 4 mirrors, and bits 5 and 6 make the Snuggle factors equal. Mode 19
  // is conditioned and mirrored with k[1] = k[0].
  uint8_t mode = in.Byte();
  Matrix4 m = Matrix4::Identity();
  bool conditioned = mode & 1;
  if (conditioned) {
    // Stretch factors in [0.1, 10], some equal (every axis adjustment), some mirrored.
    float k[3];
    // Spreads the factors evenly by ratio: fractions 0, 0.5 and 1 give 0.1, 1 and 10.
    for (float& v : k) v = 0.1f * std::pow(100.0f, in.Fraction());
    switch ((mode >> 1) & 3) {
      case 1: k[1] = k[0]; break;
      case 2: k[2] = k[(mode >> 3) & 1]; break;
      case 3: k[1] = k[2] = k[0]; break;
      default: break;
    }
    Matrix3 V = in.Rotation();
    Matrix3 a = in.Rotation() * V * Diagonal(k[0], k[1], k[2]) * V.Transpose();
    // Negating all three axes has determinant -1, which turns the rotation part into a reflection.
    // The decomposition must report this as f = -1.
    if (mode & 16) a = a * Diagonal(-1, -1, -1);
    m = Matrix4::FromMatrix3(a);
  } else {
    // Free entries include singular and all-zero matrices, for which the parts must still be
    // finite and the quaternions unit.
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) m(r, c) = in.Float();
  }
  for (int r = 0; r < 3; ++r) m(r, 3) = in.Float();

  AffineParts parts;
  DecomposeAffine(m, parts);
  FiniteParts(parts);
  Check(parts.f == 1.0f || parts.f == -1.0f);
  Check(parts.t.x == m(0, 3) && parts.t.y == m(1, 3) && parts.t.z == m(2, 3));
  Check(std::fabs(Norm(parts.q) - 1.0f) <= 1e-4f);
  Check(std::fabs(Norm(parts.u) - 1.0f) <= 1e-4f);
  if (conditioned) {
    Matrix3 U = RotationOf(parts.u);
    // The parts mean M = f Q (U K U^T) plus the translation. The factors and U may differ from
    // those used above in order or sign, so the product is compared, not the single parts.
    Matrix3 rebuilt = RotationOf(parts.q) * U * Diagonal(parts.k.x, parts.k.y, parts.k.z) * U.Transpose();
    float largest = 0.0f, error = 0.0f;
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) {
        largest = std::fmax(largest, std::fabs(m(r, c)));
        error = std::fmax(error, std::fabs(parts.f * rebuilt(r, c) - m(r, c)));
      }
    Check(error <= 1e-4f * largest);
    Check(parts.f == ((mode & 16) ? -1.0f : 1.0f));
  }
  AffineParts inverse;
  InvertAffineParts(parts, inverse);
  // A stretch factor below about 1e-38 has no finite reciprocal.
  bool invertible = true;
  // The limit sits well above 1e-38 so that products with the reciprocal stay finite too: 1e30
  // times a translation of 1e6 is 1e36. A zero factor still counts, so its inverse parts must be
  // finite.
  for (float v : {parts.k.x, parts.k.y, parts.k.z}) invertible = invertible && (v == 0.0f || std::fabs(v) >= 1e-30f);
  if (invertible) FiniteParts(inverse);
  if (conditioned) {
    // The inverse parts rebuild the inverse: M (M^-1 x) = x for the three axes and the origin.
    Matrix3 A = RotationOf(parts.q) * RotationOf(parts.u) * Diagonal(parts.k.x, parts.k.y, parts.k.z) *
                RotationOf(parts.u).Transpose() * Diagonal(parts.f, parts.f, parts.f);
    Matrix3 U = RotationOf(inverse.u);
    Matrix3 B = RotationOf(inverse.q) * U * Diagonal(inverse.k.x, inverse.k.y, inverse.k.z) * U.Transpose() *
                Diagonal(inverse.f, inverse.f, inverse.f);
    Matrix3 product = A * B;
    // The inverse sends the origin to a point that the matrix must send back to it. With A = 2I
    // and t = (2, 0, 0), the inverse translation is (-1, 0, 0) and back is -2 + 2 = 0.
    Vector3 t(parts.t.x, parts.t.y, parts.t.z), back = A * Vector3(inverse.t.x, inverse.t.y, inverse.t.z) + t;
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) Check(std::fabs(product(r, c) - (r == c ? 1.0f : 0.0f)) <= 1e-3f);
    Check(back.Length() <= 1e-3f * (1.0f + t.Length()));
  }

  // The factors on their own.
  Matrix4 Q, S, U;
  float det = PolarDecompose(m, Q, S);
  Finite(det);
  for (int i = 0; i < 16; ++i) {
    Finite(Q.m[i]);
    Finite(S.m[i]);
  }
  // The two halves must be bit-for-bit equal in value, not merely close, before S goes to the
  // spectral step.
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) Check(S(r, c) == S(c, r));
  AffineVector k = SpectralDecompose(S, U);
  Finite(k.x);
  Finite(k.y);
  Finite(k.z);
  Check(k.w == 1.0f);
  for (float v : U.m) Finite(v);

  // The orthogonal factor, turned into a rotation as the decomposition does.
  if (Matrix3::Determinant3(Matrix3(Q(0, 0), Q(0, 1), Q(0, 2), Q(1, 0), Q(1, 1), Q(1, 2), Q(2, 0), Q(2, 1), Q(2, 2)).m) < 0.0f)
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) Q(r, c) = -Q(r, c);
  // A quaternion can express a rotation but not a reflection, hence the sign change above:
  // negating all three rows turns determinant -1 into 1.
  AffineQuat q = QuaternionFromMatrix(Q);
  Check(std::fabs(Norm(q) - 1.0f) <= 1e-4f);
  // Any upper 3x3 with m(3,3) = 1 gives a finite quaternion.
  Matrix4 any = m;
  any(3, 3) = 1.0f;
  // Such a matrix need not be a rotation, so the result is not required to have unit length.
  AffineQuat anyQ = QuaternionFromMatrix(any);
  for (float v : {anyQ.x, anyQ.y, anyQ.z, anyQ.w}) Finite(v);

  // Snuggle of a unit quaternion: a unit turn, and the factors only reordered.
  AffineQuat r{in.Float(), in.Float(), in.Float(), in.Float()};
  float rn = Norm(r);
  // A quaternion too short to scale reliably becomes the identity.
  r = rn > 1e-3f && std::isfinite(rn) ? r * (1.0f / rn) : AffineQuat(0, 0, 0, 1);
  AffineVector factors{in.Float(), in.Float(), in.Float(), 1.0f};
  if (mode & 32) factors.y = factors.x;
  // Runs after the line above, so with both bits set all three factors are equal.
  if (mode & 64) factors.z = factors.y;
  // Snuggle reorders its argument in place, so the original is kept for comparison.
  AffineVector reordered = factors;
  AffineQuat p = Snuggle(r, reordered);
  for (float v : {p.x, p.y, p.z, p.w}) Finite(v);
  Check(std::fabs(Norm(p) - 1.0f) <= 1e-4f);
  float before[3] = {factors.x, factors.y, factors.z}, after[3] = {reordered.x, reordered.y, reordered.z};
  std::sort(before, before + 3);
  std::sort(after, after + 3);
  // Sorting both sides compares them without regard to order: (3, 1, 2) may come back as (2, 1,
  // 3), but no value may change, even by rounding.
  Check(std::equal(before, before + 3, after) && reordered.w == factors.w);
}

// Edge and triangle keys, and sets of them driven by a sequence of inserts and removes
// checked against a plain list.
void Connectivity(Input& in) {
  for (int k = 0; k < 4; ++k) {
    int a = in.Int(-3, 12), b = in.Int(-3, 12), c = in.Int(-3, 12);
    VETMesh::Edge e(a, b);
    Check(e.first <= e.second && ((e.first == a && e.second == b) || (e.first == b && e.second == a)));
    Check(e == VETMesh::Edge(b, a));
    VETMesh::Triangle t(a, b, c);
    // A rotation of (a, b, c), the smallest first when the three differ.
    Check((t.first == a && t.second == b && t.third == c) || (t.first == b && t.second == c && t.third == a) ||
          (t.first == c && t.second == a && t.third == b));
    if (a != b && b != c && a != c) {
      Check(t.first < t.second && t.first < t.third);
      // Every rotation gives the same key; the other winding is another triangle.
      VETMesh::Triangle u(b, c, a), w(c, b, a);
      Check(u.first == t.first && u.second == t.second && u.third == t.third);
      Check(u == t && !(w == t));
    }
  }

  // One input drives only one of the sets; the other stays empty and goes through the copy checks
  // that way.
  bool edges = in.Byte() & 1;
  int capacity = in.Int(-1, 4), growth = in.Int(-1, 4);
  SmallSet<VETMesh::Edge> edgeSet(capacity, growth);
  SmallSet<VETMesh::Triangle> triangleSet(capacity, growth);
  std::vector<VETMesh::Edge> edgeList;
  std::vector<VETMesh::Triangle> triangleList;
  // Requests below 1 count as 1, for the initial capacity and for the growth step.
  int expectedCapacity = std::max(capacity, 1), step = std::max(growth, 1);
  int operations = in.Int(0, 40);
  for (int k = 0; k < operations; ++k) {
    bool insert = in.Byte() & 1;
    // Only six values are drawn, so repeated inserts and successful removals are common. Equal
    // corners are allowed as well.
    int a = in.Int(0, 5), b = in.Int(0, 5), c = in.Int(0, 5);
    if (edges) {
      VETMesh::Edge e(a, b);
      auto at = std::find(edgeList.begin(), edgeList.end(), e);
      bool present = at != edgeList.end();
      if (insert) {
        Check(edgeSet.InsertEdge(e) == !present);
        if (!present) edgeList.push_back(e);
      } else {
        Check(edgeSet.RemoveEdge(e) == present);
        // Erasing keeps the order of the remaining items, and the set must do likewise, because
        // the two are compared by index at the end.
        if (present) edgeList.erase(at);
      }
    } else {
      VETMesh::Triangle t(a, b, c);
      auto at = std::find_if(triangleList.begin(), triangleList.end(), [&](const VETMesh::Triangle& x) { return x == t; });
      bool present = at != triangleList.end();
      if (insert) {
        Check(triangleSet.InsertTriangle(t) == !present);
        if (!present) triangleList.push_back(t);
      } else {
        Check(triangleSet.RemoveTriangle(t) == present);
        if (present) triangleList.erase(at);
      }
    }
    int quantity = edges ? static_cast<int>(edgeList.size()) : static_cast<int>(triangleList.size());
    // The set grows by its step exactly when full, and never shrinks.
    if (quantity > expectedCapacity) expectedCapacity += step;
    const int have = edges ? edgeSet.GetCapacity() : triangleSet.GetCapacity();
    Check((edges ? edgeSet.GetQuantity() : triangleSet.GetQuantity()) == quantity && have == expectedCapacity);
  }
  for (size_t i = 0; i < edgeList.size(); ++i) Check(edgeSet[static_cast<int>(i)] == edgeList[i]);
  for (size_t i = 0; i < triangleList.size(); ++i) {
    const VETMesh::Triangle& x = triangleSet[static_cast<int>(i)];
    Check(x.first == triangleList[i].first && x.second == triangleList[i].second && x.third == triangleList[i].third);
  }
  // Copies hold the same items.
  SmallSet<VETMesh::Edge> edgeCopy(edgeSet);
  // Starts with room for one item, so the assignment has to replace the storage when the source
  // holds more.
  SmallSet<VETMesh::Triangle> triangleCopy(1, 1);
  triangleCopy = triangleSet;
  Check(edgeCopy.GetQuantity() == edgeSet.GetQuantity() && triangleCopy.GetQuantity() == triangleSet.GetQuantity());
  for (int i = 0; i < edgeCopy.GetQuantity(); ++i) Check(edgeCopy[i] == edgeSet[i]);
  for (int i = 0; i < triangleCopy.GetQuantity(); ++i) Check(triangleCopy[i] == triangleSet[i]);
}

// Plain functions with the signature that Clip expects, since a pointer to a member function would
// not fit.
Vector3 MakeVector(Input& in) { return in.Vector(); }
Vector3d MakeVectorD(Input& in) { return in.VectorD(); }

}  // namespace

// The entry point that libFuzzer calls for each input. It needs C linkage to be found by name.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  Input in(data, size);
  // Each routine family is one case: a new routine is a new case.
  enum {
    // The distance routines take values 0 to 5, and FITS shares the value 6 as the first one after
    // them. The rest count up from there, so CASES is 18.
    DISTANCES = 6,
    FITS = DISTANCES,
    EIGEN,
    STATIC_TESTS,
    MOVING,
    MOVING_DOUBLE,
    CLIP,
    SPHERES,
    VOLUMES,
    SPLINE,
    POLYNOMIAL,
    DECOMPOSE,
    CONNECTIVITY,
    CASES
  };
  // Byte 200 gives 200 % 18 = 2, the point and rectangle distance. Adding a case changes the
  // modulus, so stored inputs then select other routines.
  int which = in.Byte() % CASES;
  if (which < DISTANCES) {
    Distances(which, in);
    return 0;
  }
  switch (which) {
    case FITS: Fits(in); break;
    case EIGEN: Eigen(in); break;
    case STATIC_TESTS: StaticTests(in); break;
    case MOVING: {
      OrientedBox b0 = in.Box(), b1 = in.Box();
      Vector3 axis = in.Vector();
      // MovingBoxes needs a unit axis, so a zero vector is replaced by a fixed one.
      if (axis.Normalize() == 0.0f) axis = Vector3::UNIT_Z;
      Vector3 v0 = in.Vector(), v1 = in.Vector();
      MovingBoxes<OrientedBox, Vector3, ContactConfiguration, float>(in, b0, b1, axis, v0, v1, std::fabs(in.Float()));
      break;
    }
    case MOVING_DOUBLE: {
      OrientedBoxd b0 = in.BoxD(), b1 = in.BoxD();
      Vector3d axis = in.VectorD();
      double length = axis.Length();
      // Normalized in double, so the axis is unit to double precision even though its components
      // were read as floats.
      axis = length > 0 ? axis / length : Vector3d(0, 0, 1);
      Vector3d v0 = in.VectorD(), v1 = in.VectorD();
      MovingBoxes<OrientedBoxd, Vector3d, ContactConfigurationd, double>(in, b0, b1, axis, v0, v1,
                                                                         std::fabs(in.Float()));
      break;
    }
    case CLIP:
      if (in.Byte() & 1) Clip<Vector3, float>(in, &MakeVector);
      else Clip<Vector3d, double>(in, &MakeVectorD);
      break;
    case SPHERES: Spheres(in); break;
    case VOLUMES: Volumes(in); break;
    case SPLINE: Spline(in); break;
    case POLYNOMIAL: Polynomials(in); break;
    case DECOMPOSE: Decompose(in); break;
    // Takes CONNECTIVITY, and would also take a new enumerator that was given no case of its own.
    default: Connectivity(in); break;
  }
  return 0;
}
