#pragma once
// Intersection of oriented boxes: the static box-box test (OrientedBox::TestIntersection,
// declared with the box), the box against a view frustum, and moving boxes: a box's
// projection onto an axis with its contact configuration, the first time of contact of two
// boxes moving with constant velocities, and the points where they touch then. The
// moving-box routines exist in float (tolerance Math::EPSILON) and in double (2.220446e-16).

#include "engine/core/Containment.hpp"

// The double-precision box: the layout of OrientedBox with doubles.
class OrientedBoxd {
 public:
  Vector3d center;
  Vector3d axis[3] = {{1.0, 0.0, 0.0}, {0.0, 1.0, 0.0}, {0.0, 0.0, 1.0}};
  double extent[3] = {};
};

// A box's interval [min, max] on an axis and the features at its ends. kind 6: a face,
// index[0..3] at the minimum and index[4..7] at the maximum, each in cyclic order; kind 7:
// an edge, index[0], index[1] at the minimum and index[6], index[7] at the maximum; kind 8:
// a vertex, index[0] at the minimum and index[7] at the maximum. Unused entries are -1.
// Vertex k of a box is center + sum s_i extent[i] axis[i], s_i = +1 when bit i of k is set.
template <class Real>
class ContactConfigurationT {
 public:
  enum { FACE = 6, EDGE = 7, VERTEX = 8 };
  int kind = VERTEX;
  int index[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
  Real min = 0;
  Real max = 0;
};
using ContactConfiguration = ContactConfigurationT<float>;
using ContactConfigurationd = ContactConfigurationT<double>;

// E + x L + y U + z D with near <= z <= far, |x| <= left z / near, |y| <= up z / near.
// L, U, D are unit and orthogonal. Update() recomputes the derived values after a change;
// TestIntersection takes the ratio from near and far itself, so it never sees stale ones.
class Frustum {
 public:
  Vector3 origin;
  Vector3 left = Vector3::UNIT_X;
  Vector3 up = Vector3::UNIT_Y;
  Vector3 direction = Vector3::UNIT_Z;
  float leftBound = 1.0f;
  float upBound = 1.0f;
  float nearDistance = 1.0f;
  float farDistance = 2.0f;
  // far / near, -2 left far, -2 up far.
  float ratio = 2.0f;
  float m2l = -4.0f;
  float m2u = -4.0f;

  void Update();
  // Separating axes (26): false when one of them separates the frustum and the box. A frustum
  // with near <= 0 or far < near answers true: it never culls what might be visible.
  static bool TestIntersection(const Frustum& frustum, const OrientedBox& box);
};

Vector3 GetBoxVertex(const OrientedBox& box, int k);
Vector3d GetBoxVertex(const OrientedBoxd& box, int k);

void GetBoxConfiguration(const Vector3& axis, const OrientedBox& box, ContactConfiguration& configuration);
void GetBoxConfiguration(const Vector3d& axis, const OrientedBoxd& box, ContactConfigurationd& configuration);

// velocity is box1's velocity relative to box0. tfirst and tlast narrow the contact interval
// (start them at 0 and tmax); side becomes 0 when box1 meets box0 from the negative side of
// the axis, 1 from the positive side, and the configurations at first contact are copied
// when this axis sets tfirst. false when the boxes do not meet before tmax on this axis.
bool UpdateFirstContact(const Vector3& axis, const Vector3& velocity, const ContactConfiguration& configuration0,
                        const ContactConfiguration& configuration1, float tmax, float& tfirst, float& tlast,
                        int& side, ContactConfiguration& firstConfiguration0,
                        ContactConfiguration& firstConfiguration1);
bool UpdateFirstContact(const Vector3d& axis, const Vector3d& velocity, const ContactConfigurationd& configuration0,
                        const ContactConfigurationd& configuration1, double tmax, double& tfirst, double& tlast,
                        int& side, ContactConfigurationd& firstConfiguration0,
                        ContactConfigurationd& firstConfiguration1);

bool TestMovingBoxesOnAxis(const Vector3& axis, const OrientedBox& box0, const OrientedBox& box1,
                           const Vector3& velocity, float tmax, float& tfirst, float& tlast, int& side,
                           ContactConfiguration& firstConfiguration0, ContactConfiguration& firstConfiguration1);
bool TestMovingBoxesOnAxis(const Vector3d& axis, const OrientedBoxd& box0, const OrientedBoxd& box1,
                           const Vector3d& velocity, double tmax, double& tfirst, double& tlast, int& side,
                           ContactConfigurationd& firstConfiguration0, ContactConfigurationd& firstConfiguration1);

// The points where the boxes touch at tfirst (each moved by tfirst times its velocity):
// at most 8, written to points[0 .. count-1].
void FindBoxContactSet(const OrientedBox& box0, const OrientedBox& box1, int side,
                       const ContactConfiguration& configuration0, const ContactConfiguration& configuration1,
                       const Vector3& velocity0, const Vector3& velocity1, float tfirst, int& count,
                       Vector3 points[8]);
void FindBoxContactSet(const OrientedBoxd& box0, const OrientedBoxd& box1, int side,
                       const ContactConfigurationd& configuration0, const ContactConfigurationd& configuration1,
                       const Vector3d& velocity0, const Vector3d& velocity1, double tfirst, int& count,
                       Vector3d points[8]);

// Keeps the part of a convex polygon (points in order; two points are a segment) where
// normal . P - constant + |constant| tolerance >= 0. Never writes more than `capacity`
// points: crossings that do not fit are dropped.
void ClipConvexPolygonAgainstPlane(const Vector3& normal, float constant, int& count, Vector3* points,
                                   int capacity);
void ClipConvexPolygonAgainstPlane(const Vector3d& normal, double constant, int& count, Vector3d* points,
                                   int capacity);
