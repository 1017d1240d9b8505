#pragma once
// The small value types that effects, parameters and the graphics device exchange: 2D and 3D
// vectors, a 2D box, a 2D affine transform and an RGBA colour, all in single precision.
#include <cstdint>

class Vec2C {
 public:
  Vec2C() = default;
  Vec2C(float x, float y) : x(x), y(y) {}
  Vec2C(const Vec2C&) = default;
  Vec2C& operator=(const Vec2C&) = default;
  virtual ~Vec2C();

  Vec2C operator+(const Vec2C& other) const { return {x + other.x, y + other.y}; }
  Vec2C operator-() const { return {-x, -y}; }
  Vec2C operator*(float factor) const { return {x * factor, y * factor}; }
  // Equal when neither component differs; a NaN component never counts as different.
  bool operator==(const Vec2C& other) const;

  float x = 0.0f;
  float y = 0.0f;
};

class Vec3C {
 public:
  Vec3C() = default;
  Vec3C(float x, float y, float z) : x(x), y(y), z(z) {}
  Vec3C(const Vec3C&) = default;
  Vec3C& operator=(const Vec3C&) = default;
  virtual ~Vec3C();

  // As for `Vec2C`, over three components.
  bool operator==(const Vec3C& other) const;

  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;
};

class RgbaC {
 public:
  RgbaC() = default;
  RgbaC(float r, float g, float b, float a) : r(r), g(g), b(b), a(a) {}

  float r = 0.0f;
  float g = 0.0f;
  float b = 0.0f;
  float a = 0.0f;
};

// Two corners, normally the minimum (corner[0]) and the maximum (corner[1]).
class Box2C {
 public:
  Box2C() = default;
  Box2C(const Vec2C& corner0, const Vec2C& corner1) : corner{corner0, corner1} {}
  Box2C(const Box2C&) = default;
  Box2C& operator=(const Box2C&) = default;
  virtual ~Box2C();

  // A copy with the smaller coordinate of each axis in corner 0 and the larger in corner 1.
  Box2C normalize() const;
  // This box normalized and clipped into `bounds` (which must be normalized). A box entirely
  // outside collapses onto the nearest edge of `bounds`.
  Box2C trim(const Box2C& bounds) const;

  Vec2C corner[2];
};

// A 3x2 affine matrix applied to row vectors: x' = x*m00 + y*m10 + m20,
// y' = x*m01 + y*m11 + m21, where row[i] = (mi0, mi1) and row 2 is the translation.
// A new transform is all zeros, not the identity.
class Transform2C {
 public:
  Transform2C() = default;
  Transform2C(const Transform2C&) = default;
  Transform2C& operator=(const Transform2C&) = default;
  virtual ~Transform2C();

  void set_identity();
  // The identity with row 2 = t.
  void set_translation(const Vec2C& t);
  // The identity with m00 = s.x and m11 = s.y.
  void set_scale(const Vec2C& s);
  // Counter-clockwise by `angle` radians: row 0 = (cos, sin), row 1 = (-sin, cos).
  void set_rotation(float angle);
  // A * B applies A first, then B.
  Transform2C operator*(const Transform2C& b) const;

  Vec2C row[3];
};

// The point transformed by `m`.
Vec2C operator*(const Vec2C& point, const Transform2C& m);
// Transforms `point` in place.
Vec2C& operator*=(Vec2C& point, const Transform2C& m);
