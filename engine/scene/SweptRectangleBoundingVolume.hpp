/*
 * Lets generic BoundingVolume code create, copy, transform and test a swept rectangle without
 * knowing its shape. GetVolumeType supplies the kind that the implementation checks before
 * downcasting another volume, so copying, transforming and intersecting work only between two
 * volumes of this class.
 */
#pragma once
// A swept rectangle: the points within radius of origin + s edge0 + t edge1, s and t in [0, 1].

#include "engine/core/Containment.hpp"
#include "engine/scene/BoundingVolume.hpp"

class SweptRectangleBoundingVolume : public BoundingVolume {
 public:
  // The edges carry length as well as direction, so a scale must be applied to them and to the
  // radius alike.
  SweptRectangle rectangle;

  int GetVolumeType() const override { return SWEPT_RECTANGLE; }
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
  float& FirstFloat() override { return rectangle.origin.x; }
  float FirstFloat() const override { return rectangle.origin.x; }
};
