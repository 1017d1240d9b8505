#pragma once
// Shared helpers of the geometry tests: a seeded generator of vectors, segments and
// rectangles at a chosen scale, and double-precision evaluation of points on the shapes.

#include <cmath>
#include <random>

#include "engine/core/Distance.hpp"

namespace geometry_test {

struct Random {
  std::mt19937 engine;
  explicit Random(unsigned seed) : engine(seed) {}
  float Uniform(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(engine); }
  int Below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(engine); }
  Vector3 Vector(float scale) { return {Uniform(-scale, scale), Uniform(-scale, scale), Uniform(-scale, scale)}; }
  Vector3 Unit() {
    Vector3 v;
    do v = Vector(1.0f);
    while (v.Length() < 0.1f);
    v.Normalize();
    return v;
  }
  // Two orthogonal edges; one of them zero now and then.
  Rectangle MakeRectangle(float scale) {
    Rectangle r;
    r.origin = Vector(scale);
    Vector3 a = Unit();
    Vector3 b = a.UnitCross(Unit());
    r.edge0 = a * Uniform(0.1f, 1.0f) * scale;
    r.edge1 = b * Uniform(0.1f, 1.0f) * scale;
    int kind = Below(10);
    if (kind == 0) r.edge0 = Vector3::ZERO;
    if (kind == 1) r.edge1 = Vector3::ZERO;
    if (kind == 2) r.edge0 = r.edge1 = Vector3::ZERO;
    return r;
  }
};

struct Point3d {
  double x, y, z;
};

inline Point3d At(const Vector3& origin, const Vector3& a, double s) {
  return {origin.x + s * a.x, origin.y + s * a.y, origin.z + s * a.z};
}
inline Point3d At(const Rectangle& r, double s, double t) {
  return {r.origin.x + s * r.edge0.x + t * r.edge1.x, r.origin.y + s * r.edge0.y + t * r.edge1.y,
          r.origin.z + s * r.edge0.z + t * r.edge1.z};
}
inline double Sqr(const Point3d& a, const Point3d& b) {
  double dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  return dx * dx + dy * dy + dz * dz;
}

}  // namespace geometry_test
