#pragma once
// Rotations as quaternions (w, x, y, z), w first. The zero quaternion, every engine
// object's default rotation, converts to the identity matrix: conversions take the
// quaternion as given and never normalise it.

#include "engine/core/Matrix3.hpp"

class Quaternion {
 public:
  float w = 0.0f, x = 0.0f, y = 0.0f, z = 0.0f;

  constexpr Quaternion() = default;
  constexpr Quaternion(float w_, float x_, float y_, float z_) : w(w_), x(x_), y(y_), z(z_) {}

  Quaternion operator*(const Quaternion& q) const;  // Hamilton product
  Quaternion operator+(const Quaternion& q) const { return {w + q.w, x + q.x, y + q.y, z + q.z}; }
  Quaternion operator*(float s) const { return {w * s, x * s, y * s, z * s}; }
  Quaternion operator-() const { return {-w, -x, -y, -z}; }
  bool operator==(const Quaternion& q) const { return w == q.w && x == q.x && y == q.y && z == q.z; }
  float Dot(const Quaternion& q) const { return w * q.w + x * q.x + y * q.y + z * q.z; }

  Quaternion& FromRotationMatrix(const Matrix3& r);
  Matrix3 ToRotationMatrix() const;
  // The axis is taken as unit length.
  Quaternion& FromAngleAxis(float angle, const Vector3& axis);
  // Angle 0 about (1, 0, 0) when the vector part is zero.
  void ToAngleAxis(float& angle, Vector3& axis) const;
  // (w, -x, -y, -z) / |q|^2; zero for the zero quaternion.
  Quaternion Inverse() const;
  Quaternion Exp() const;  // of a pure quaternion
  Quaternion Log() const;  // of a unit quaternion

  // Interpolation along the arc from p to q as given (no flip for a negative dot product).
  Quaternion& Slerp(float t, const Quaternion& p, const Quaternion& q);
  Quaternion& SlerpExtraSpins(float t, const Quaternion& p, const Quaternion& q, int spins);
  // Between key rotations p and q with their inner control quaternions a and b.
  Quaternion& Squad(float t, const Quaternion& p, const Quaternion& q, const Quaternion& a, const Quaternion& b,
                    int spins);
};
