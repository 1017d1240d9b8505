/*
 * Checks the sphere helper functions and then the four bounding volume types: transforming,
 * copying, invalidating, containment, overlap and fitting to triangles. The volume tests mostly go
 * through the common BoundingVolume interface and cast to a concrete type to set or read fields.
 * SampleVolumes supplies one filled volume of each type for the transform and copy tests, while
 * MakeMesh supplies a strip with one distant triangle for the fitting tests. Random inputs come
 * from fixed seeds, so a failure repeats.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "engine/scene/BoxBoundingVolume.hpp"
#include "engine/scene/CapsuleBoundingVolume.hpp"
#include "engine/scene/SphereBoundingVolume.hpp"
#include "engine/scene/SphereOps.hpp"
#include "engine/scene/SweptRectangleBoundingVolume.hpp"

namespace {

using VolumePtr = std::unique_ptr<BoundingVolume>;

Sphere MakeSphere(Vector3 c, float r) {
  Sphere s;
  s.center = c;
  s.radius = r;
  return s;
}

}  // namespace

TEST(SphereOps, MergeCases) {
  struct Case {
    const char* name;
    Sphere a, b;
    Vector3 center;
    float radius;
  } cases[] = {
      {"apart", MakeSphere({0, 0, 0}, 1), MakeSphere({4, 0, 0}, 1), {2, 0, 0}, 3},
      {"b inside a", MakeSphere({0, 0, 0}, 5), MakeSphere({1, 0, 0}, 1), {0, 0, 0}, 5},
      {"a inside b", MakeSphere({1, 0, 0}, 1), MakeSphere({0, 0, 0}, 5), {0, 0, 0}, 5},
      {"equal", MakeSphere({1, 2, 3}, 2), MakeSphere({1, 2, 3}, 2), {1, 2, 3}, 2},
      {"unequal, overlapping", MakeSphere({0, 0, 0}, 2), MakeSphere({3, 0, 0}, 1), {1, 0, 0}, 3},
  };
  for (const Case& c : cases) {
    Sphere b = c.b;
    // SphereMerge writes its result over the second argument, hence the copy. In the last row the
    // spheres reach from x = -2 to 2 and from 2 to 4, so the merged one runs from -2 to 4: centre
    // 1, radius 3.
    SphereMerge(c.a, b);
    EXPECT_NEAR(b.center.x, c.center.x, 1e-6f) << c.name;
    EXPECT_NEAR(b.center.y, c.center.y, 1e-6f) << c.name;
    EXPECT_NEAR(b.center.z, c.center.z, 1e-6f) << c.name;
    EXPECT_NEAR(b.radius, c.radius, 1e-6f) << c.name;
  }
}

// One sphere holds another when the distance between the centres plus the inner radius is no more
// than the outer radius. Both inputs are tested that way against the merged result.
TEST(SphereOps, MergeHoldsBothSpheres) {
  std::mt19937 engine(7);
  std::uniform_real_distribution<float> u(-10, 10), r(0, 5);
  for (int i = 0; i < 200; ++i) {
    Sphere a = MakeSphere({u(engine), u(engine), u(engine)}, r(engine));
    Sphere b = MakeSphere({u(engine), u(engine), u(engine)}, r(engine));
    Sphere merged = b;
    SphereMerge(a, merged);
    // The allowance grows with the merged radius, as float rounding does.
    float slack = 1e-4f * (1 + merged.radius);
    EXPECT_LE((a.center - merged.center).Length() + a.radius, merged.radius + slack) << i;
    EXPECT_LE((b.center - merged.center).Length() + b.radius, merged.radius + slack) << i;
  }
}

TEST(SphereOps, RayFitAndSide) {
  // With radius 1, the ray at height y = 1 just touches and counts as a hit, while the one at 1.01
  // passes by.
  Sphere unit = MakeSphere({0, 0, 0}, 1);
  struct Ray {
    Vector3 origin, direction;
    bool meets;
  } rays[] = {
      {{0.5f, 0, 0}, {1, 0, 0}, true},   // inside, whatever the direction
      {{0.5f, 0, 0}, {-1, 0, 0}, true},  //
      {{1, 0, 0}, {1, 0, 0}, true},      // on the surface
      {{3, 0, 0}, {1, 0, 0}, false},     // outside, pointing away
      {{3, 0, 0}, {-1, 0, 0}, true},     // outside, toward
      {{3, 1, 0}, {-1, 0, 0}, true},     // grazing
      {{3, 1.01f, 0}, {-1, 0, 0}, false},
  };
  for (const Ray& ray : rays)
    EXPECT_EQ(SphereMeetsRay(unit, ray.origin, ray.direction), ray.meets)
        << ray.origin.x << "," << ray.origin.y << " dir " << ray.direction.x;

  // Starts with nines in each field, so a field the fit leaves unwritten would show.
  Sphere fitted = MakeSphere({9, 9, 9}, 9);
  Vector3 one{1, 2, 3};
  SphereFitPoints(&one, 1, fitted);
  EXPECT_EQ(fitted.center, one);
  EXPECT_EQ(fitted.radius, 0.0f);
  // With a count of 0 the point is not used, and the result is a zero sphere at the origin, not
  // the previous fit.
  SphereFitPoints(&one, 0, fitted);
  EXPECT_EQ(fitted.center, Vector3::ZERO);
  EXPECT_EQ(fitted.radius, 0.0f);
  // The middle of the box, not the mean: the lone far point pulls the mean away.
  const Vector3 points[] = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {4, 0, 0}};
  // The points span x from 0 to 4, so the centre is 2 and the radius 2. The mean would have been
  // 1.
  SphereFitPoints(points, 4, fitted);
  EXPECT_EQ(fitted.center, Vector3(2, 0, 0));
  EXPECT_EQ(fitted.radius, 2.0f);

  // The signed distance to this plane is z - 1. The first sphere lies at -2 with radius 2 and
  // gives side 2, the second at +2 gives side 1, and the third at 0.5 is cut by the plane and
  // gives 0. Touching therefore counts as being wholly on one side.
  Plane plane({0, 0, 1}, 1);
  EXPECT_EQ(SphereWhichSide(plane, MakeSphere({0, 0, -1}, 2)), 2);  // touching from below
  EXPECT_EQ(SphereWhichSide(plane, MakeSphere({0, 0, 3}, 2)), 1);
  EXPECT_EQ(SphereWhichSide(plane, MakeSphere({0, 0, 1.5f}, 2)), 0);
}

TEST(SphereOps, MirroringScaleKeepsRadiusPositive) {
  Sphere out;
  // The centre becomes -3 x (1, 0, 0) + (0, 1, 0) = (-3, 1, 0), while the radius takes the size of
  // the scale without its sign: 3 x 2 = 6.
  SphereTransform(MakeSphere({1, 0, 0}, 2), Matrix3::Identity(), {0, 1, 0}, -3.0f, out);
  EXPECT_EQ(out.center, Vector3(-3, 1, 0));
  EXPECT_EQ(out.radius, 6.0f);
}

namespace {

// One volume of each type with non-trivial fields.
std::vector<VolumePtr> SampleVolumes() {
  // The vector owns the volumes. The order matters: the transform test takes the entry at index 3
  // to be the box.
  std::vector<VolumePtr> v;
  auto* sphere = new SphereBoundingVolume;
  sphere->sphere = MakeSphere({1, 2, 3}, 1.5f);
  v.emplace_back(sphere);
  auto* capsule = new CapsuleBoundingVolume;
  capsule->capsule.origin = {0, 1, 0};
  capsule->capsule.direction = {3, 0, 1};
  capsule->capsule.radius = 0.5f;
  v.emplace_back(capsule);
  auto* rect = new SweptRectangleBoundingVolume;
  rect->rectangle.origin = {-1, 0, 2};
  rect->rectangle.edge0 = {2, 0, 0};
  rect->rectangle.edge1 = {0, 0, 1};
  rect->rectangle.radius = 0.25f;
  v.emplace_back(rect);
  auto* box = new BoxBoundingVolume;
  box->box.center = {2, 0, -1};
  Matrix3 turn;
  // The cross product supplies a unit rotation axis. Turning the three unit vectors by one
  // rotation keeps the box axes at unit length and at right angles.
  turn.FromAxisAngle(Vector3(1, 1, 0).UnitCross(Vector3(0, 0, 1)), 0.7f);
  for (int i = 0; i < 3; ++i) box->box.axis[i] = turn * (i == 0 ? Vector3::UNIT_X : i == 1 ? Vector3::UNIT_Y : Vector3::UNIT_Z);
  box->box.extent[0] = 1;
  box->box.extent[1] = 0.5f;
  box->box.extent[2] = 2;
  v.emplace_back(box);
  return v;
}

// Gives a point that lies within the volume: the centre for a sphere or box, the origin for a
// capsule or swept rectangle. The type number decides the cast, and whatever is not one of the
// first three is read as a box.
Vector3 Anchor(const BoundingVolume& volume) {
  switch (volume.GetVolumeType()) {
    case BoundingVolume::SPHERE: return static_cast<const SphereBoundingVolume&>(volume).sphere.center;
    case BoundingVolume::CAPSULE: return static_cast<const CapsuleBoundingVolume&>(volume).capsule.origin;
    case BoundingVolume::SWEPT_RECTANGLE:
      return static_cast<const SweptRectangleBoundingVolume&>(volume).rectangle.origin;
    default: return static_cast<const BoxBoundingVolume&>(volume).box.center;
  }
}

}  // namespace

// Carries random points along with each volume and expects the moved volume to give the same
// inside or outside answer as the original. The scales cover growing, shrinking and mirroring.
TEST(BoundingVolume, TransformToCarriesSampledPoints) {
  std::mt19937 engine(11);
  std::uniform_real_distribution<float> u(-5, 5);
  Matrix3 rotation;
  rotation.FromAxisAngle(Vector3(1, 2, 3).UnitCross(Vector3(-2, 0, 1)), 1.1f);
  const Vector3 translation{3, -2, 1};
  for (float scale : {2.0f, 0.5f, -1.5f}) {
    for (VolumePtr& volume : SampleVolumes()) {
      // The target has to be of the same type as the source, so it is created from the source's
      // own type number.
      VolumePtr moved(BoundingVolume::Create(volume->GetVolumeType()));
      volume->TransformTo(moved.get(), rotation, translation, scale);
      int inside = 0;
      // Half of the points near the volume's first vector (a point on each shape).
      for (int i = 0; i < 4000; ++i) {
        Vector3 p{u(engine), u(engine), u(engine)};
        // Odd-numbered points fall within 1.5 of the anchor on each axis. Purely random points in
        // a cube of side 10 would seldom hit the smaller shapes.
        if (i % 2) p = Anchor(*volume) + 0.3f * p;
        // This is the order TransformTo has to match: rotate, then scale, then translate.
        Vector3 q = scale * (rotation * p) + translation;
        // Compare only points clearly inside or outside, away from the surface.
        float s2 = scale * scale;
        // A point whose answer changes when the margin goes from 0 to 0.05 sits just outside the
        // surface, where rounding could decide the result, so it is passed over.
        bool in = volume->ContainsPoint(p, 0.0f);
        bool inMargin = volume->ContainsPoint(p, 0.05f);
        if (in != inMargin) continue;
        // Inside points get a small tolerance that grows with the square of the scale, 0.004 at
        // scale 2, since they may lie right at the surface. Outside points get none, as the margin
        // test already keeps them away.
        EXPECT_EQ(moved->ContainsPoint(q, in ? 1e-3f * s2 : 0.0f), in)
            << "type " << volume->GetVolumeType() << " scale " << scale << " point " << i;
        inside += in;
      }
      // Makes sure that inside points were really compared; otherwise the loop could pass on
      // outside points alone.
      EXPECT_GT(inside, 5) << "type " << volume->GetVolumeType();
    }
  }
  // Releasing the box takes it out of the temporary vector, which would otherwise delete it at the
  // end of this statement. The next line gives it a new owner.
  auto* box = static_cast<BoxBoundingVolume*>(SampleVolumes()[3].release());
  VolumePtr owner(box);
  BoxBoundingVolume doubled;
  box->TransformTo(&doubled, Matrix3::Identity(), Vector3::ZERO, 2.0f);
  for (int i = 0; i < 3; ++i) {
    // The scale goes into the extents and the axes stay at unit length; scaling both would apply
    // the factor twice.
    EXPECT_FLOAT_EQ(doubled.box.extent[i], 2 * box->box.extent[i]);
    EXPECT_NEAR(doubled.box.axis[i].Length(), 1.0f, 1e-6f);
  }
}

TEST(BoundingVolume, CopyValidityAndDispatch) {
  for (VolumePtr& volume : SampleVolumes()) {
    int type = volume->GetVolumeType();
    VolumePtr copy(BoundingVolume::Create(type));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetVolumeType(), type);
    volume->CopyTo(copy.get());
    // The copy coincides with its source, so the two must overlap.
    EXPECT_TRUE(copy->Intersects(volume.get())) << type;
    EXPECT_TRUE(copy->IsValid());
    copy->Invalidate();
    EXPECT_FALSE(copy->IsValid());
    // Another type is left alone and never intersects.
    VolumePtr other(BoundingVolume::Create((type + 1) % 4));
    // Copying into a volume of another type changes nothing there, so the target keeps its valid
    // default fields.
    volume->CopyTo(other.get());
    EXPECT_TRUE(other->IsValid());
    EXPECT_FALSE(volume->Intersects(other.get()));
    EXPECT_FALSE(volume->Intersects(nullptr));
  }
  // The invalid marker is the x of the first vector.
  SphereBoundingVolume sphere;
  // Only x takes the marker; y still holds its default of zero.
  sphere.Invalidate();
  EXPECT_EQ(sphere.sphere.center.x, FLT_MAX);
  EXPECT_EQ(sphere.sphere.center.y, 0.0f);

  Vector3 o, d;
  // Valid types run from 0 to 3, so 4 is the first number past the end. Both factory functions
  // answer an unknown type with null, here even with null arrays and zero counts.
  for (int type : {4, 5, -1, 1000}) {
    EXPECT_EQ(BoundingVolume::Create(type), nullptr) << type;
    EXPECT_EQ(BoundingVolume::CreateFromTriangles(type, 0, nullptr, 0, nullptr, 0, 0, 0, nullptr, o, d), nullptr);
  }
  // A fresh box has zero extents around the origin, which makes it a single point, but its axes
  // are already set to the unit vectors.
  VolumePtr box(BoundingVolume::Create(BoundingVolume::BOX));
  auto& fields = static_cast<BoxBoundingVolume*>(box.get())->box;
  EXPECT_EQ(fields.center, Vector3::ZERO);
  EXPECT_EQ(fields.axis[2], Vector3::UNIT_Z);
  EXPECT_EQ(fields.extent[1], 0.0f);
}

TEST(BoundingVolume, ContainmentAndOverlapEdges) {
  CapsuleBoundingVolume capsule;
  capsule.capsule.origin = {0, 0, 0};
  capsule.capsule.direction = {4, 0, 0};
  capsule.capsule.radius = 1;
  EXPECT_TRUE(capsule.ContainsPoint({2, 1, 0}, 0.0f));  // exactly at the radius
  EXPECT_FALSE(capsule.ContainsPoint({2, 1.001f, 0}, 0.0f));
  // The segment ends at x = 4 and the radius adds 1, so x = 5 is the last point held along the
  // axis.
  EXPECT_TRUE(capsule.ContainsPoint({5, 0, 0}, 0.0f));  // the end cap

  // A swept rectangle with a zero edge (a fitted set of collinear points) still contains.
  SweptRectangleBoundingVolume flat;
  flat.rectangle.origin = {0, 0, 0};
  flat.rectangle.edge0 = {2, 0, 0};
  flat.rectangle.edge1 = Vector3::ZERO;
  flat.rectangle.radius = 0.5f;
  // With one edge zero, the shape is a segment from x = 0 to 2 with a radius of 0.5 around it. The
  // first point lies at that distance, the second 0.1 beyond it.
  EXPECT_TRUE(flat.ContainsPoint({1, 0.5f, 0}, 1e-6f));
  EXPECT_FALSE(flat.ContainsPoint({1, 0.6f, 0}, 0.0f));

  CapsuleBoundingVolume near;
  near.capsule.origin = {0, 3, 0};
  near.capsule.direction = {4, 0, 0};
  near.capsule.radius = 1;
  // The two segments run parallel at a distance of 3, more than the radii's sum of 1 + 1.
  EXPECT_FALSE(capsule.Intersects(&near));
  near.capsule.radius = 2;
  EXPECT_TRUE(capsule.Intersects(&near));  // 3 = 1 + 2: touching

  BoxBoundingVolume box0, box1;
  for (BoxBoundingVolume* b : {&box0, &box1})
    for (float& e : b->box.extent) e = 1;
  // Both boxes reach 1 from their centres, so at distance 2 they share a face, which counts as
  // overlap. At 2.001 a gap opens.
  box1.box.center = {2, 0, 0};
  EXPECT_TRUE(box0.Intersects(&box1));
  EXPECT_TRUE(box0.ContainsPoint({1, 1, 1}, 0.0f));
  box1.box.center = {2.001f, 0, 0};
  EXPECT_FALSE(box0.Intersects(&box1));
}

namespace {

// `indices` holds three vertex numbers per triangle. `list` holds triangle numbers, and the range
// passed to CreateFromTriangles selects positions in that list, not triangles directly.
struct Mesh {
  std::vector<Vector3> vertices;
  std::vector<int> indices;
  std::vector<int> list;
};

// A bent strip of triangles with a far-away part that the range leaves out.
Mesh MakeMesh() {
  Mesh m;
  for (int i = 0; i < 10; ++i) {
    float x = static_cast<float>(i);
    m.vertices.push_back({x, std::sin(x) * 2, 0.3f * x});
    m.vertices.push_back({x, std::sin(x) * 2 + 1, 0.3f * x + 0.5f});
  }
  for (int i = 0; i < 9; ++i) {
    // Each step of the strip owns two vertices, so a is the lower vertex of column i and a + 2
    // that of the next. For i = 1 the triangles are (2, 3, 4) and (3, 5, 4), numbered 2 and 3.
    int a = 2 * i;
    m.indices.insert(m.indices.end(), {a, a + 1, a + 2, a + 1, a + 3, a + 2});
  }
  m.vertices.push_back({1000, 1000, 1000});  // used only by the last triangle
  // The strip has 20 vertices and 18 triangles, so the far vertex is number 20 and its triangle
  // number 18. That triangle also uses vertices 0 and 1, so including it would stretch a volume
  // from the strip to the far point.
  int far = static_cast<int>(m.vertices.size()) - 1;
  m.indices.insert(m.indices.end(), {far, 0, 1});
  int triangles = static_cast<int>(m.indices.size()) / 3;
  for (int t = triangles - 1; t >= 0; --t) m.list.push_back(t);  // the far one first
  return m;
}

}  // namespace

TEST(BoundingVolume, CreateFromTrianglesHoldsTheRange) {
  Mesh m = MakeMesh();
  const int vertexCount = static_cast<int>(m.vertices.size());
  const int triangleCount = static_cast<int>(m.indices.size()) / 3;
  const int listCount = static_cast<int>(m.list.size());
  for (int type = 0; type < 4; ++type) {
    // Sevens in the output vectors would give away a type that reports no line of its own.
    Vector3 origin{7, 7, 7}, direction{7, 7, 7};
    // list[1 .. listCount - 1]: everything but the far triangle.
    VolumePtr volume(BoundingVolume::CreateFromTriangles(type, vertexCount, m.vertices.data(), triangleCount,
                                                         m.indices.data(), 1, listCount - 1, listCount,
                                                         m.list.data(), origin, direction));
    ASSERT_NE(volume, nullptr);
    EXPECT_EQ(volume->GetVolumeType(), type);
    // Each strip vertex has to be held, while the last vertex, the far one, must stay outside. A
    // fit over the whole vertex array instead of the selected triangles would fail the second
    // check.
    for (int v = 0; v < vertexCount - 1; ++v)
      EXPECT_TRUE(volume->ContainsPoint(m.vertices[v], 1e-3f)) << "type " << type << " vertex " << v;
    EXPECT_FALSE(volume->ContainsPoint(m.vertices.back(), 1e-3f)) << type;
    // The reported line runs along the strip (x): the direction is mostly x.
    EXPECT_GT(std::fabs(direction.x), 0.5f * direction.Length()) << type;
    // The reported line comes from the fitted shape: a capsule's segment, a swept rectangle's
    // origin and first edge, or a box's centre and third axis. A sphere has no direction among its
    // fields, so only unit length is asked of it.
    switch (type) {
      case BoundingVolume::CAPSULE: {
        auto& c = static_cast<CapsuleBoundingVolume*>(volume.get())->capsule;
        EXPECT_EQ(origin, c.origin);
        EXPECT_EQ(direction, c.direction);
        break;
      }
      case BoundingVolume::SWEPT_RECTANGLE: {
        auto& r = static_cast<SweptRectangleBoundingVolume*>(volume.get())->rectangle;
        EXPECT_EQ(origin, r.origin);
        EXPECT_EQ(direction, r.edge0);
        break;
      }
      case BoundingVolume::BOX: {
        auto& b = static_cast<BoxBoundingVolume*>(volume.get())->box;
        EXPECT_EQ(origin, b.center);
        EXPECT_EQ(direction, b.axis[2]);
        break;
      }
      default:
        EXPECT_NEAR(direction.Length(), 1.0f, 1e-5f);
    }
  }
}

TEST(BoundingVolume, CreateFromTrianglesSkipsBadInput) {
  Mesh m = MakeMesh();
  const int vertexCount = static_cast<int>(m.vertices.size());
  const int triangleCount = static_cast<int>(m.indices.size()) / 3;
  // A list with entries outside the triangles, and a triangle with a vertex index outside.
  std::vector<int> list = {-1, 2, triangleCount, 1 << 30, 0};
  // Of the five list entries, -1, 19 and 1 << 30 name no triangle, and 0 names the one broken
  // below, which leaves triangle 2. Three times 1 << 30 does not fit an int, so an entry has to be
  // checked before it is turned into an index position.
  std::vector<int> indices = m.indices;
  indices[0] = vertexCount + 5;  // triangle 0 is now out of range
  for (int type = 0; type < 4; ++type) {
    Vector3 origin, direction;
    // The range from -3 to 100 reaches past both ends of the list and has to be cut to its five
    // entries.
    VolumePtr volume(BoundingVolume::CreateFromTriangles(type, vertexCount, m.vertices.data(), triangleCount,
                                                         indices.data(), -3, 100, static_cast<int>(list.size()),
                                                         list.data(), origin, direction));
    ASSERT_NE(volume, nullptr);
    // Only triangle 2 (vertices 2, 3, 4) took part.
    for (int v : {2, 3, 4}) EXPECT_TRUE(volume->ContainsPoint(m.vertices[v], 1e-3f)) << type << " " << v;
    // Vertex 12 belongs to the strip at x = 6, well away from triangle 2 at x = 1 to 2, so holding
    // it would mean that other triangles took part.
    EXPECT_FALSE(volume->ContainsPoint(m.vertices[12], 1e-3f)) << type;

    // Empty ranges keep the default fields.
    VolumePtr empty(BoundingVolume::CreateFromTriangles(type, vertexCount, m.vertices.data(), triangleCount,
                                                        m.indices.data(), 3, 2, static_cast<int>(m.list.size()),
                                                        m.list.data(), origin, direction));
    VolumePtr defaults(BoundingVolume::Create(type));
    // A range whose first position, 3, lies after its last, 2, selects nothing. The volume is then
    // the default single point, which holds the origin and not a point half a unit away.
    EXPECT_TRUE(empty->ContainsPoint(Vector3::ZERO, 0.0f)) << type;
    EXPECT_FALSE(empty->ContainsPoint({0.5f, 0, 0}, 0.0f)) << type;
    VolumePtr none(BoundingVolume::CreateFromTriangles(type, 0, nullptr, 0, nullptr, 0, 5, 0, nullptr, origin,
                                                       direction));
    // With no vertices, triangles or list, the call still returns a volume; null is kept for
    // unknown types.
    ASSERT_NE(none, nullptr);
  }
}
