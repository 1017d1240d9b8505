#pragma once
// 3x3 single-precision matrix, stored row by row (entry (r, c) at 3r + c), acting on column
// vectors: y = M x. The columns of a rotation matrix are the images of the three axes.

#include "engine/core/Vector3.hpp"

class Matrix3 {
 public:
  float m[9] = {};

  constexpr Matrix3() = default;
  constexpr Matrix3(float m00, float m01, float m02, float m10, float m11, float m12, float m20, float m21,
                    float m22)
      : m{m00, m01, m02, m10, m11, m12, m20, m21, m22} {}
  static constexpr Matrix3 Identity() { return {1, 0, 0, 0, 1, 0, 0, 0, 1}; }

  float& operator()(int r, int c) { return m[3 * r + c]; }
  float operator()(int r, int c) const { return m[3 * r + c]; }

  Vector3 operator*(const Vector3& v) const;
  Vector3 TransposeTimesVector(const Vector3& v) const;
  Matrix3 operator*(const Matrix3& b) const;
  Matrix3 Transpose() const;

  // Rotation by `angle` radians about the unit `axis`, counter-clockwise seen from its tip.
  Matrix3& FromAxisAngle(const Vector3& axis, float angle);
  // Angles of R = Rz(z) Ry(y) Rx(x); false in gimbal lock, where x is set to 0.
  bool ToEulerAnglesZYX(float& z, float& y, float& x) const;

  // Determinant of nine floats given row by row (expansion along the first column).
  static float Determinant3(const float a[9]);
  static float Determinant2(float a, float b, float c, float d) { return a * d - b * c; }
};
