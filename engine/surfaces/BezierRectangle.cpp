/*
 * Turns a square net of control points into a grid of vertices and triangles by repeated halving.
 * TessellateDegree checks the target, writes the triangles, gathers the control samples and has
 * BezierTensorNets build one coefficient net per component. TessellateTensorGrid takes values and
 * second derivatives at the four corners from these nets; GridFill works from those alone and does
 * not return to the nets. Both start counters move at the very end, so that the next patch writes
 * behind this one.
 */
#include "engine/surfaces/BezierRectangle.hpp"

#include "engine/core/StringTree.hpp"
#include "engine/scene/TriMesh.hpp"

ENGINE_IMPLEMENT_ABSTRACT_CLASS(BezierRectangle, BezierPatch)
ENGINE_IMPLEMENT_CLASS(BezierRectangle2, BezierRectangle)
ENGINE_IMPLEMENT_CLASS(BezierRectangle3, BezierRectangle)

namespace {

constexpr int K = BezierOutput::MAX_COMPONENTS;

// A point of an outer column: per component the value c, cuu, cvv and cuuvv.
struct ColumnPoint {
  // cuuvv is carried because cuu itself can vary as a cubic along v, so its midpoint needs a
  // second derivative of its own.
  float c[K], cuu[K], cvv[K], cuuvv[K];
};
struct RowEnds {
  ColumnPoint left, right;
};

// The derivatives of the nets at corner (cornerU, cornerV) of the unit square (0 the
// start, 1 the end of a parameter): along a direction of degree n the k-th derivative at
// an end is n!/(n-k)! times the k-th forward difference of the k+1 coefficients at that
// end; the mixed one applies this in u, then in v.
ColumnPoint CornerOf(const BezierTensorNets& nets, int cornerU, int cornerV) {
  ColumnPoint p{};
  for (int k = 0; k < nets.components; ++k) {
    const int du = nets.degreeU[k], dv = nets.degreeV[k];
    const float(*x)[4] = nets.x[k];
    const int iu = cornerU ? du : 0, jv = cornerV ? dv : 0;
    // The first of the three coefficients nearest the corner. For degree 3 at the end it is 1:
    // coefficients 0, 0, 0, 1 (t cubed) give 6 * (0 - 0 + 1) = 6. Below degree 2 it can be
    // negative, but the tests on du and dv then keep it from being used.
    const int bu = cornerU ? du - 2 : 0, bv = cornerV ? dv - 2 : 0;
    p.c[k] = x[jv][iu];
    const double fu = du * (du - 1.0), fv = dv * (dv - 1.0);
    p.cuu[k] = du >= 2 ? static_cast<float>(fu * (double{x[jv][bu]} - 2.0 * x[jv][bu + 1] + x[jv][bu + 2])) : 0.0f;
    p.cvv[k] = dv >= 2 ? static_cast<float>(fv * (double{x[bv][iu]} - 2.0 * x[bv + 1][iu] + x[bv + 2][iu])) : 0.0f;
    double mixed = 0.0;
    if (du >= 2 && dv >= 2) {
      static constexpr double w[3] = {1.0, -2.0, 1.0};
      for (int b = 0; b < 3; ++b)
        for (int a = 0; a < 3; ++a) mixed += w[a] * w[b] * x[bv + b][bu + a];
      mixed *= fu * fv;
    }
    p.cuuvv[k] = static_cast<float>(mixed);
  }
  return p;
}

// c[m] = (c[a] + c[b] - f D) / 2, with D the mean of the second derivatives at a and b.
inline float Midpoint(float a, float b, float da, float db, float f) { return (a + b - f * ((da + db) * 0.5f)) * 0.5f; }

// Spreads the corner data over the grid: Rows halves the outer columns along v, and Row passes the
// ends of a row to Span, which halves it along u. Row and column counts are powers of two, so
// midpoints are whole numbers. With n = 4 a row is stored in the order 0, 4, 2, 1, 3.
class GridFill {
 public:
  GridFill(BezierOutput& out, int components, int n) : m_out(out), m_k(components), m_n(n) {}

  // Row j from its two ends: the ends, then its inner points along u.
  void Row(int j, const RowEnds& e) {
    const int first = j * (m_n + 1);
    m_out.Store(first, e.left.c);
    m_out.Store(first + m_n, e.right.c);
    if (m_n > 1) Span(first, 0, m_n, e.left.c, e.left.cuu, e.right.c, e.right.cuu, 0.25f);
  }

  // The rows strictly between the complete rows j0 and j1, upper half first.
  void Rows(int j0, int j1, const RowEnds& a, const RowEnds& b, float f) {
    // Needs j1 - j0 of at least 2; with a gap of 1, jm would equal j0 and a finished row would be
    // overwritten.
    const int jm = (j0 + j1) / 2;
    RowEnds m;
    Middle(a.left, b.left, f, m.left);
    Middle(a.right, b.right, f, m.right);
    Row(jm, m);
    if (jm - j0 > 1) {
      Rows(j0, jm, a, m, f * 0.25f);
      Rows(jm, j1, m, b, f * 0.25f);
    }
  }

 private:
  void Middle(const ColumnPoint& a, const ColumnPoint& b, float f, ColumnPoint& m) const {
    for (int k = 0; k < m_k; ++k) {
      m.c[k] = Midpoint(a.c[k], b.c[k], a.cvv[k], b.cvv[k], f);
      m.cuu[k] = Midpoint(a.cuu[k], b.cuu[k], a.cuuvv[k], b.cuuvv[k], f);
      m.cvv[k] = (a.cvv[k] + b.cvv[k]) * 0.5f;
      m.cuuvv[k] = (a.cuuvv[k] + b.cuuvv[k]) * 0.5f;
    }
  }

  // The points of a row strictly between columns i0 and i1.
  void Span(int first, int i0, int i1, const float* ca, const float* da, const float* cb, const float* db, float f) {
    const int im = (i0 + i1) / 2;
    float c[K], d[K];
    for (int k = 0; k < m_k; ++k) {
      // f is a quarter of the squared edge length. For t cubed from 0 to 1 this gives (0 + 1 -
      // 0.25 * 3) / 2 = 0.125, then from 0 to 0.5 (0 + 0.125 - 0.0625 * 1.5) / 2 = 0.015625.
      c[k] = Midpoint(ca[k], cb[k], da[k], db[k], f);
      d[k] = (da[k] + db[k]) * 0.5f;
    }
    m_out.Store(first + im, c);
    if (im - i0 > 1) {
      Span(first, i0, im, ca, da, c, d, f * 0.25f);
      Span(first, im, i1, c, d, cb, db, f * 0.25f);
    }
  }

  BezierOutput& m_out;
  int m_k;
  int m_n;
};

}  // namespace

void BezierTensorNets::Build(int du, int dv, const float (*samples)[BezierOutput::MAX_COMPONENTS],
                             const BezierOutput& out) {
  components = out.GetComponentCount();
  // Without normals DuOffset is -1 and all components come straight from the samples; with them,
  // the gathered part of a sample ends at DuOffset.
  const int plain = out.DuOffset() < 0 ? components : out.DuOffset();
  auto control = [&](int i, int j, int k) { return samples[(du + 1) * j + i][k]; };
  for (int k = 0; k < plain; ++k) {
    degreeU[k] = du;
    degreeV[k] = dv;
    for (int j = 0; j <= dv; ++j)
      for (int i = 0; i <= du; ++i) x[k][j][i] = control(i, j, k);
  }
  if (out.DuOffset() < 0) return;
  // dB/du and dB/dv are patches of one degree less in their direction, with the scaled
  // differences of the position coefficients as coefficients.
  for (int axis = 0; axis < 3; ++axis) {
    // For a cubic with positions 0, 1, 2, 3 along u, the dB/du coefficients are 3, 3, 3: one fewer
    // per row.
    const int ku = out.DuOffset() + axis, kv = out.DvOffset() + axis;
    degreeU[ku] = du - 1;
    degreeV[ku] = dv;
    degreeU[kv] = du;
    degreeV[kv] = dv - 1;
    for (int j = 0; j <= dv; ++j)
      for (int i = 0; i < du; ++i) x[ku][j][i] = static_cast<float>(du) * (control(i + 1, j, axis) - control(i, j, axis));
    for (int j = 0; j < dv; ++j)
      for (int i = 0; i <= du; ++i) x[kv][j][i] = static_cast<float>(dv) * (control(i, j + 1, axis) - control(i, j, axis));
  }
}

void TessellateTensorGrid(const BezierTensorNets& nets, int levelU, int levelV, BezierOutput& out) {
  const int n = 1 << levelU, m = 1 << levelV;
  const RowEnds top{CornerOf(nets, 0, 0), CornerOf(nets, 1, 0)};
  const RowEnds bottom{CornerOf(nets, 0, 1), CornerOf(nets, 1, 1)};
  GridFill fill(out, nets.components, n);
  fill.Row(0, top);
  fill.Row(m, bottom);
  if (m > 1) fill.Rows(0, m, top, bottom, 0.25f);
  // Comes last, since the normals are computed from the derivatives that the Store calls of all
  // rows leave in `out`.
  out.FinishNormals();
}

void WriteGridTriangles(int32_t* indices, int vertexStart, int n, int m) {
  for (int j = 0; j < m; ++j) {
    for (int i = 0; i < n; ++i) {
      // Indices count from the start of the shared vertex arrays, hence vertexStart. With
      // vertexStart 0 and n = 2, cell (1, 1) has a = 4 and b = 7, giving (4, 5, 7) and (5, 8, 7).
      const int32_t a = vertexStart + j * (n + 1) + i, b = a + n + 1;
      *indices++ = a;
      *indices++ = a + 1;
      *indices++ = b;
      *indices++ = a + 1;
      *indices++ = b + 1;
      *indices++ = b;
    }
  }
}

// ---- BezierRectangle ----

BezierRectangle::BezierRectangle() = default;

BezierRectangle::BezierRectangle(int degree, int indexQuantity, std::unique_ptr<int32_t[]> indices)
    : BezierPatch(degree, indexQuantity, std::move(indices)) {}

int BezierRectangle::GetVertexCount(int level) const {
  if (level < 0 || level > MAX_LEVEL) return 0;
  const int n = 1 << level;
  return (n + 1) * (n + 1);
}

int BezierRectangle::GetTriangleCount(int level) const {
  if (level < 0 || level > MAX_LEVEL) return 0;
  // Two per cell: 8 at level 1 and 33554432 at level 12, whose 100663296 indices still fit in
  // int32.
  return 2 << (2 * level);
}

bool BezierRectangle::TessellateDegree(int degree, int level, const Vector3* controlVertices,
                                       const ColorRGB* controlColors, const Vector2f* controlTexcoords, TriMesh* mesh,
                                       int& vertexStart, int& triangleStart) const {
  // Tested before the first write, so that a refused patch leaves the mesh and both counters
  // untouched.
  if (!controlVertices || !CanTessellate(level, mesh, vertexStart, triangleStart)) return false;
  const int n = 1 << level;
  WriteGridTriangles(mesh->GetIndices()->GetArray() + 3 * static_cast<size_t>(triangleStart), vertexStart, n, n);
  BezierOutput out(*mesh, vertexStart, GetVertexCount(level), controlColors != nullptr, controlTexcoords != nullptr);
  // Room for the 16 controls of a bicubic patch; a biquadratic one fills 9. CanTessellate has
  // already tied m_indexQuantity to the class's count.
  float samples[16][K];
  GatherControls(controlVertices, controlColors, controlTexcoords, out, samples);
  BezierTensorNets nets;
  nets.Build(degree, degree, samples, out);
  TessellateTensorGrid(nets, level, level, out);
  vertexStart += GetVertexCount(level);
  triangleStart += GetTriangleCount(level);
  return true;
}

std::unique_ptr<StringTree> BezierRectangle::GetStringTree(bool expand) const {
  return BezierPartTree<BezierRectangle, BezierPatch>(*this, expand);
}

// ---- the concrete classes ----

BezierRectangle2::BezierRectangle2() = default;
BezierRectangle2::BezierRectangle2(std::unique_ptr<int32_t[]> indices) : BezierRectangle(2, 9, std::move(indices)) {}

// The degree is passed as a constant, so the net's shape rests on the class and not on the
// m_degree read by Load.
bool BezierRectangle2::Tessellate(int level, const Vector3* controlVertices, const ColorRGB* controlColors,
                                  const Vector2f* controlTexcoords, TriMesh* mesh, int& vertexStart,
                                  int& triangleStart) const {
  return TessellateDegree(2, level, controlVertices, controlColors, controlTexcoords, mesh, vertexStart, triangleStart);
}

std::unique_ptr<StringTree> BezierRectangle2::GetStringTree(bool expand) const {
  return BezierPartTree<BezierRectangle2, BezierRectangle>(*this, expand);
}

// Leaves degree 0 and no indices, so Tessellate returns false until Load has filled the patch.
BezierRectangle3::BezierRectangle3() = default;
BezierRectangle3::BezierRectangle3(std::unique_ptr<int32_t[]> indices) : BezierRectangle(3, 16, std::move(indices)) {}

bool BezierRectangle3::Tessellate(int level, const Vector3* controlVertices, const ColorRGB* controlColors,
                                  const Vector2f* controlTexcoords, TriMesh* mesh, int& vertexStart,
                                  int& triangleStart) const {
  return TessellateDegree(3, level, controlVertices, controlColors, controlTexcoords, mesh, vertexStart, triangleStart);
}

std::unique_ptr<StringTree> BezierRectangle3::GetStringTree(bool expand) const {
  return BezierPartTree<BezierRectangle3, BezierRectangle>(*this, expand);
}
