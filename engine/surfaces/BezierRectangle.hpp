#pragma once
// Tensor-product Bezier patches over the unit square: biquadratic (9 control points) and
// bicubic (16). Index entry (d+1) j + i selects control point P(i, j), i along u and j
// along v. At level L the patch writes the (N+1) x (N+1) grid, N = 2^L, with grid point
// (i, j) = B(i/N, j/N) at vertex j (N+1) + i, and two triangles per cell, (a, a+1, b) and
// (a+1, b+1, b) with b = a + N + 1, wound the way of dB/du x dB/dv.

#include "engine/surfaces/BezierPatch.hpp"

// The control nets of every component of a sample, each a polynomial of degree at most 3
// in u and in v given by its Bezier coefficients x[j][i]. The derivative channels are nets
// of their own (differences of the position net), so that one subdivision serves them all.
struct BezierTensorNets {
  int components = 0;
  int degreeU[BezierOutput::MAX_COMPONENTS] = {};
  int degreeV[BezierOutput::MAX_COMPONENTS] = {};
  float x[BezierOutput::MAX_COMPONENTS][4][4] = {};

  // The nets of a patch of degree `du` in u and `dv` in v from its control samples
  // (sample (d+1) j + i is P(i, j)), including the derivative nets when `out` writes
  // normals.
  void Build(int du, int dv, const float (*samples)[BezierOutput::MAX_COMPONENTS], const BezierOutput& out);
};

// Fills the (2^levelU + 1) x (2^levelV + 1) grid of the nets into `out`, vertex j (N+1) + i
// for grid point (i, j). The two outer columns are subdivided along v, carrying each
// component's value, its second derivative along u and their second derivatives along v;
// every row, once its two ends are known, is subdivided along u.
void TessellateTensorGrid(const BezierTensorNets& nets, int levelU, int levelV, BezierOutput& out);
// The two triangles of every cell of an N x M grid from vertex `vertexStart` on.
void WriteGridTriangles(int32_t* indices, int vertexStart, int n, int m);

class BezierRectangle : public BezierPatch {
  ENGINE_DECLARE_CLASS

 public:
  int GetPatchType() const override { return RECTANGLE; }
  int GetVertexCount(int level) const override;
  int GetTriangleCount(int level) const override;
  std::unique_ptr<StringTree> GetStringTree(bool expand) const override;

 protected:
  BezierRectangle();
  BezierRectangle(int degree, int indexQuantity, std::unique_ptr<int32_t[]> indices);
  // The tessellation of a patch of degree `degree`, for the two concrete classes.
  bool TessellateDegree(int degree, int level, const Vector3* controlVertices, const ColorRGB* controlColors,
                        const Vector2f* controlTexcoords, TriMesh* mesh, int& vertexStart, int& triangleStart) const;
};

class BezierRectangle2 : public BezierRectangle {
  ENGINE_DECLARE_CLASS

 public:
  BezierRectangle2();
  // Takes over an array of 9 indices.
  explicit BezierRectangle2(std::unique_ptr<int32_t[]> indices);
  bool Tessellate(int level, const Vector3* controlVertices, const ColorRGB* controlColors,
                  const Vector2f* controlTexcoords, TriMesh* mesh, int& vertexStart, int& triangleStart) const override;
  int GetShapeIndexQuantity() const override { return 9; }
  std::unique_ptr<StringTree> GetStringTree(bool expand) const override;
};

class BezierRectangle3 : public BezierRectangle {
  ENGINE_DECLARE_CLASS

 public:
  BezierRectangle3();
  // Takes over an array of 16 indices.
  explicit BezierRectangle3(std::unique_ptr<int32_t[]> indices);
  bool Tessellate(int level, const Vector3* controlVertices, const ColorRGB* controlColors,
                  const Vector2f* controlTexcoords, TriMesh* mesh, int& vertexStart, int& triangleStart) const override;
  int GetShapeIndexQuantity() const override { return 16; }
  std::unique_ptr<StringTree> GetStringTree(bool expand) const override;
};
