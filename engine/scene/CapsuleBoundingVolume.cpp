/*
 * Implements a bounding volume as a capsule, a segment with a radius, and registers its creators
 * during static initialization. Containment and overlap compare squared distances with squared
 * radii, so no square root is taken here. Copying, transforming and intersecting work between
 * capsules; given a null or different volume they do nothing or report no overlap.
 */
#include "engine/scene/CapsuleBoundingVolume.hpp"

#include <cmath>

namespace {
[[maybe_unused]] const bool g_installed = CapsuleBoundingVolume::InstallCreators();
}

bool CapsuleBoundingVolume::InstallCreators() { return BoundingVolume::InstallCreators(CAPSULE, &Create, &CreateFromTriangles); }

BoundingVolume* CapsuleBoundingVolume::Create() { return new CapsuleBoundingVolume; }

void CapsuleBoundingVolume::CopyTo(BoundingVolume* out) const {
  if (out && out->GetVolumeType() == CAPSULE) static_cast<CapsuleBoundingVolume*>(out)->capsule = capsule;
}

void CapsuleBoundingVolume::TransformTo(BoundingVolume* out, const Matrix3& rotation, const Vector3& translation,
                                        float scale) const {
  if (!out || out->GetVolumeType() != CAPSULE) return;
  Capsule& c = static_cast<CapsuleBoundingVolume*>(out)->capsule;
  // Each result field is computed from its own counterpart, so out may be this same volume. The
  // radius uses the absolute scale: a scale of -2 turns a radius of 3 into 6.
  c.origin = scale * (rotation * capsule.origin) + translation;
  c.direction = scale * (rotation * capsule.direction);
  c.radius = std::fabs(scale) * capsule.radius;
}

bool CapsuleBoundingVolume::ContainsPoint(const Vector3& point, float epsilon) const {
  // Epsilon widens the squared radius, not the radius: with radius 2 and epsilon 0.5, squared
  // distances up to 4.5 pass.
  return SqrDistancePointSegment(point, nullptr, capsule) <= capsule.radius * capsule.radius + epsilon;
}

bool CapsuleBoundingVolume::Intersects(const BoundingVolume* other) const {
  if (!other || other->GetVolumeType() != CAPSULE) return false;
  const Capsule& c = static_cast<const CapsuleBoundingVolume*>(other)->capsule;
  float sum = capsule.radius + c.radius;
  return SqrDistanceSegmentSegment(capsule, c, nullptr, nullptr) <= sum * sum;
}

BoundingVolume* CapsuleBoundingVolume::CreateFromTriangles(int vertexCount, const Vector3* vertices,
                                                           int triangleCount, const int* indices, int first,
                                                           int last, int listCount, const int* triangleList,
                                                           Vector3& lineOrigin, Vector3& lineDirection) {
  auto* volume = new CapsuleBoundingVolume;
  std::vector<uint8_t> flags;
  // If flagging fails, the capsule keeps its default values, and the line returned below comes
  // from those.
  if (FlagTriangleVertices(vertexCount, vertices, triangleCount, indices, first, last, listCount, triangleList,
                           flags))
    ContCapsule(vertexCount, vertices, flags.data(), volume->capsule);
  lineOrigin = volume->capsule.origin;
  lineDirection = volume->capsule.direction;
  return volume;
}
