#pragma once
// Patches, control nets and an evaluator of our own for the surface tests. The evaluator
// knows nothing of the subdivision: de Casteljau for curves and tensor patches, the
// barycentric de Casteljau for triangles, the ruled form for cylinders, and the
// derivatives from the hodographs (the differences of the control values).
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <vector>

#include "engine/surfaces/BezierCylinder.hpp"
#include "engine/surfaces/BezierMesh.hpp"
#include "engine/surfaces/BezierRectangle.hpp"
#include "engine/surfaces/BezierTriangle.hpp"

namespace surface_test {

// A point of every channel: position (3), colour (3), texture coordinate (2).
struct Value {
  double v[8] = {};
  Value operator+(const Value& o) const {
    Value r;
    for (int k = 0; k < 8; ++k) r.v[k] = v[k] + o.v[k];
    return r;
  }
  Value operator-(const Value& o) const {
    Value r;
    for (int k = 0; k < 8; ++k) r.v[k] = v[k] - o.v[k];
    return r;
  }
  Value operator*(double s) const {
    Value r;
    for (int k = 0; k < 8; ++k) r.v[k] = v[k] * s;
    return r;
  }
  Vector3 Position() const { return {float(v[0]), float(v[1]), float(v[2])}; }
};

// A curve of degree values.size() - 1 at u.
inline Value Casteljau(std::vector<Value> q, double u) {
  for (size_t n = q.size(); n > 1; --n)
    for (size_t i = 0; i + 1 < n; ++i) q[i] = q[i] * (1 - u) + q[i + 1] * u;
  return q[0];
}
// Its derivative: the hodograph d (Q[i+1] - Q[i]).
inline Value CurveDerivative(const std::vector<Value>& q, double u) {
  std::vector<Value> h;
  for (size_t i = 0; i + 1 < q.size(); ++i) h.push_back((q[i + 1] - q[i]) * double(q.size() - 1));
  return Casteljau(h, u);
}

// Shapes as the tests see them: control value k of the patch and the surface with its two
// partial derivatives at a grid parameter.
struct Shape {
  int type;    // 0 triangle, 1 rectangle, 2 cylinder
  int degree;  // 2 or 3
  int IndexCount() const { return type == 0 ? (degree + 1) * (degree + 2) / 2 : type == 1 ? (degree + 1) * (degree + 1) : 2 * (degree + 1); }
};

// Surface, d/du (d/ds) and d/dv (d/dt) of a patch with control values `c` (in the patch's
// index order) at (u, v).
inline void Evaluate(const Shape& shape, const std::vector<Value>& c, double u, double v, Value& at, Value& du,
                     Value& dv) {
  const int d = shape.degree;
  if (shape.type == 1) {
    std::vector<Value> rows, rowsDu;
    for (int j = 0; j <= d; ++j) {
      std::vector<Value> row(c.begin() + (d + 1) * j, c.begin() + (d + 1) * (j + 1));
      rows.push_back(Casteljau(row, u));
      rowsDu.push_back(CurveDerivative(row, u));
    }
    at = Casteljau(rows, v);
    du = Casteljau(rowsDu, v);
    dv = CurveDerivative(rows, v);
  } else if (shape.type == 2) {
    std::vector<Value> c0(c.begin(), c.begin() + d + 1), c1(c.begin() + d + 1, c.end());
    Value a = Casteljau(c0, u), b = Casteljau(c1, u);
    at = a * (1 - v) + b * v;
    du = CurveDerivative(c0, u) * (1 - v) + CurveDerivative(c1, u) * v;
    dv = b - a;
  } else {
    // Barycentric de Casteljau on the net b(col, row), s along columns, t along rows.
    auto entry = [](int n, int col, int row) { return row * (n + 1) - row * (row - 1) / 2 + col; };
    auto eval = [&](std::vector<Value> b, int n) {
      for (; n > 0; --n) {
        std::vector<Value> next((n) * (n + 1) / 2);
        for (int row = 0; row < n; ++row)
          for (int col = 0; col + row < n; ++col)
            next[entry(n - 1, col, row)] = b[entry(n, col, row)] * (1 - u - v) + b[entry(n, col + 1, row)] * u +
                                           b[entry(n, col, row + 1)] * v;
        b = next;
      }
      return b[0];
    };
    std::vector<Value> hs, ht;
    for (int row = 0; row < d; ++row)
      for (int col = 0; col + row < d; ++col) {
        hs.push_back((c[entry(d, col + 1, row)] - c[entry(d, col, row)]) * d);
        ht.push_back((c[entry(d, col, row + 1)] - c[entry(d, col, row)]) * d);
      }
    // hs, ht were filled row by row, which is the net order of degree d - 1.
    at = eval(c, d);
    du = eval(hs, d - 1);
    dv = eval(ht, d - 1);
  }
}

inline std::unique_ptr<int32_t[]> Indices(const std::vector<int32_t>& list) {
  auto a = std::make_unique<int32_t[]>(list.size());
  for (size_t i = 0; i < list.size(); ++i) a[i] = list[i];
  return a;
}

inline SmartPointer<BezierPatch> MakePatch(const Shape& shape, const std::vector<int32_t>& indices,
                                           int cylinderLevel = 0) {
  BezierPatch* p = nullptr;
  if (shape.type == 0) p = shape.degree == 2 ? static_cast<BezierPatch*>(new BezierTriangle2(Indices(indices)))
                                             : new BezierTriangle3(Indices(indices));
  if (shape.type == 1) p = shape.degree == 2 ? static_cast<BezierPatch*>(new BezierRectangle2(Indices(indices)))
                                             : new BezierRectangle3(Indices(indices));
  if (shape.type == 2) {
    auto* c = shape.degree == 2 ? static_cast<BezierCylinder*>(new BezierCylinder2(Indices(indices)))
                                : new BezierCylinder3(Indices(indices));
    c->SetCylinderLevel(cylinderLevel);
    p = c;
  }
  return SmartPointer<BezierPatch>(p);
}

// A gently curved net over the shape's parameter domain: x, y near the parameter values
// of the control point, z and the colour and texture channels random.
inline std::vector<Value> GentleNet(const Shape& shape, std::mt19937& random, double jitter = 0.15) {
  std::uniform_real_distribution<double> any(-1.0, 1.0);
  std::vector<Value> net;
  const int d = shape.degree;
  auto add = [&](double s, double t) {
    Value v;
    v.v[0] = s + jitter * any(random);
    v.v[1] = t + jitter * any(random);
    v.v[2] = 0.5 * any(random);
    for (int k = 3; k < 8; ++k) v.v[k] = any(random);
    net.push_back(v);
  };
  if (shape.type == 0) {
    for (int row = 0; row <= d; ++row)
      for (int col = 0; col + row <= d; ++col) add(double(col) / d, double(row) / d);
  } else {
    const int rows = shape.type == 1 ? d : 1;
    for (int j = 0; j <= rows; ++j)
      for (int i = 0; i <= d; ++i) add(double(i) / d, double(j) / rows);
  }
  return net;
}

inline const Shape SHAPES[] = {{0, 2}, {0, 3}, {1, 2}, {1, 3}, {2, 2}, {2, 3}};

}  // namespace surface_test
