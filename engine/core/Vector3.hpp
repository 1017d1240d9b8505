#pragma once
// Three-component vectors: the engine's single-precision Vector3 and the double-precision
// twin of the box intersection routines.

#include "engine/core/Math.hpp"

class Vector3 {
 public:
  float x = 0.0f, y = 0.0f, z = 0.0f;

  constexpr Vector3() = default;
  constexpr Vector3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}

  static const Vector3 ZERO, UNIT_X, UNIT_Y, UNIT_Z;

  // x, y and z are contiguous.
  operator float*() { return &x; }
  operator const float*() const { return &x; }

  Vector3 operator+(const Vector3& b) const { return {x + b.x, y + b.y, z + b.z}; }
  Vector3 operator-(const Vector3& b) const { return {x - b.x, y - b.y, z - b.z}; }
  Vector3 operator-() const { return {-x, -y, -z}; }
  Vector3 operator*(float s) const { return {x * s, y * s, z * s}; }
  friend Vector3 operator*(float s, const Vector3& v) { return v * s; }
  // Division by an exact zero (either sign) gives MAX_REAL in every component.
  Vector3 operator/(float s) const;
  Vector3& operator+=(const Vector3& b) { return *this = *this + b; }
  Vector3& operator-=(const Vector3& b) { return *this = *this - b; }
  Vector3& operator*=(float s) { return *this = *this * s; }
  Vector3& operator/=(float s) { return *this = *this / s; }
  bool operator==(const Vector3& b) const { return x == b.x && y == b.y && z == b.z; }

  float Length() const { return std::sqrt(x * x + y * y + z * z); }
  float SquaredLength() const { return x * x + y * y + z * z; }
  float Dot(const Vector3& b) const { return x * b.x + y * b.y + z * b.z; }
  Vector3 Cross(const Vector3& b) const { return {y * b.z - z * b.y, z * b.x - x * b.z, x * b.y - y * b.x}; }
  // Scales to unit length and returns the old length; a vector no longer than EPSILON
  // becomes zero and 0 is returned.
  float Normalize();
  // As Normalize, but a vector no longer than `tolerance` is left unchanged (0 returned).
  float NormalizeWithTolerance(float tolerance);
  Vector3 UnitCross(const Vector3& b) const;
  // A right-handed orthonormal set U, V, W from W (normalised first unless unitLengthW).
  static void GenerateOrthonormalBasis(Vector3& u, Vector3& v, Vector3& w, bool unitLengthW);
  // Components reordered by one of the six axis orders; order 6 and up copies unchanged.
  Vector3 PermuteAxes(int order) const;
};

inline constexpr Vector3 Vector3::ZERO{0.0f, 0.0f, 0.0f};
inline constexpr Vector3 Vector3::UNIT_X{1.0f, 0.0f, 0.0f};
inline constexpr Vector3 Vector3::UNIT_Y{0.0f, 1.0f, 0.0f};
inline constexpr Vector3 Vector3::UNIT_Z{0.0f, 0.0f, 1.0f};

class Vector3d {
 public:
  double x = 0.0, y = 0.0, z = 0.0;

  constexpr Vector3d() = default;
  constexpr Vector3d(double x_, double y_, double z_) : x(x_), y(y_), z(z_) {}

  Vector3d operator+(const Vector3d& b) const { return {x + b.x, y + b.y, z + b.z}; }
  Vector3d operator-(const Vector3d& b) const { return {x - b.x, y - b.y, z - b.z}; }
  Vector3d operator-() const { return {-x, -y, -z}; }
  Vector3d operator*(double s) const { return {x * s, y * s, z * s}; }
  friend Vector3d operator*(double s, const Vector3d& v) { return v * s; }
  // Division by an exact zero gives the largest double in every component, as Vector3 does
  // with its largest float.
  Vector3d operator/(double s) const {
    if (s == 0.0) return {1.7976931348623157e308, 1.7976931348623157e308, 1.7976931348623157e308};
    double inv = 1.0 / s;
    return {x * inv, y * inv, z * inv};
  }
  Vector3d& operator+=(const Vector3d& b) { return *this = *this + b; }
  Vector3d& operator-=(const Vector3d& b) { return *this = *this - b; }
  bool operator==(const Vector3d& b) const { return x == b.x && y == b.y && z == b.z; }

  double SquaredLength() const { return x * x + y * y + z * z; }
  double Length() const { return std::sqrt(x * x + y * y + z * z); }
  double Dot(const Vector3d& b) const { return x * b.x + y * b.y + z * b.z; }
  Vector3d Cross(const Vector3d& b) const { return {y * b.z - z * b.y, z * b.x - x * b.z, x * b.y - y * b.x}; }
};
