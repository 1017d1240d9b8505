/*
 * Fits an OrientedBox to the BoundingVolume interface, with static creators whose signatures match
 * the factory's function pointer types.
 */
#pragma once
// An oriented box: centre, three unit axes, three extents.

#include "engine/core/Containment.hpp"
#include "engine/scene/BoundingVolume.hpp"

class BoxBoundingVolume : public BoundingVolume {
 public:
  OrientedBox box;

  int GetVolumeType() const override { return BOX; }
  void CopyTo(BoundingVolume* out) const override;
  void TransformTo(BoundingVolume* out, const Matrix3& rotation, const Vector3& translation,
                   float scale) const override;
  bool ContainsPoint(const Vector3& point, float epsilon) const override;
  bool Intersects(const BoundingVolume* other) const override;

  static BoundingVolume* Create();
  static BoundingVolume* CreateFromTriangles(int vertexCount, const Vector3* vertices, int triangleCount,
                                             const int* indices, int first, int last, int listCount,
                                             const int* triangleList, Vector3& lineOrigin,
                                             Vector3& lineDirection);
  static bool InstallCreators();

 protected:
  // The validity mark lives in the centre's x: Invalidate overwrites that coordinate, so the
  // centre must be set again before the box is used. A change of the field returned here must be
  // made in both overloads.
  float& FirstFloat() override { return box.center.x; }
  float FirstFloat() const override { return box.center.x; }
};
