#pragma once
// The sphere operations of the scene graph's bounds: fit, transform, merge, ray test, plane
// side.

#include "engine/core/Containment.hpp"
#include "engine/core/Matrix3.hpp"
#include "engine/core/Plane.hpp"

// Centre the middle of the points' axis-aligned box, radius the largest distance from it to
// a point; count <= 0 (or no points) gives centre (0, 0, 0) and radius 0.
void SphereFitPoints(const Vector3* points, int count, Sphere& sphere);
// centre' = s (R centre) + T, radius' = |s| radius: a mirroring scale keeps the radius
// positive.
void SphereTransform(const Sphere& sphere, const Matrix3& rotation, const Vector3& translation, float scale,
                     Sphere& out);
// Replaces b by a sphere holding a and b.
void SphereMerge(const Sphere& a, Sphere& b);
// True when the ray origin + t direction (t >= 0) meets the sphere. The direction must be
// unit length: the test compares terms that assume it.
bool SphereMeetsRay(const Sphere& sphere, const Vector3& origin, const Vector3& direction);
// 2 when the sphere lies wholly on the plane's negative side, 1 wholly on its positive side,
// 0 when it straddles (touching the plane from one side counts as that side).
int SphereWhichSide(const Plane& plane, const Sphere& sphere);
