/*
 * Implements the oriented box shape on top of OrientedBox and registers its creators with the
 * BoundingVolume factory during static initialisation. Operations that take another volume check
 * its type number before the downcast. A fit flags the vertices of the chosen triangles, passes
 * them to ContOrientedBox and reports a splitting line from the resulting box.
 */
#include "engine/scene/BoxBoundingVolume.hpp"

#include <cmath>

namespace {
[[maybe_unused]] const bool g_installed = BoxBoundingVolume::InstallCreators();
}

bool BoxBoundingVolume::InstallCreators() { return BoundingVolume::InstallCreators(BOX, &Create, &CreateFromTriangles); }

BoundingVolume* BoxBoundingVolume::Create() {
  // The caller sets the fields. They start as the other types' defaults do, as the point at
  // the origin: centre 0, extents 0, and the unit axes (zero axes would make a box that
  // contains every point).
  return new BoxBoundingVolume;
}

void BoxBoundingVolume::CopyTo(BoundingVolume* out) const {
  if (out && out->GetVolumeType() == BOX) static_cast<BoxBoundingVolume*>(out)->box = box;
}

void BoxBoundingVolume::TransformTo(BoundingVolume* out, const Matrix3& rotation, const Vector3& translation,
                                    float scale) const {
  if (!out || out->GetVolumeType() != BOX) return;
  OrientedBox& b = static_cast<BoxBoundingVolume*>(out)->box;
  // Scale and rotation act about the origin, then the translation is added: without rotation,
  // scale -2 and translation (0, 5, 0) carry the centre (1, 0, 0) to (-2, 5, 0).
  b.center = scale * (rotation * box.center) + translation;
  for (int i = 0; i < 3; ++i) {
    b.axis[i] = rotation * box.axis[i];
    // A negative scale must not give a negative extent: -2 turns 1.5 into 3. The axes need no sign
    // change, because a box is symmetric about its centre.
    b.extent[i] = std::fabs(scale) * box.extent[i];
  }
}

bool BoxBoundingVolume::ContainsPoint(const Vector3& point, float epsilon) const {
  return box.Contains(point, epsilon);
}

bool BoxBoundingVolume::Intersects(const BoundingVolume* other) const {
  if (!other || other->GetVolumeType() != BOX) return false;
  return OrientedBox::TestIntersection(box, static_cast<const BoxBoundingVolume*>(other)->box);
}

BoundingVolume* BoxBoundingVolume::CreateFromTriangles(int vertexCount, const Vector3* vertices, int triangleCount,
                                                       const int* indices, int first, int last, int listCount,
                                                       const int* triangleList, Vector3& lineOrigin,
                                                       Vector3& lineDirection) {
  auto* volume = static_cast<BoxBoundingVolume*>(Create());
  std::vector<uint8_t> flags;
  if (FlagTriangleVertices(vertexCount, vertices, triangleCount, indices, first, last, listCount, triangleList,
                           flags))
    ContOrientedBox(vertexCount, vertices, flags.data(), volume->box);
  // Set even when no vertex was flagged; the line then comes from the default box.
  lineOrigin = volume->box.center;
  lineDirection = volume->box.axis[2];
  return volume;
}
