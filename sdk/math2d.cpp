/*
 * Does the arithmetic for comparing vectors, clipping boxes and moving points. Points are row
 * vectors, so the left factor of a product acts first. The transform setters begin with the
 * identity because a new transform is all zeros.
 */
#include "sdk/math2d.hpp"

#include <algorithm>
#include <cmath>

namespace {

// Written as two ordered tests rather than `a != b`, so that NaN is never "different".
bool differs(float a, float b) { return a < b || a > b; }

}  // namespace

Vec2C::~Vec2C() = default;

bool Vec2C::operator==(const Vec2C& other) const {
  return !differs(x, other.x) && !differs(y, other.y);
}

Vec3C::~Vec3C() = default;

bool Vec3C::operator==(const Vec3C& other) const {
  return !differs(x, other.x) && !differs(y, other.y) && !differs(z, other.z);
}

Box2C::~Box2C() = default;

Box2C Box2C::normalize() const {
  const Vec2C& a = corner[0];
  const Vec2C& b = corner[1];
  return Box2C(Vec2C(std::min(a.x, b.x), std::min(a.y, b.y)),
               Vec2C(std::max(a.x, b.x), std::max(a.y, b.y)));
}

Box2C Box2C::trim(const Box2C& bounds) const {
  // The tests below take corner 0 as the minimum. With bounds 0 to 10, an x range given as 15 to
  // 12 becomes 12 to 15 and collapses to 10 to 10; a range of -5 to 4 is just clamped to 0 to 4.
  Box2C box = normalize();
  Vec2C& lo = box.corner[0];
  Vec2C& hi = box.corner[1];
  const Vec2C& bounds_lo = bounds.corner[0];
  const Vec2C& bounds_hi = bounds.corner[1];
  // The collapse tests come first and in this order, then the clamps.
  if (!(hi.x >= bounds_lo.x)) lo.x = hi.x = bounds_lo.x;
  // Negated so that a NaN maximum also collapses onto the lower edge.
  if (!(hi.y >= bounds_lo.y)) lo.y = hi.y = bounds_lo.y;
  if (lo.x > bounds_hi.x) lo.x = hi.x = bounds_hi.x;
  if (lo.y > bounds_hi.y) lo.y = hi.y = bounds_hi.y;
  lo.x = std::max(lo.x, bounds_lo.x);
  lo.y = std::max(lo.y, bounds_lo.y);
  hi.x = std::min(hi.x, bounds_hi.x);
  hi.y = std::min(hi.y, bounds_hi.y);
  return box;
}

Transform2C::~Transform2C() = default;

void Transform2C::set_identity() {
  row[0] = Vec2C(1.0f, 0.0f);
  row[1] = Vec2C(0.0f, 1.0f);
  row[2] = Vec2C(0.0f, 0.0f);
}

void Transform2C::set_translation(const Vec2C& t) {
  set_identity();
  row[2] = t;
}

void Transform2C::set_scale(const Vec2C& s) {
  set_identity();
  row[0].x = s.x;
  row[1].y = s.y;
}

void Transform2C::set_rotation(float angle) {
  const float c = std::cos(angle);
  const float s = std::sin(angle);
  set_identity();
  row[0] = Vec2C(c, s);
  // A quarter turn gives the rows (0, 1) and (-1, 0), taking the point (1, 0) to (0, 1).
  row[1] = Vec2C(-s, c);
}

Transform2C Transform2C::operator*(const Transform2C& b) const {
  Transform2C r;
  for (int i = 0; i < 3; ++i) {
    const Vec2C& a = row[i];
    r.row[i].x = a.x * b.row[0].x + a.y * b.row[1].x;
    r.row[i].y = a.x * b.row[0].y + a.y * b.row[1].y;
  }
  // The translation of `b` belongs to row 2 alone, which the loop has already passed through b's
  // linear part. Scaling by 2, then moving by 3, takes x = 1 to 5; the opposite order gives 8.
  r.row[2].x += b.row[2].x;
  r.row[2].y += b.row[2].y;
  return r;
}

Vec2C operator*(const Vec2C& p, const Transform2C& m) {
  return Vec2C(p.x * m.row[0].x + p.y * m.row[1].x + m.row[2].x,
               p.x * m.row[0].y + p.y * m.row[1].y + m.row[2].y);
}

Vec2C& operator*=(Vec2C& p, const Transform2C& m) {
  p = p * m;
  return p;
}
