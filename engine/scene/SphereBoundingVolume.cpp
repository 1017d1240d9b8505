/*
 * Wraps one sphere as an interchangeable bounding volume. The static initialiser registers both
 * factories with BoundingVolume under SPHERE, and the methods then copy, transform and test
 * through the base interface. Operations that take a second volume check its kind before the
 * downcast and do nothing, or return false, on null or a mismatch.
 */
#include "engine/scene/SphereBoundingVolume.hpp"

#include <cmath>

#include "engine/scene/SphereOps.hpp"

namespace {
// Nothing here reads this flag; it exists so that its initialiser runs the registration during
// static initialisation.
[[maybe_unused]] const bool g_installed = SphereBoundingVolume::InstallCreators();
}

bool SphereBoundingVolume::InstallCreators() { return BoundingVolume::InstallCreators(SPHERE, &Create, &CreateFromTriangles); }

BoundingVolume* SphereBoundingVolume::Create() { return new SphereBoundingVolume; }

void SphereBoundingVolume::CopyTo(BoundingVolume* out) const {
  if (out && out->GetVolumeType() == SPHERE) static_cast<SphereBoundingVolume*>(out)->sphere = sphere;
}

void SphereBoundingVolume::TransformTo(BoundingVolume* out, const Matrix3& rotation, const Vector3& translation,
                                       float scale) const {
  if (out && out->GetVolumeType() == SPHERE)
    SphereTransform(sphere, rotation, translation, scale, static_cast<SphereBoundingVolume*>(out)->sphere);
}

bool SphereBoundingVolume::ContainsPoint(const Vector3& point, float epsilon) const {
  return sphere.Contains(point, epsilon);
}

bool SphereBoundingVolume::Intersects(const BoundingVolume* other) const {
  if (!other || other->GetVolumeType() != SPHERE) return false;
  return Sphere::TestIntersection(sphere, static_cast<const SphereBoundingVolume*>(other)->sphere);
}

BoundingVolume* SphereBoundingVolume::CreateFromTriangles(int vertexCount, const Vector3* vertices,
                                                          int triangleCount, const int* indices, int first,
                                                          int last, int listCount, const int* triangleList,
                                                          Vector3& lineOrigin, Vector3& lineDirection) {
  auto* volume = new SphereBoundingVolume;
  std::vector<uint8_t> flags;
  // When this returns false, the volume keeps its default sphere and lineOrigin and lineDirection
  // are not written, so the caller's earlier values remain. Ownership of the new volume passes to
  // the caller either way.
  if (FlagTriangleVertices(vertexCount, vertices, triangleCount, indices, first, last, listCount, triangleList,
                           flags)) {
    ContSphereAverage(vertexCount, vertices, flags.data(), volume->sphere);
    OrthogonalLineFit(vertexCount, vertices, flags.data(), lineOrigin, lineDirection);
  }
  return volume;
}
