/*
 * Stateless arithmetic on spheres: fitting makes one from points, transforming moves it to another
 * space, merging grows one to hold another, and the ray and plane tests answer from centre and
 * radius alone.
 */
#include "engine/scene/SphereOps.hpp"

#include <cmath>

void SphereFitPoints(const Vector3* points, int count, Sphere& sphere) {
  if (count <= 0 || points == nullptr) {
    sphere.center = Vector3::ZERO;
    sphere.radius = 0.0f;
    return;
  }
  Vector3 lo = points[0], hi = points[0];
  for (int i = 1; i < count; ++i) {
    const Vector3& p = points[i];
    if (p.x < lo.x) lo.x = p.x;
    if (p.x > hi.x) hi.x = p.x;
    if (p.y < lo.y) lo.y = p.y;
    if (p.y > hi.y) hi.y = p.y;
    if (p.z < lo.z) lo.z = p.z;
    if (p.z > hi.z) hi.z = p.z;
  }
  Vector3 center = 0.5f * (lo + hi);
  float largest = 0.0f;
  // A second pass is needed because the radius is measured from the finished centre; comparing
  // squared lengths leaves a single square root for the end.
  for (int i = 0; i < count; ++i) {
    float d2 = (points[i] - center).SquaredLength();
    if (d2 > largest) largest = d2;
  }
  sphere.center = center;
  sphere.radius = std::sqrt(largest);
}

void SphereTransform(const Sphere& sphere, const Matrix3& rotation, const Vector3& translation, float scale,
                     Sphere& out) {
  out.center = scale * (rotation * sphere.center) + translation;
  out.radius = std::fabs(scale) * sphere.radius;
}

void SphereMerge(const Sphere& a, Sphere& b) {
  Vector3 d = b.center - a.center;
  float length2 = d.SquaredLength();
  float dr = a.radius - b.radius;
  float dr2 = dr * dr;
  if (dr >= 0.0f && dr2 >= length2) {
    b = a;  // b lies inside a
    return;
  }
  if (dr < 0.0f && dr2 >= length2) return;  // a lies inside b
  float length = std::sqrt(length2);
  // The result spans both far ends. With a at x = 0, radius 1, and b at x = 4, radius 3, dr is -2,
  // the factor 6/8 puts the centre at 3, and the radius becomes 4, covering -1 to 7. For a tiny
  // length the centre stays, which avoids dividing by nearly zero.
  if (length > 1e-6f) b.center = a.center + ((length - dr) / (2.0f * length)) * d;
  b.radius = 0.5f * (length + a.radius + b.radius);
}

bool SphereMeetsRay(const Sphere& sphere, const Vector3& origin, const Vector3& direction) {
  Vector3 q = origin - sphere.center;
  float a = q.SquaredLength() - sphere.radius * sphere.radius;
  if (a <= 0.0f) return true;  // the origin is inside or on the sphere
  float b = q.Dot(direction);
  if (b >= 0.0f) return false;  // pointing away
  // For a unit direction, |q|^2 - b^2 is the squared distance from the centre to the ray's line,
  // so this holds when that distance is at most the radius.
  return b * b >= a;
}

int SphereWhichSide(const Plane& plane, const Sphere& sphere) {
  float d = plane.normal.Dot(sphere.center) - plane.constant;
  if (d <= -sphere.radius) return 2;
  if (d >= sphere.radius) return 1;
  return 0;
}
