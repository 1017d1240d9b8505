#pragma once
// The shapes behind the bounding volumes (sphere, capsule, swept rectangle, oriented box),
// their point tests, and the fits to flagged point sets: a fit takes (count, points, flags),
// uses only the points whose flag is non-zero, and returns false (leaving its outputs as
// they were) when count < 1 or no point is flagged.

#include <cstdint>

#include "engine/core/Distance.hpp"

class Sphere {
 public:
  Vector3 center;
  float radius = 0.0f;

  // |point - center|^2 <= radius^2 + tolerance (the tolerance is added to the squared radius).
  bool Contains(const Vector3& point, float tolerance) const;
  static bool TestIntersection(const Sphere& a, const Sphere& b);
};

// The points within radius of its segment; a zero direction makes it a sphere.
class Capsule : public Segment {
 public:
  float radius = 0.0f;
};

// The points within radius of its rectangle.
class SweptRectangle : public Rectangle {
 public:
  float radius = 0.0f;
};

// center + sum a_i axis[i] with |a_i| <= extent[i]; the axes are unit and orthogonal.
class OrientedBox {
 public:
  Vector3 center;
  Vector3 axis[3] = {Vector3::UNIT_X, Vector3::UNIT_Y, Vector3::UNIT_Z};
  float extent[3] = {};

  // |axis[i] . (point - center)| <= extent[i] + tolerance on every axis.
  bool Contains(const Vector3& point, float tolerance) const;
  // Separating axes (Intersection.cpp): false when one of the 15 axes separates the boxes.
  static bool TestIntersection(const OrientedBox& box0, const OrientedBox& box1);
};

// Centre the mean of the flagged points, radius the largest distance from it.
bool ContSphereAverage(int count, const Vector3* points, const uint8_t* flags, Sphere& sphere);
// Least-squares line: origin the mean, direction the unit direction of largest spread.
bool OrthogonalLineFit(int count, const Vector3* points, const uint8_t* flags, Vector3& origin,
                       Vector3& direction);
// Mean and covariance axes: axes[i] with its eigenvalue in extents[i], increasing, so axis 0
// has the least spread and axis 2 the most.
bool GaussPointsFit(int count, const Vector3* points, const uint8_t* flags, Vector3& center, Vector3 axes[3],
                    float extents[3]);
bool ContCapsule(int count, const Vector3* points, const uint8_t* flags, Capsule& capsule);
bool ContSweptRectangle(int count, const Vector3* points, const uint8_t* flags, SweptRectangle& rectangle);
bool ContOrientedBox(int count, const Vector3* points, const uint8_t* flags, OrientedBox& box);
