#pragma once
// Bounding volumes of four shapes behind one interface, with a factory indexed by shape
// number. Not engine objects: not streamed, not reference-counted; whoever creates a volume
// owns it and deletes it through the virtual destructor.

#include <cstdint>
#include <vector>

#include "engine/core/Matrix3.hpp"

class BoundingVolume {
 public:
  enum Type { SPHERE = 0, CAPSULE = 1, SWEPT_RECTANGLE = 2, BOX = 3, NONE = 4, TYPE_COUNT = 4 };

  virtual ~BoundingVolume() = default;

  virtual int GetVolumeType() const = 0;
  // Copies every field into out; nothing happens when out is null or of another type.
  virtual void CopyTo(BoundingVolume* out) const = 0;
  // Writes this volume carried by p -> s (R p) + T into out (of the same type, as CopyTo).
  // Radii and extents scale by |s|.
  virtual void TransformTo(BoundingVolume* out, const Matrix3& rotation, const Vector3& translation,
                           float scale) const = 0;
  // A volume is invalid when its first float (the x of its first vector) is FLT_MAX.
  bool IsValid() const { return FirstFloat() != INVALID; }
  void Invalidate() { FirstFloat() = INVALID; }
  // Containment with a tolerance: added to the squared radius of the round shapes, to each
  // extent of the box.
  virtual bool ContainsPoint(const Vector3& point, float epsilon) const = 0;
  // Overlap with a volume of the same type; false for null or another type.
  virtual bool Intersects(const BoundingVolume* other) const = 0;

  static constexpr float INVALID = 3.4028235e38f;

  // Fits a new volume to the vertices of the triangles triangleList[first] ... [last] (both
  // included); triangle k has the vertex indices indices[3k], [3k + 1], [3k + 2] of
  // `triangleCount` triangles, and triangleList holds `listCount` entries. Entries and
  // indices out of range are skipped; an empty range keeps the default fields. The fit also
  // reports a line for splitting: lineOrigin and lineDirection.
  using DefaultCreator = BoundingVolume* (*)();
  using TrianglesCreator = BoundingVolume* (*)(int vertexCount, const Vector3* vertices, int triangleCount,
                                               const int* indices, int first, int last, int listCount,
                                               const int* triangleList, Vector3& lineOrigin,
                                               Vector3& lineDirection);

  // Dispatch on the type number: null for NONE and for any number outside 0 ... 3 (or a type
  // whose creators are not installed).
  static BoundingVolume* Create(int type);
  static BoundingVolume* CreateFromTriangles(int type, int vertexCount, const Vector3* vertices,
                                             int triangleCount, const int* indices, int first, int last,
                                             int listCount, const int* triangleList, Vector3& lineOrigin,
                                             Vector3& lineDirection);
  // Called once per class from a static initialiser of its file.
  static bool InstallCreators(int type, DefaultCreator create, TrianglesCreator createFromTriangles);

  // One flag per vertex, set for the vertices used by the triangle range (see
  // CreateFromTriangles); false when nothing was flagged.
  static bool FlagTriangleVertices(int vertexCount, const Vector3* vertices, int triangleCount,
                                   const int* indices, int first, int last, int listCount,
                                   const int* triangleList, std::vector<uint8_t>& flags);

 protected:
  virtual float& FirstFloat() = 0;
  virtual float FirstFloat() const = 0;
};
