#include "engine/surfaces/BezierTriangle.hpp"

#include "engine/scene/TriMesh.hpp"

ENGINE_IMPLEMENT_ABSTRACT_CLASS(BezierTriangle, BezierPatch)
ENGINE_IMPLEMENT_CLASS(BezierTriangle2, BezierTriangle)
ENGINE_IMPLEMENT_CLASS(BezierTriangle3, BezierTriangle)

namespace {

constexpr int K = BezierOutput::MAX_COMPONENTS;

// The edge directions of the grid: along s, along t, and the diagonal (-1, +1), whose
// second derivative is Dss - 2 Dst + Dtt.
enum Direction { ALONG_S = 0, ALONG_T = 1, DIAGONAL = 2 };

// Entry of P(c, r) in a triangular net of degree n (also the number of grid vertex (r, c)
// in a grid of n steps).
constexpr int Entry(int n, int c, int r) { return r * (n + 1) - r * (r - 1) / 2 + c; }

// The nets of every component: Bezier coefficients over the triangle, degree at most 3.
struct TriangleNets {
  int components = 0;
  int degree[K] = {};
  float x[K][10] = {};
};

// A grid vertex with, per component, its value and its second derivatives along the three
// directions (linear over a cubic patch, so the mean at an edge's ends is their value at
// its midpoint).
struct TriangleVertex {
  int row, column;  // t = row / b, s = column / b
  float c[K];
  float d[3][K];
};

TriangleVertex CornerOf(const TriangleNets& nets, int row, int column, int cornerC, int cornerR, int baseC, int baseR) {
  TriangleVertex v{};
  v.row = row;
  v.column = column;
  for (int k = 0; k < nets.components; ++k) {
    const int n = nets.degree[k];
    const float* x = nets.x[k];
    v.c[k] = x[Entry(n, cornerC ? n : 0, cornerR ? n : 0)];
    if (n < 2) continue;
    // n (n-1) times the second difference along each direction from the corner's base.
    const int bc = baseC ? n - 2 : 0, br = baseR ? n - 2 : 0;
    const double f = n * (n - 1.0), at = x[Entry(n, bc, br)];
    v.d[ALONG_S][k] = static_cast<float>(f * (at - 2.0 * x[Entry(n, bc + 1, br)] + x[Entry(n, bc + 2, br)]));
    v.d[ALONG_T][k] = static_cast<float>(f * (at - 2.0 * x[Entry(n, bc, br + 1)] + x[Entry(n, bc, br + 2)]));
    v.d[DIAGONAL][k] =
        static_cast<float>(f * (double{x[Entry(n, bc + 2, br)]} - 2.0 * x[Entry(n, bc + 1, br + 1)] + x[Entry(n, bc, br + 2)]));
  }
  return v;
}

class TriangleFill {
 public:
  // The first `varying` components have second derivatives that change over the patch
  // (those of a cubic's own channels); the others' are constants of the patch, taken from
  // `anyCorner`.
  TriangleFill(BezierOutput& out, int components, int varying, int b, const TriangleVertex& anyCorner)
      : m_out(out), m_k(components), m_varying(varying), m_b(b) {
    for (int dir = 0; dir < 3; ++dir)
      for (int k = 0; k < m_k; ++k) m_constant[dir][k] = anyCorner.d[dir][k];
  }

  void Store(const TriangleVertex& v) { m_out.Store(Entry(m_b, v.column, v.row), v.c); }

  // The whole patch: the midpoints of its three edges, then, from the second level on, the
  // splits of its four cells.
  void Patch(const TriangleVertex& a, const TriangleVertex& b, const TriangleVertex& c, int level) {
    TriangleVertex ab, bc, ca;
    Middle(a, b, 0.25f, ab);
    Middle(b, c, 0.25f, bc);
    Middle(c, a, 0.25f, ca);
    if (level > 1) Split(a, b, c, ab, bc, ca, 0.0625f, level - 2);
  }

 private:
  // A cell whose three edge midpoints are known: the midpoints of its four children's
  // edges, two on each of its own edges and three inside it, with factor f; then, above
  // depth 0, the children (one at each corner and the middle one) split in turn. A
  // midpoint on an edge that two cells share is computed by both, from the same ends.
  void Split(const TriangleVertex& a, const TriangleVertex& b, const TriangleVertex& c, const TriangleVertex& ab,
             const TriangleVertex& bc, const TriangleVertex& ca, float f, int depth) {
    TriangleVertex aab, abb, bbc, bcc, cca, caa, abca, abbc, bcca;
    Middle(a, ab, f, aab);
    Middle(ab, b, f, abb);
    Middle(b, bc, f, bbc);
    Middle(bc, c, f, bcc);
    Middle(c, ca, f, cca);
    Middle(ca, a, f, caa);
    Middle(ab, ca, f, abca);
    Middle(ab, bc, f, abbc);
    Middle(bc, ca, f, bcca);
    if (depth <= 0) return;
    f *= 0.25f;
    Split(a, ab, ca, aab, abca, caa, f, depth - 1);
    Split(ab, b, bc, abb, bbc, abbc, f, depth - 1);
    Split(ca, bc, c, bcca, bcc, cca, f, depth - 1);
    Split(ab, bc, ca, abbc, bcca, abca, f, depth - 1);
  }

  void Middle(const TriangleVertex& a, const TriangleVertex& b, float f, TriangleVertex& m) {
    m.row = (a.row + b.row) / 2;
    m.column = (a.column + b.column) / 2;
    const int direction = a.row == b.row ? ALONG_S : a.column == b.column ? ALONG_T : DIAGONAL;
    const float* da = a.d[direction];
    const float* db = b.d[direction];
    const float* constant = m_constant[direction];
    for (int k = 0; k < m_varying; ++k) m.c[k] = (a.c[k] + b.c[k] - f * ((da[k] + db[k]) * 0.5f)) * 0.5f;
    for (int k = m_varying; k < m_k; ++k) m.c[k] = (a.c[k] + b.c[k] - f * constant[k]) * 0.5f;
    for (int dir = 0; dir < 3; ++dir)
      for (int k = 0; k < m_varying; ++k) m.d[dir][k] = (a.d[dir][k] + b.d[dir][k]) * 0.5f;
    Store(m);
  }

  BezierOutput& m_out;
  int m_k;
  int m_varying;
  int m_b;
  float m_constant[3][K];
};

}  // namespace

BezierTriangle::BezierTriangle() = default;

BezierTriangle::BezierTriangle(int degree, int indexQuantity, std::unique_ptr<int32_t[]> indices)
    : BezierPatch(degree, indexQuantity, std::move(indices)) {}

int BezierTriangle::GetVertexCount(int level) const {
  if (level < 0 || level > MAX_LEVEL) return 0;
  return ((1 << level) + 1) * ((1 << level) + 2) / 2;
}

int BezierTriangle::GetTriangleCount(int level) const {
  if (level < 0 || level > MAX_LEVEL) return 0;
  return 1 << (2 * level);
}

void BezierTriangle::GenerateIndices(int level, int32_t* indices, int vertexStart) {
  const int b = 1 << level;
  for (int i = 0; i < b; ++i) {
    const int32_t lo = vertexStart + Entry(b, 0, i), hi = vertexStart + Entry(b, 0, i + 1);
    for (int j = 0; j < b - i; ++j) {
      *indices++ = lo + j;
      *indices++ = lo + j + 1;
      *indices++ = hi + j;
      if (j < b - i - 1) {
        *indices++ = lo + j + 1;
        *indices++ = hi + j + 1;
        *indices++ = hi + j;
      }
    }
  }
}

bool BezierTriangle::TessellateDegree(int n, int level, const Vector3* controlVertices, const ColorRGB* controlColors,
                                      const Vector2f* controlTexcoords, TriMesh* mesh, int& vertexStart,
                                      int& triangleStart) const {
  if (!controlVertices || !CanTessellate(level, mesh, vertexStart, triangleStart)) return false;
  GenerateIndices(level, mesh->GetIndices()->GetArray() + 3 * static_cast<size_t>(triangleStart), vertexStart);
  BezierOutput out(*mesh, vertexStart, GetVertexCount(level), controlColors != nullptr, controlTexcoords != nullptr);
  float samples[10][K];
  GatherControls(controlVertices, controlColors, controlTexcoords, out, samples);

  TriangleNets nets;
  nets.components = out.GetComponentCount();
  const int plain = out.DuOffset() < 0 ? nets.components : out.DuOffset();
  for (int k = 0; k < plain; ++k) {
    nets.degree[k] = n;
    for (int e = 0; e < m_indexQuantity; ++e) nets.x[k][e] = samples[e][k];
  }
  if (out.DuOffset() >= 0) {
    // dB/ds and dB/dt are triangular patches of degree n - 1 with the scaled differences of
    // the position coefficients along s and along t as coefficients.
    for (int axis = 0; axis < 3; ++axis) {
      const int ks = out.DuOffset() + axis, kt = out.DvOffset() + axis;
      nets.degree[ks] = nets.degree[kt] = n - 1;
      for (int r = 0; r < n; ++r) {
        for (int c = 0; c + r < n; ++c) {
          const float p = samples[Entry(n, c, r)][axis];
          nets.x[ks][Entry(n - 1, c, r)] = static_cast<float>(n) * (samples[Entry(n, c + 1, r)][axis] - p);
          nets.x[kt][Entry(n - 1, c, r)] = static_cast<float>(n) * (samples[Entry(n, c, r + 1)][axis] - p);
        }
      }
    }
  }

  const int b = 1 << level;
  // Corner, then the base of its second differences, in (c, r) of the net.
  const TriangleVertex origin = CornerOf(nets, 0, 0, 0, 0, 0, 0);
  const TriangleVertex right = CornerOf(nets, 0, b, 1, 0, 1, 0);
  const TriangleVertex apex = CornerOf(nets, b, 0, 0, 1, 0, 1);
  TriangleFill fill(out, nets.components, n == 3 ? plain : 0, b, origin);
  fill.Store(origin);
  fill.Store(right);
  fill.Store(apex);
  if (level > 0) fill.Patch(origin, right, apex, level);
  out.FinishNormals();
  vertexStart += GetVertexCount(level);
  triangleStart += GetTriangleCount(level);
  return true;
}

std::unique_ptr<StringTree> BezierTriangle::GetStringTree(bool expand) const {
  return BezierPartTree<BezierTriangle, BezierPatch>(*this, expand);
}

BezierTriangle2::BezierTriangle2() = default;
BezierTriangle2::BezierTriangle2(std::unique_ptr<int32_t[]> indices) : BezierTriangle(2, 6, std::move(indices)) {}

bool BezierTriangle2::Tessellate(int level, const Vector3* controlVertices, const ColorRGB* controlColors,
                                 const Vector2f* controlTexcoords, TriMesh* mesh, int& vertexStart,
                                 int& triangleStart) const {
  return TessellateDegree(2, level, controlVertices, controlColors, controlTexcoords, mesh, vertexStart, triangleStart);
}

std::unique_ptr<StringTree> BezierTriangle2::GetStringTree(bool expand) const {
  return BezierPartTree<BezierTriangle2, BezierTriangle>(*this, expand);
}

BezierTriangle3::BezierTriangle3() = default;
BezierTriangle3::BezierTriangle3(std::unique_ptr<int32_t[]> indices) : BezierTriangle(3, 10, std::move(indices)) {}

bool BezierTriangle3::Tessellate(int level, const Vector3* controlVertices, const ColorRGB* controlColors,
                                 const Vector2f* controlTexcoords, TriMesh* mesh, int& vertexStart,
                                 int& triangleStart) const {
  return TessellateDegree(3, level, controlVertices, controlColors, controlTexcoords, mesh, vertexStart, triangleStart);
}

std::unique_ptr<StringTree> BezierTriangle3::GetStringTree(bool expand) const {
  return BezierPartTree<BezierTriangle3, BezierTriangle>(*this, expand);
}
