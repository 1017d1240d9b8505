/*
 * Implements the products, axis-angle and Euler conversions and determinant of the row-major 3x3
 * matrix. Products and Transpose build a new matrix, so a = a * b reads a intact, while
 * FromAxisAngle overwrites the object and returns it.
 */
#include "engine/core/Matrix3.hpp"

Vector3 Matrix3::operator*(const Vector3& v) const {
  return {m[0] * v.x + m[1] * v.y + m[2] * v.z, m[3] * v.x + m[4] * v.y + m[5] * v.z,
          m[6] * v.x + m[7] * v.y + m[8] * v.z};
}

Vector3 Matrix3::TransposeTimesVector(const Vector3& v) const {
  return {m[0] * v.x + m[3] * v.y + m[6] * v.z, m[1] * v.x + m[4] * v.y + m[7] * v.z,
          m[2] * v.x + m[5] * v.y + m[8] * v.z};
}

Matrix3 Matrix3::operator*(const Matrix3& b) const {
  Matrix3 p;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) p(r, c) = (*this)(r, 0) * b(0, c) + (*this)(r, 1) * b(1, c) + (*this)(r, 2) * b(2, c);
  return p;
}

Matrix3 Matrix3::Transpose() const { return {m[0], m[3], m[6], m[1], m[4], m[7], m[2], m[5], m[8]}; }

Matrix3& Matrix3::FromAxisAngle(const Vector3& axis, float angle) {
  float c = std::cos(angle), s = std::sin(angle), t = 1.0f - c;
  float x = axis.x, y = axis.y, z = axis.z;
  *this = {c + t * x * x,     t * x * y - s * z, t * x * z + s * y,  //
           t * x * y + s * z, c + t * y * y,     t * y * z - s * x,  //
           t * x * z - s * y, t * y * z + s * x, c + t * z * z};
  return *this;
}

// Here a(2, 0) is -sin(y). At y = +-90 degrees the z and x rotations turn about one axis, so only
// their difference or sum is determined.
bool Matrix3::ToEulerAnglesZYX(float& z, float& y, float& x) const {
  const Matrix3& a = *this;
  if (a(2, 0) < 1.0f) {
    if (a(2, 0) > -1.0f) {
      z = std::atan2(a(1, 0), a(0, 0));
      y = std::asin(-a(2, 0));
      x = std::atan2(a(2, 1), a(2, 2));
      return true;
    }
    // With sin(y) = 1, a(0, 1) and a(0, 2) are sin(x - z) and cos(x - z); x = 0 leaves z as the
    // negated angle.
    z = -std::atan2(a(0, 1), a(0, 2));
    y = Math::HALF_PI;
    x = 0.0f;
    return false;
  }
  z = std::atan2(-a(0, 1), -a(0, 2));
  y = -Math::HALF_PI;
  x = 0.0f;
  return false;
}

float Matrix3::Determinant3(const float a[9]) {
  return a[0] * Determinant2(a[4], a[5], a[7], a[8]) - a[3] * Determinant2(a[1], a[2], a[7], a[8]) +
         a[6] * Determinant2(a[1], a[2], a[4], a[5]);
}
