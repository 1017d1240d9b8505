/*
 * Holds the vector operations that need a zero-length guard, a branch or a table; each works on
 * its operands alone.
 */
#include "engine/core/Vector3.hpp"

Vector3 Vector3::operator/(float s) const {
  if (s == 0.0f) return {Math::MAX_REAL, Math::MAX_REAL, Math::MAX_REAL};
  float inv = 1.0f / s;
  return {x * inv, y * inv, z * inv};
}

float Vector3::Normalize() {
  float length = Length();
  if (length > Math::EPSILON) {
    *this *= 1.0f / length;
    return length;
  }
  *this = ZERO;
  return 0.0f;
}

float Vector3::NormalizeWithTolerance(float tolerance) {
  float length = Length();
  if (length > tolerance) {
    *this *= 1.0f / length;
    return length;
  }
  return 0.0f;
}

Vector3 Vector3::UnitCross(const Vector3& b) const {
  Vector3 c = Cross(b);
  c.Normalize();
  return c;
}

// Needs a w longer than EPSILON. Dropping the smaller of x and y keeps the square root above zero:
// w = (0, 0, 1) gives u = (-1, 0, 0), v = (0, -1, 0).
void Vector3::GenerateOrthonormalBasis(Vector3& u, Vector3& v, Vector3& w, bool unitLengthW) {
  if (!unitLengthW) w.Normalize();
  if (std::fabs(w.x) >= std::fabs(w.y)) {
    float k = 1.0f / std::sqrt(w.x * w.x + w.z * w.z);
    u = {-w.z * k, 0.0f, w.x * k};
  } else {
    float k = 1.0f / std::sqrt(w.y * w.y + w.z * w.z);
    u = {0.0f, w.z * k, -w.y * k};
  }
  v = w.Cross(u);
}

Vector3 Vector3::PermuteAxes(int order) const {
  // Row `order` lists the source axis of each result component: order 2 turns (5, 6, 7) into (6,
  // 7, 5).
  static constexpr int P[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 2, 0}, {1, 0, 2}, {2, 0, 1}, {2, 1, 0}};
  if (order < 0 || order >= 6) return *this;
  const float* c = *this;
  return {c[P[order][0]], c[P[order][1]], c[P[order][2]]};
}
