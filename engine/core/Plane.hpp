#pragma once
// The points X with normal . X = constant.

#include "engine/core/Vector3.hpp"

class Plane {
 public:
  Vector3 normal;
  float constant = 0.0f;

  constexpr Plane() = default;
  constexpr Plane(const Vector3& n, float c) : normal(n), constant(c) {}
  // Through three points; collinear points give a zero normal and constant 0.
  Plane(const Vector3& p0, const Vector3& p1, const Vector3& p2)
      : normal((p1 - p0).UnitCross(p2 - p0)), constant(normal.Dot(p0)) {}
};
