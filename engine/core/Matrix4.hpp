#pragma once
// 4x4 single-precision matrix, stored row by row (entry (r, c) at 4r + c), acting on column
// vectors. An affine transform keeps its translation in column 3 and (0, 0, 0, 1) as its
// last row.

#include "engine/core/Matrix3.hpp"

class Quaternion;

class Matrix4 {
 public:
  float m[16] = {};

  static const Matrix4 ZERO;

  constexpr Matrix4() = default;
  constexpr Matrix4(float m00, float m01, float m02, float m03, float m10, float m11, float m12, float m13,
                    float m20, float m21, float m22, float m23, float m30, float m31, float m32, float m33)
      : m{m00, m01, m02, m03, m10, m11, m12, m13, m20, m21, m22, m23, m30, m31, m32, m33} {}
  static constexpr Matrix4 Identity() { return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}; }

  static Matrix4 FromMatrix3(const Matrix3& r);
  static Matrix4 MakeTranslation(const Vector3& t);
  static Matrix4 MakeScale(const Vector3& s);

  float& operator()(int r, int c) { return m[4 * r + c]; }
  float operator()(int r, int c) const { return m[4 * r + c]; }

  // out = M v for a column 4-vector, and out = v M for a row 4-vector.
  void Transform(const float v[4], float out[4]) const;
  void TransformRow(const float v[4], float out[4]) const;
  Matrix4 operator*(const Matrix4& b) const;
  bool operator==(const Matrix4& b) const;
  Matrix4 Transpose() const;
  // M (x, y, z, 1) divided by its w.
  Vector3 TransformPoint(const Vector3& p) const;
  // M <- M R(q)^-1 S R(q), with S the scale by s.
  Matrix4& MultiplyScaleOrientation(const Quaternion& q, const Vector3& s);
  // The zero matrix when the matrix is singular (see Matrix4.cpp for the test).
  Matrix4 Inverse() const;
  // Adjugate over determinant, with no singularity test.
  static void InvertMatrix4(const Matrix4& a, Matrix4& out);
};

inline constexpr Matrix4 Matrix4::ZERO{};
