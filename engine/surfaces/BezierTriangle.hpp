#pragma once
// Triangular Bezier patches over s >= 0, t >= 0, s + t <= 1: quadratic (6 control points)
// and cubic (10). The control points run row by row along t, each row along s: control
// point P(c, r) (c along s, r along t) is entry r (n+1) - r (r-1)/2 + c for degree n. At
// level L, with b = 2^L, row i of the grid lies at t = i/b and holds b + 1 - i vertices at
// s = j/b; vertex (i, j) is number i (b+1) - i (i-1)/2 + j, so the corners are 0 (s = t = 0),
// b (s = 1) and the last one, b (b+3)/2 (t = 1). The b^2 triangles are wound
// counter-clockwise in the (s, t) plane, the way of dB/ds x dB/dt.

#include "engine/surfaces/BezierPatch.hpp"

class BezierTriangle : public BezierPatch {
  ENGINE_DECLARE_CLASS

 public:
  int GetPatchType() const override { return TRIANGLE; }
  int GetVertexCount(int level) const override;
  int GetTriangleCount(int level) const override;
  std::unique_ptr<StringTree> GetStringTree(bool expand) const override;

 protected:
  BezierTriangle();
  BezierTriangle(int degree, int indexQuantity, std::unique_ptr<int32_t[]> indices);
  // Row by row: (lo+j, lo+j+1, hi+j) and, but for the last of a row, (lo+j+1, hi+j+1, hi+j),
  // lo and hi the first vertices of row i and row i + 1.
  static void GenerateIndices(int level, int32_t* indices, int vertexStart);
  bool TessellateDegree(int degree, int level, const Vector3* controlVertices, const ColorRGB* controlColors,
                        const Vector2f* controlTexcoords, TriMesh* mesh, int& vertexStart, int& triangleStart) const;
};

class BezierTriangle2 : public BezierTriangle {
  ENGINE_DECLARE_CLASS

 public:
  BezierTriangle2();
  // Takes over an array of 6 indices.
  explicit BezierTriangle2(std::unique_ptr<int32_t[]> indices);
  bool Tessellate(int level, const Vector3* controlVertices, const ColorRGB* controlColors,
                  const Vector2f* controlTexcoords, TriMesh* mesh, int& vertexStart, int& triangleStart) const override;
  int GetShapeIndexQuantity() const override { return 6; }
  std::unique_ptr<StringTree> GetStringTree(bool expand) const override;
};

class BezierTriangle3 : public BezierTriangle {
  ENGINE_DECLARE_CLASS

 public:
  BezierTriangle3();
  // Takes over an array of 10 indices.
  explicit BezierTriangle3(std::unique_ptr<int32_t[]> indices);
  bool Tessellate(int level, const Vector3* controlVertices, const ColorRGB* controlColors,
                  const Vector2f* controlTexcoords, TriMesh* mesh, int& vertexStart, int& triangleStart) const override;
  int GetShapeIndexQuantity() const override { return 10; }
  std::unique_ptr<StringTree> GetStringTree(bool expand) const override;
};
