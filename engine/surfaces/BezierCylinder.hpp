#pragma once
// Ruled patches: two Bezier curves of one degree (quadratic: 6 control points, cubic: 8)
// joined by straight lines, B(u, v) = (1 - v) C0(u) + v C1(u). Index entry (d+1) j + i
// selects P(i, j), j = 0 for the first curve and 1 for the second. Beside the mesh's level
// L, which halves the curves, a cylinder has its own level l, which halves the straight
// direction: it writes the (N+1) x (M+1) grid, N = 2^L, M = 2^l, grid point (i, j) =
// B(i/N, j/M) at vertex j (N+1) + i, with the rectangles' triangles.

#include "engine/surfaces/BezierPatch.hpp"

class BezierCylinder : public BezierPatch {
  ENGINE_DECLARE_CLASS

 public:
  int GetPatchType() const override { return CYLINDER; }
  int GetVertexCount(int level) const override;
  int GetTriangleCount(int level) const override;

  int GetCylinderLevel() const { return m_cylinderLevel; }
  // False, the level unchanged, outside 0 to MAX_LEVEL.
  bool SetCylinderLevel(int level);

  // Record: the patch's, then int32 cylinder level; a level outside 0 to MAX_LEVEL fails
  // the load.
  void Load(Stream& stream, LinkRecord& record) override;
  void Save(Stream& stream) const override;
  std::unique_ptr<StringTree> GetStringTree(bool expand) const override;
  int GetMemoryUsed() const override;
  int GetDiskUsed() const override;

 protected:
  BezierCylinder();
  BezierCylinder(int degree, int indexQuantity, std::unique_ptr<int32_t[]> indices);
  bool TessellateDegree(int degree, int level, const Vector3* controlVertices, const ColorRGB* controlColors,
                        const Vector2f* controlTexcoords, TriMesh* mesh, int& vertexStart, int& triangleStart) const;

 private:
  std::unique_ptr<StringTree> BuildCylinderTree() const;

  int32_t m_cylinderLevel = 0;
};

class BezierCylinder2 : public BezierCylinder {
  ENGINE_DECLARE_CLASS

 public:
  BezierCylinder2();
  // Takes over an array of 6 indices.
  explicit BezierCylinder2(std::unique_ptr<int32_t[]> indices);
  bool Tessellate(int level, const Vector3* controlVertices, const ColorRGB* controlColors,
                  const Vector2f* controlTexcoords, TriMesh* mesh, int& vertexStart, int& triangleStart) const override;
  int GetShapeIndexQuantity() const override { return 6; }
  std::unique_ptr<StringTree> GetStringTree(bool expand) const override;
};

class BezierCylinder3 : public BezierCylinder {
  ENGINE_DECLARE_CLASS

 public:
  BezierCylinder3();
  // Takes over an array of 8 indices.
  explicit BezierCylinder3(std::unique_ptr<int32_t[]> indices);
  bool Tessellate(int level, const Vector3* controlVertices, const ColorRGB* controlColors,
                  const Vector2f* controlTexcoords, TriMesh* mesh, int& vertexStart, int& triangleStart) const override;
  int GetShapeIndexQuantity() const override { return 8; }
  std::unique_ptr<StringTree> GetStringTree(bool expand) const override;
};
