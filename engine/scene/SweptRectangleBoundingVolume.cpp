/*
 * Implements the bounding volume whose shape is a rectangle thickened by a radius. Static
 * initialisation registers its factories under SWEPT_RECTANGLE; afterwards volumes are built from
 * triangles, carried to another space by TransformTo, and compared there. Both tests reduce to a
 * squared distance between rectangles or points, checked against the radii, so no square root is
 * taken.
 */
#include "engine/scene/SweptRectangleBoundingVolume.hpp"

#include <cmath>

namespace {
[[maybe_unused]] const bool g_installed = SweptRectangleBoundingVolume::InstallCreators();
}

bool SweptRectangleBoundingVolume::InstallCreators() {
  return BoundingVolume::InstallCreators(SWEPT_RECTANGLE, &Create, &CreateFromTriangles);
}

BoundingVolume* SweptRectangleBoundingVolume::Create() { return new SweptRectangleBoundingVolume; }

void SweptRectangleBoundingVolume::CopyTo(BoundingVolume* out) const {
  if (out && out->GetVolumeType() == SWEPT_RECTANGLE)
    static_cast<SweptRectangleBoundingVolume*>(out)->rectangle = rectangle;
}

void SweptRectangleBoundingVolume::TransformTo(BoundingVolume* out, const Matrix3& rotation,
                                               const Vector3& translation, float scale) const {
  if (!out || out->GetVolumeType() != SWEPT_RECTANGLE) return;
  SweptRectangle& r = static_cast<SweptRectangleBoundingVolume*>(out)->rectangle;
  r.origin = scale * (rotation * rectangle.origin) + translation;
  // The edges are differences between points, so they are rotated and scaled but not translated;
  // adding the translation would change the rectangle's shape.
  r.edge0 = scale * (rotation * rectangle.edge0);
  r.edge1 = scale * (rotation * rectangle.edge1);
  // The absolute value keeps the radius from turning negative under a mirroring scale: scale -2
  // and radius 3 give 6.
  r.radius = std::fabs(scale) * rectangle.radius;
}

bool SweptRectangleBoundingVolume::ContainsPoint(const Vector3& point, float epsilon) const {
  // The epsilon is added to the squared radius, so it is in squared units: radius 2 with epsilon
  // 0.5 accepts squared distances up to 4.5, a distance of about 2.12.
  return SqrDistancePointRectangle(rectangle, point, nullptr, nullptr) <= rectangle.radius * rectangle.radius + epsilon;
}

bool SweptRectangleBoundingVolume::Intersects(const BoundingVolume* other) const {
  if (!other || other->GetVolumeType() != SWEPT_RECTANGLE) return false;
  const SweptRectangle& r = static_cast<const SweptRectangleBoundingVolume*>(other)->rectangle;
  float sum = rectangle.radius + r.radius;
  // Two swept shapes meet when their rectangles are no further apart than the sum of the radii;
  // touching counts as meeting.
  return SqrDistanceRectangleRectangle(rectangle, r, nullptr, nullptr, nullptr, nullptr) <= sum * sum;
}

BoundingVolume* SweptRectangleBoundingVolume::CreateFromTriangles(int vertexCount, const Vector3* vertices,
                                                                  int triangleCount, const int* indices, int first,
                                                                  int last, int listCount, const int* triangleList,
                                                                  Vector3& lineOrigin, Vector3& lineDirection) {
  auto* volume = new SweptRectangleBoundingVolume;
  std::vector<uint8_t> flags;
  if (FlagTriangleVertices(vertexCount, vertices, triangleCount, indices, first, last, listCount, triangleList,
                           flags))
    ContSweptRectangle(vertexCount, vertices, flags.data(), volume->rectangle);
  // These are set even when no vertices were flagged, in which case they come from the default
  // rectangle. The direction is edge0 as it stands, not normalised here.
  lineOrigin = volume->rectangle.origin;
  lineDirection = volume->rectangle.edge0;
  return volume;
}
