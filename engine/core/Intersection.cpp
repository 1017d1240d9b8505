#include "engine/core/Intersection.hpp"

#include <cmath>
#include <vector>

// ---------------------------------------------------------------------------------------
// Static tests

bool OrientedBox::TestIntersection(const OrientedBox& box0, const OrientedBox& box1) {
  // A pair of axes this close to parallel makes the cross-product axes meaningless; the face
  // axes alone decide then.
  const float cutoff = 0.999999f;
  const Vector3* A = box0.axis;
  const Vector3* B = box1.axis;
  const float* a = box0.extent;
  const float* b = box1.extent;
  Vector3 D = box1.center - box0.center;
  float c[3][3], absC[3][3], AD[3];
  bool parallel = false;

  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      c[i][j] = A[i].Dot(B[j]);
      absC[i][j] = std::fabs(c[i][j]);
      if (absC[i][j] > cutoff) parallel = true;
    }
    AD[i] = A[i].Dot(D);
    float r1 = b[0] * absC[i][0] + b[1] * absC[i][1] + b[2] * absC[i][2];
    if (std::fabs(AD[i]) > a[i] + r1) return false;
  }
  for (int j = 0; j < 3; ++j) {
    float r0 = a[0] * absC[0][j] + a[1] * absC[1][j] + a[2] * absC[2][j];
    if (std::fabs(B[j].Dot(D)) > r0 + b[j]) return false;
  }
  if (parallel) return true;

  // A_i x B_j = c[i1][j] A_i2 - c[i2][j] A_i1, in the order (0,0), (0,1), ..., (2,2).
  for (int i = 0; i < 3; ++i) {
    int i1 = (i + 1) % 3, i2 = (i + 2) % 3;
    for (int j = 0; j < 3; ++j) {
      int j1 = (j + 1) % 3, j2 = (j + 2) % 3;
      float r = std::fabs(AD[i2] * c[i1][j] - AD[i1] * c[i2][j]);
      float r0 = a[i1] * absC[i2][j] + a[i2] * absC[i1][j];
      float r1 = b[j1] * absC[i][j2] + b[j2] * absC[i][j1];
      if (r > r0 + r1) return false;
    }
  }
  return true;
}

void Frustum::Update() {
  ratio = farDistance / nearDistance;
  m2l = -2.0f * leftBound * farDistance;
  m2u = -2.0f * upBound * farDistance;
}

bool Frustum::TestIntersection(const Frustum& frustum, const OrientedBox& box) {
  const float n = frustum.nearDistance, f = frustum.farDistance;
  if (!(n > 0.0f) || !(f >= n)) return true;
  const float ratio = f / n;
  const float l = frustum.leftBound, u = frustum.upBound;
  const Vector3& L = frustum.left;
  const Vector3& U = frustum.up;
  const Vector3& D = frustum.direction;
  const Vector3 delta = box.center - frustum.origin;

  // On an axis M (not necessarily unit) the near rectangle projects to
  // n (M.D) +- (l |M.L| + u |M.U|); the frustum is that rectangle scaled by z/n for z in
  // [n, f], so a negative lower end and a positive upper end grow by ratio. Touching
  // intervals intersect, and a zero axis never separates.
  auto separates = [&](const Vector3& M) {
    float center = n * M.Dot(D);
    float radius = l * std::fabs(M.Dot(L)) + u * std::fabs(M.Dot(U));
    float lo = center - radius, hi = center + radius;
    if (lo < 0.0f) lo *= ratio;
    if (hi > 0.0f) hi *= ratio;
    float boxCenter = M.Dot(delta);
    float boxRadius = box.extent[0] * std::fabs(M.Dot(box.axis[0])) +
                      box.extent[1] * std::fabs(M.Dot(box.axis[1])) +
                      box.extent[2] * std::fabs(M.Dot(box.axis[2]));
    return boxCenter + boxRadius < lo || boxCenter - boxRadius > hi;
  };

  if (separates(D)) return false;
  // Side normals: their intervals are [m2l, 0] and [m2u, 0].
  if (separates(n * L - l * D) || separates(-n * L - l * D) || separates(n * U - u * D) ||
      separates(-n * U - u * D))
    return false;
  for (int i = 0; i < 3; ++i)
    if (separates(box.axis[i])) return false;
  for (int i = 0; i < 3; ++i)
    if (separates(box.axis[i].Cross(L))) return false;
  for (int i = 0; i < 3; ++i)
    if (separates(box.axis[i].Cross(U))) return false;
  const Vector3 edges[4] = {n * D + l * L + u * U, n * D + l * L - u * U, n * D - l * L + u * U,
                            n * D - l * L - u * U};
  for (int i = 0; i < 3; ++i)
    for (const Vector3& edge : edges)
      if (separates(box.axis[i].Cross(edge))) return false;
  return true;
}

// ---------------------------------------------------------------------------------------
// Moving boxes, written once for float and double

namespace {

template <class Real>
struct Precision;
template <>
struct Precision<float> {
  using Vector = Vector3;
  using Box = OrientedBox;
  static constexpr float TOLERANCE = Math::EPSILON;
};
template <>
struct Precision<double> {
  using Vector = Vector3d;
  using Box = OrientedBoxd;
  static constexpr double TOLERANCE = 2.220446e-16;
};

// The features of a box at the ends of its interval on an axis. Rows 0-5 are faces (kind 6)
// by the pair of zero components (d0 d1, d0 d2, d1 d2), each first for the remaining
// component <= 0, then > 0. Rows 6-17 are edges (kind 7) by the zero component (d0, d1, d2),
// each for the signs of the other two in increasing order: (<= 0, <= 0), (<= 0, > 0),
// (> 0, <= 0), (> 0, > 0). Vertex k has bit i set when it lies on the + side of axis i.
constexpr int CONFIGURATION_TABLE[18][8] = {
    {6, 7, 5, 4, 0, 1, 3, 2},     {0, 1, 3, 2, 6, 7, 5, 4},     {2, 3, 7, 6, 4, 5, 1, 0},
    {4, 5, 1, 0, 2, 3, 7, 6},     {5, 7, 3, 1, 0, 2, 6, 4},     {0, 2, 6, 4, 5, 7, 3, 1},
    {6, 7, -1, -1, -1, -1, 0, 1}, {2, 3, -1, -1, -1, -1, 4, 5}, {4, 5, -1, -1, -1, -1, 2, 3},
    {0, 1, -1, -1, -1, -1, 6, 7}, {5, 7, -1, -1, -1, -1, 0, 2}, {1, 3, -1, -1, -1, -1, 4, 6},
    {4, 6, -1, -1, -1, -1, 1, 3}, {0, 2, -1, -1, -1, -1, 5, 7}, {3, 7, -1, -1, -1, -1, 0, 4},
    {1, 5, -1, -1, -1, -1, 2, 6}, {2, 6, -1, -1, -1, -1, 1, 5}, {0, 4, -1, -1, -1, -1, 3, 7},
};

template <class Real, class Vec, class Box>
Vec BoxVertex(const Box& box, int k) {
  Vec p = box.center;
  for (int i = 0; i < 3; ++i) p += ((k >> i) & 1 ? box.extent[i] : -box.extent[i]) * box.axis[i];
  return p;
}

template <class Real>
void Configure(const typename Precision<Real>::Vector& axis, const typename Precision<Real>::Box& box,
               ContactConfigurationT<Real>& out) {
  const Real tol = Precision<Real>::TOLERANCE;
  Real d[3];
  bool zero[3];
  int zeros = 0;
  Real radius = 0;
  for (int i = 0; i < 3; ++i) {
    d[i] = axis.Dot(box.axis[i]);
    zero[i] = std::fabs(d[i]) < tol;
    if (zero[i]) ++zeros;
    else radius += box.extent[i] * std::fabs(d[i]);
  }
  Real center = axis.Dot(box.center);
  out.min = center - radius;
  out.max = center + radius;

  auto positive = [&](int i) { return d[i] > 0 ? 1 : 0; };
  int row;
  if (zeros >= 2) {
    out.kind = ContactConfigurationT<Real>::FACE;
    // Three zeros cannot arise for a unit axis: answered like zeros in d0 and d1.
    if (zero[0] && zero[1]) row = 0 + positive(2);
    else if (zero[0] && zero[2]) row = 2 + positive(1);
    else row = 4 + positive(0);
  } else if (zeros == 1) {
    out.kind = ContactConfigurationT<Real>::EDGE;
    if (zero[0]) row = 6 + 2 * positive(1) + positive(2);
    else if (zero[1]) row = 10 + 2 * positive(0) + positive(2);
    else row = 14 + 2 * positive(0) + positive(1);
  } else {
    out.kind = ContactConfigurationT<Real>::VERTEX;
    int k = (d[0] <= 0 ? 1 : 0) + (d[1] <= 0 ? 2 : 0) + (d[2] <= 0 ? 4 : 0);
    for (int& index : out.index) index = -1;
    out.index[0] = k;
    out.index[7] = 7 - k;
    return;
  }
  for (int i = 0; i < 8; ++i) out.index[i] = CONFIGURATION_TABLE[row][i];
}

template <class Real>
bool UpdateContact(const typename Precision<Real>::Vector& axis, const typename Precision<Real>::Vector& velocity,
                   const ContactConfigurationT<Real>& c0, const ContactConfigurationT<Real>& c1, Real tmax,
                   Real& tfirst, Real& tlast, int& side, ContactConfigurationT<Real>& first0,
                   ContactConfigurationT<Real>& first1) {
  const Real speed = velocity.Dot(axis);
  const Real umin = c0.min, umax = c0.max, vmin = c1.min, vmax = c1.max;
  Real t;
  if (vmax < umin) {
    // box1 on the negative side: it must move in the + direction to meet box0.
    if (speed <= 0) return false;
    t = (umin - vmax) / speed;
    if (t > tfirst) {
      tfirst = t;
      side = 0;
      first0 = c0;
      first1 = c1;
    }
    if (tfirst > tmax) return false;
    t = (umax - vmin) / speed;
    if (t < tlast) tlast = t;
  } else if (umax < vmin) {
    if (speed >= 0) return false;
    t = (umax - vmin) / speed;
    if (t > tfirst) {
      tfirst = t;
      side = 1;
      first0 = c0;
      first1 = c1;
    }
    if (tfirst > tmax) return false;
    t = (umin - vmax) / speed;
    if (t < tlast) tlast = t;
  } else if (speed > 0) {
    t = (umax - vmin) / speed;
    if (t < tlast) tlast = t;
  } else if (speed < 0) {
    t = (umin - vmax) / speed;
    if (t < tlast) tlast = t;
  } else {
    return true;
  }
  return tfirst <= tlast;
}

template <class Real>
void Clip(const typename Precision<Real>::Vector& normal, Real constant, int& count,
          typename Precision<Real>::Vector* points, int capacity) {
  using Vec = typename Precision<Real>::Vector;
  if (points == nullptr || capacity <= 0 || count <= 0) {
    count = 0;
    return;
  }
  if (count > capacity) count = capacity;
  const Real slack = std::fabs(constant) * Precision<Real>::TOLERANCE;
  std::vector<Real> value(count);
  int kept = 0;
  for (int i = 0; i < count; ++i) {
    value[i] = normal.Dot(points[i]) - constant + slack;
    if (value[i] >= 0) ++kept;
  }
  if (kept == count) return;
  if (kept == 0) {
    count = 0;
    return;
  }
  auto crossing = [&](int i, int j) {
    Real t = value[i] / (value[i] - value[j]);
    return points[i] + t * (points[j] - points[i]);
  };
  if (count == 2) {
    // A segment: the dropped end moves to the crossing point.
    if (value[0] >= 0) points[1] = crossing(0, 1);
    else points[0] = crossing(0, 1);
    return;
  }
  std::vector<Vec> out;
  out.reserve(count + 2);
  for (int i = 0; i < count; ++i) {
    int j = i + 1 < count ? i + 1 : 0;
    bool keepI = value[i] >= 0, keepJ = value[j] >= 0;
    if (keepI) out.push_back(points[i]);
    if (keepI != keepJ) out.push_back(crossing(i, j));
  }
  int n = static_cast<int>(out.size()) < capacity ? static_cast<int>(out.size()) : capacity;
  for (int i = 0; i < n; ++i) points[i] = out[i];
  count = n;
}

// The points of a feature (1 vertex, 2 edge ends, 4 face corners) at the minimum or maximum.
template <class Real>
int Feature(const ContactConfigurationT<Real>& c, bool atMinimum, const typename Precision<Real>::Box& box,
            typename Precision<Real>::Vector out[4]) {
  using Vec = typename Precision<Real>::Vector;
  if (c.kind == ContactConfigurationT<Real>::FACE) {
    for (int k = 0; k < 4; ++k) out[k] = BoxVertex<Real, Vec>(box, c.index[atMinimum ? k : 4 + k]);
    return 4;
  }
  if (c.kind == ContactConfigurationT<Real>::EDGE) {
    out[0] = BoxVertex<Real, Vec>(box, c.index[atMinimum ? 0 : 6]);
    out[1] = BoxVertex<Real, Vec>(box, c.index[atMinimum ? 1 : 7]);
    return 2;
  }
  out[0] = BoxVertex<Real, Vec>(box, c.index[atMinimum ? 0 : 7]);
  return 1;
}

// Clips points[0 .. count-1] (a segment or a polygon) to the prism over a face: the planes
// through each corner whose normal is the next edge vector, keeping the inner side.
template <class Real>
void ClipToFace(const typename Precision<Real>::Vector face[4], int& count, typename Precision<Real>::Vector* points,
                int capacity) {
  for (int k = 0; k < 4 && count > 0; ++k) {
    const auto& previous = face[(k + 3) % 4];
    auto normal = face[k] - previous;
    Clip<Real>(normal, normal.Dot(previous), count, points, capacity);
  }
}

template <class Real>
void ContactSet(const typename Precision<Real>::Box& box0, const typename Precision<Real>::Box& box1, int side,
                const ContactConfigurationT<Real>& c0, const ContactConfigurationT<Real>& c1,
                const typename Precision<Real>::Vector& velocity0, const typename Precision<Real>::Vector& velocity1,
                Real tfirst, int& count, typename Precision<Real>::Vector points[8]) {
  using Vec = typename Precision<Real>::Vector;
  typename Precision<Real>::Box moved0 = box0, moved1 = box1;
  moved0.center += tfirst * velocity0;
  moved1.center += tfirst * velocity1;
  // Side 0: box1 below box0 on the axis, so box0's minimum feature faces box1's maximum.
  Vec f0[4], f1[4];
  int n0 = Feature(c0, side == 0, moved0, f0);
  int n1 = Feature(c1, side != 0, moved1, f1);

  if (n0 == 1) {
    points[0] = f0[0];
    count = 1;
  } else if (n1 == 1) {
    points[0] = f1[0];
    count = 1;
  } else if (n0 == 2 && n1 == 2 && (f1[1] - f1[0]).SquaredLength() == 0) {
    // box1's edge has zero length (a zero extent): it touches in that one point. (The slab
    // of a zero edge below would keep all of box0's edge.)
    points[0] = f1[0];
    count = 1;
  } else if (n0 == 2 && n1 == 2) {
    const Vec d = f0[1] - f0[0], e = f1[1] - f1[0], m = d.Cross(e);
    // Zero-length edges count as parallel (<=), so no division by |m|^2 = 0 follows; nor
    // when the plane's normal m x d underflows for an edge of vanishing length.
    const Vec normal = m.Cross(d);
    const Real denominator = normal.Dot(e);  // |m|^2
    if (m.SquaredLength() <= d.SquaredLength() * e.SquaredLength() * Precision<Real>::TOLERANCE ||
        !(std::fabs(denominator) > 0)) {
      points[0] = f0[0];
      points[1] = f0[1];
      count = 2;
      Clip<Real>(e, e.Dot(f1[0]), count, points, 8);
      Clip<Real>(-e, -e.Dot(f1[1]), count, points, 8);
    } else {
      Real t = normal.Dot(f0[0] - f1[0]) / denominator;
      points[0] = f1[0] + t * e;
      count = 1;
    }
  } else if (n0 == 2) {
    points[0] = f0[0];
    points[1] = f0[1];
    count = 2;
    ClipToFace<Real>(f1, count, points, 8);
  } else if (n1 == 2) {
    points[0] = f1[0];
    points[1] = f1[1];
    count = 2;
    ClipToFace<Real>(f0, count, points, 8);
  } else {
    for (int k = 0; k < 4; ++k) points[k] = f0[k];
    count = 4;
    ClipToFace<Real>(f1, count, points, 8);
  }
}

}  // namespace

Vector3 GetBoxVertex(const OrientedBox& box, int k) { return BoxVertex<float, Vector3>(box, k); }
Vector3d GetBoxVertex(const OrientedBoxd& box, int k) { return BoxVertex<double, Vector3d>(box, k); }

void GetBoxConfiguration(const Vector3& axis, const OrientedBox& box, ContactConfiguration& configuration) {
  Configure<float>(axis, box, configuration);
}
void GetBoxConfiguration(const Vector3d& axis, const OrientedBoxd& box, ContactConfigurationd& configuration) {
  Configure<double>(axis, box, configuration);
}

bool UpdateFirstContact(const Vector3& axis, const Vector3& velocity, const ContactConfiguration& configuration0,
                        const ContactConfiguration& configuration1, float tmax, float& tfirst, float& tlast,
                        int& side, ContactConfiguration& firstConfiguration0,
                        ContactConfiguration& firstConfiguration1) {
  return UpdateContact<float>(axis, velocity, configuration0, configuration1, tmax, tfirst, tlast, side,
                              firstConfiguration0, firstConfiguration1);
}
bool UpdateFirstContact(const Vector3d& axis, const Vector3d& velocity, const ContactConfigurationd& configuration0,
                        const ContactConfigurationd& configuration1, double tmax, double& tfirst, double& tlast,
                        int& side, ContactConfigurationd& firstConfiguration0,
                        ContactConfigurationd& firstConfiguration1) {
  return UpdateContact<double>(axis, velocity, configuration0, configuration1, tmax, tfirst, tlast, side,
                               firstConfiguration0, firstConfiguration1);
}

bool TestMovingBoxesOnAxis(const Vector3& axis, const OrientedBox& box0, const OrientedBox& box1,
                           const Vector3& velocity, float tmax, float& tfirst, float& tlast, int& side,
                           ContactConfiguration& firstConfiguration0, ContactConfiguration& firstConfiguration1) {
  ContactConfiguration c0, c1;
  Configure<float>(axis, box0, c0);
  Configure<float>(axis, box1, c1);
  return UpdateContact<float>(axis, velocity, c0, c1, tmax, tfirst, tlast, side, firstConfiguration0,
                              firstConfiguration1);
}
bool TestMovingBoxesOnAxis(const Vector3d& axis, const OrientedBoxd& box0, const OrientedBoxd& box1,
                           const Vector3d& velocity, double tmax, double& tfirst, double& tlast, int& side,
                           ContactConfigurationd& firstConfiguration0, ContactConfigurationd& firstConfiguration1) {
  ContactConfigurationd c0, c1;
  Configure<double>(axis, box0, c0);
  Configure<double>(axis, box1, c1);
  return UpdateContact<double>(axis, velocity, c0, c1, tmax, tfirst, tlast, side, firstConfiguration0,
                               firstConfiguration1);
}

void FindBoxContactSet(const OrientedBox& box0, const OrientedBox& box1, int side,
                       const ContactConfiguration& configuration0, const ContactConfiguration& configuration1,
                       const Vector3& velocity0, const Vector3& velocity1, float tfirst, int& count,
                       Vector3 points[8]) {
  ContactSet<float>(box0, box1, side, configuration0, configuration1, velocity0, velocity1, tfirst, count, points);
}
void FindBoxContactSet(const OrientedBoxd& box0, const OrientedBoxd& box1, int side,
                       const ContactConfigurationd& configuration0, const ContactConfigurationd& configuration1,
                       const Vector3d& velocity0, const Vector3d& velocity1, double tfirst, int& count,
                       Vector3d points[8]) {
  ContactSet<double>(box0, box1, side, configuration0, configuration1, velocity0, velocity1, tfirst, count,
                     points);
}

void ClipConvexPolygonAgainstPlane(const Vector3& normal, float constant, int& count, Vector3* points,
                                   int capacity) {
  Clip<float>(normal, constant, count, points, capacity);
}
void ClipConvexPolygonAgainstPlane(const Vector3d& normal, double constant, int& count, Vector3d* points,
                                   int capacity) {
  Clip<double>(normal, constant, count, points, capacity);
}
