/*
 * Fits bounding shapes to the flagged points of an array, and tests points and spheres against the
 * finished shapes. The fits share one path: FlaggedMean rejects unusable input and gives the
 * centre, Covariance measures the spread around it, EigenSolver turns that spread into axes, and
 * the shape's own code projects the points on those axes to find lengths and radii. The sphere fit
 * needs only the mean. Each fit walks the points several times with the same flag test, so points
 * and flags must stay unchanged during a call.
 */
#include "engine/core/Containment.hpp"

#include <cmath>

#include "engine/core/EigenSolver.hpp"

bool Sphere::Contains(const Vector3& point, float tolerance) const {
  // The tolerance is in squared units: radius 2 with tolerance 0.1 accepts distances up to
  // sqrt(4.1), about 2.025, not 2.1.
  return (point - center).SquaredLength() <= radius * radius + tolerance;
}

bool Sphere::TestIntersection(const Sphere& a, const Sphere& b) {
  float sum = a.radius + b.radius;
  // Comparing squares saves the square root. Spheres that just touch count as intersecting.
  return (a.center - b.center).SquaredLength() <= sum * sum;
}

bool OrientedBox::Contains(const Vector3& point, float tolerance) const {
  Vector3 diff = point - center;
  // Here the tolerance is a plain length added to each half-width, unlike the one in
  // Sphere::Contains.
  for (int i = 0; i < 3; ++i)
    if (std::fabs(axis[i].Dot(diff)) > extent[i] + tolerance) return false;
  return true;
}

namespace {

// The mean of the flagged points; false when none is flagged.
bool FlaggedMean(int count, const Vector3* points, const uint8_t* flags, Vector3& mean, int& used) {
  if (count < 1 || points == nullptr || flags == nullptr) return false;
  Vector3 sum;
  used = 0;
  for (int i = 0; i < count; ++i) {
    if (!flags[i]) continue;
    sum += points[i];
    ++used;
  }
  // Leaving before the division keeps `mean` untouched, which is how the fits leave their outputs
  // alone on failure.
  if (used == 0) return false;
  mean = sum * (1.0f / static_cast<float>(used));
  return true;
}

// Means of the products of the flagged points' offsets from `center`: xx, xy, xz, yy, yz, zz.
void Covariance(int count, const Vector3* points, const uint8_t* flags, const Vector3& center, int used,
                float s[6]) {
  for (int k = 0; k < 6; ++k) s[k] = 0.0f;
  for (int i = 0; i < count; ++i) {
    if (!flags[i]) continue;
    Vector3 d = points[i] - center;
    s[0] += d.x * d.x;
    s[1] += d.x * d.y;
    s[2] += d.x * d.z;
    s[3] += d.y * d.y;
    s[4] += d.y * d.z;
    s[5] += d.z * d.z;
  }
  // `used` must be the non-zero count from FlaggedMean for the same flags.
  float inv = 1.0f / static_cast<float>(used);
  for (int k = 0; k < 6; ++k) s[k] *= inv;
}

Vector3 Column(const EigenSolver& solver, int column) {
  return {solver.GetEigenvector(0, column), solver.GetEigenvector(1, column), solver.GetEigenvector(2, column)};
}

}  // namespace

bool ContSphereAverage(int count, const Vector3* points, const uint8_t* flags, Sphere& sphere) {
  Vector3 center;
  int used = 0;
  if (!FlaggedMean(count, points, flags, center, used)) return false;
  // The sphere holds every flagged point but need not be the smallest: for x = 0, 0, 3 the mean is
  // 1 and the radius 2, where 1.5 around 1.5 would do.
  float largest = 0.0f;
  for (int i = 0; i < count; ++i) {
    if (!flags[i]) continue;
    float d2 = (points[i] - center).SquaredLength();
    if (d2 > largest) largest = d2;
  }
  sphere.center = center;
  sphere.radius = std::sqrt(largest);
  return true;
}

bool OrthogonalLineFit(int count, const Vector3* points, const uint8_t* flags, Vector3& origin,
                       Vector3& direction) {
  Vector3 mean;
  int used = 0;
  if (!FlaggedMean(count, points, flags, mean, used)) return false;
  float s[6];
  Covariance(count, points, flags, mean, used, s);
  EigenSolver solver;
  // The matrix is the trace of the covariance times identity, minus the covariance, so the
  // direction of largest spread has the smallest eigenvalue. Points spread only along x with s[0]
  // = 4 give the diagonal (0, 4, 4), and the 0 belongs to x. After the decreasing sort that vector
  // is column 2.
  solver(0, 0) = s[3] + s[5];
  solver(0, 1) = -s[1];
  solver(0, 2) = -s[2];
  solver(1, 0) = -s[1];
  solver(1, 1) = s[0] + s[5];
  solver(1, 2) = -s[4];
  solver(2, 0) = -s[2];
  solver(2, 1) = -s[4];
  solver(2, 2) = s[0] + s[3];
  solver.DecreasingSort();
  origin = mean;
  direction = Column(solver, 2);
  return true;
}

bool GaussPointsFit(int count, const Vector3* points, const uint8_t* flags, Vector3& center, Vector3 axes[3],
                    float extents[3]) {
  Vector3 mean;
  int used = 0;
  if (!FlaggedMean(count, points, flags, mean, used)) return false;
  float s[6];
  Covariance(count, points, flags, mean, used, s);
  EigenSolver solver;
  solver(0, 0) = s[0];
  solver(0, 1) = s[1];
  solver(0, 2) = s[2];
  solver(1, 0) = s[1];
  solver(1, 1) = s[3];
  solver(1, 2) = s[4];
  solver(2, 0) = s[2];
  solver(2, 1) = s[4];
  solver(2, 2) = s[5];
  // ContSweptRectangle relies on this order: it takes axis 0 as the thickness and axis 2 as the
  // longer side.
  solver.IncreasingSort();
  center = mean;
  for (int i = 0; i < 3; ++i) {
    // These are variances along the axes, not half-lengths, so the box and rectangle fits project
    // the points again to get real sizes.
    extents[i] = solver.GetEigenvalue(i);
    axes[i] = Column(solver, i);
  }
  return true;
}

bool ContCapsule(int count, const Vector3* points, const uint8_t* flags, Capsule& capsule) {
  Line line;
  if (!OrthogonalLineFit(count, points, flags, line.origin, line.direction)) return false;
  // The capsule's radius is fixed first, as the largest distance from the line. The segment is
  // then made as short as that radius allows.
  float r2 = 0.0f;
  for (int i = 0; i < count; ++i) {
    if (!flags[i]) continue;
    float d2 = SqrDistancePointLine(line, nullptr, points[i]);
    if (d2 > r2) r2 = d2;
  }
  Vector3 u, v, w = line.direction;
  Vector3::GenerateOrthonormalBasis(u, v, w, true);
  float lo = Math::MAX_REAL, hi = -Math::MAX_REAL;
  for (int i = 0; i < count; ++i) {
    if (!flags[i]) continue;
    Vector3 diff = points[i] - line.origin;
    float pu = u.Dot(diff), pv = v.Dot(diff), pw = w.Dot(diff);
    // A sphere of radius sqrt(r2) centred on the line covers this point when its centre lies
    // within rho of pw. The segment must therefore start at or below pw + rho and end at or above
    // pw - rho. The absolute value keeps rounding from putting a small negative under the root for
    // the farthest point.
    float rho = std::sqrt(std::fabs(r2 - (pu * pu + pv * pv)));
    if (pw + rho < lo) lo = pw + rho;
    if (pw - rho > hi) hi = pw - rho;
  }
  // When hi <= lo, any centre between them covers all the points, so the middle is used and the
  // capsule becomes a sphere.
  if (hi > lo) {
    capsule.origin = line.origin + lo * w;
    capsule.direction = (hi - lo) * w;
  } else {
    capsule.origin = line.origin + (0.5f * (lo + hi)) * w;
    capsule.direction = Vector3::ZERO;
  }
  capsule.radius = std::sqrt(r2);
  return true;
}

bool ContSweptRectangle(int count, const Vector3* points, const uint8_t* flags, SweptRectangle& rectangle) {
  Vector3 center, axes[3];
  float extents[3];
  if (!GaussPointsFit(count, points, flags, center, axes, extents)) return false;
  const Vector3& a0 = axes[0];  // least spread: the thickness
  const Vector3& a1 = axes[1];
  const Vector3& a2 = axes[2];  // most spread

  bool firstPoint = true;
  float wmin = 0.0f, wmax = 0.0f;
  for (int i = 0; i < count; ++i) {
    if (!flags[i]) continue;
    float w = a0.Dot(points[i] - center);
    if (firstPoint) {
      wmin = wmax = w;
      firstPoint = false;
    } else if (w < wmin) {
      wmin = w;
    } else if (w > wmax) {
      wmax = w;
    }
  }
  // Half the thickness becomes the radius, and the centre moves to the mid-plane, so |w| stays
  // within the radius up to rounding in the steps below.
  float radius = 0.5f * (wmax - wmin);
  float r2 = radius * radius;
  center += (0.5f * (wmax + wmin)) * a0;

  float amin = Math::MAX_REAL, amax = -Math::MAX_REAL;
  float bmin = Math::MAX_REAL, bmax = -Math::MAX_REAL;
  for (int i = 0; i < count; ++i) {
    if (!flags[i]) continue;
    Vector3 diff = points[i] - center;
    float u = a2.Dot(diff), v = a1.Dot(diff), w = a0.Dot(diff);
    float rho = std::sqrt(std::fabs(r2 - w * w));
    if (u + rho < amin) amin = u + rho;
    if (u - rho > amax) amax = u - rho;
    if (v + rho < bmin) bmin = v + rho;
    if (v - rho > bmax) bmax = v - rho;
  }
  // Crossed limits mean one position along that axis serves all the points, so the range shrinks
  // to its middle.
  if (amin >= amax) amin = amax = 0.5f * (amin + amax);
  if (bmin >= bmax) bmin = bmax = 0.5f * (bmin + bmax);

  // Points beyond a corner of the rectangle move that corner outward until they lie on the
  // swept sphere's surface.
  for (int i = 0; i < count; ++i) {
    if (!flags[i]) continue;
    Vector3 diff = points[i] - center;
    float u = a2.Dot(diff), v = a1.Dot(diff);
    float* ae;
    if (u > amax) ae = &amax;
    else if (u < amin) ae = &amin;
    else continue;
    float* be;
    if (v > bmax) be = &bmax;
    else if (v < bmin) be = &bmin;
    else continue;
    // The limits above treat each axis alone, so a point past both may still be out of reach of
    // the rounded corner. Points are taken in turn, and later ones see the corners already moved.
    float da = u - *ae, db = v - *be;
    float s = da * da + db * db;
    float w = a0.Dot(diff);
    // s > 0 for every point outside both ranges, unless its square underflows: such a
    // point lies on the corner to within rounding.
    if (s > 0.0f && r2 < s + w * w) {
      // With r2 = 25, w = 3, da = 6 and db = 8, s is 100 and k is -0.4. The corner lands 2.4 and
      // 3.2 short of the point, 4 away in the plane, and 16 + 9 = 25 puts the point on the
      // surface.
      float k = -std::sqrt(std::fabs((r2 - w * w) / s));
      *ae = u + da * k;
      *be = v + db * k;
    }
  }

  bool aRange = amax > amin, bRange = bmax > bmin;
  float aStart = aRange ? amin : 0.5f * (amin + amax);
  float bStart = bRange ? bmin : 0.5f * (bmin + bmax);
  // The origin is the low corner in both directions, and the edges run from it towards the high
  // limits.
  rectangle.origin = center + aStart * a2 + bStart * a1;
  rectangle.edge0 = aRange ? (amax - amin) * a2 : Vector3::ZERO;
  rectangle.edge1 = bRange ? (bmax - bmin) * a1 : Vector3::ZERO;
  rectangle.radius = radius;
  return true;
}

bool ContOrientedBox(int count, const Vector3* points, const uint8_t* flags, OrientedBox& box) {
  Vector3 center, axes[3];
  float extents[3];
  if (!GaussPointsFit(count, points, flags, center, axes, extents)) return false;
  bool firstPoint = true;
  float lo[3] = {}, hi[3] = {};
  for (int i = 0; i < count; ++i) {
    if (!flags[i]) continue;
    Vector3 diff = points[i] - center;
    for (int k = 0; k < 3; ++k) {
      float p = axes[k].Dot(diff);
      if (firstPoint) {
        lo[k] = hi[k] = p;
      } else if (p < lo[k]) {
        lo[k] = p;
      } else if (p > hi[k]) {
        hi[k] = p;
      }
    }
    firstPoint = false;
  }
  // The mean is seldom the middle of the range: lo = -1 and hi = 3 on an axis shift the centre by
  // 1 and give a half-width of 2.
  box.center = center;
  for (int k = 0; k < 3; ++k) {
    box.center += (0.5f * (lo[k] + hi[k])) * axes[k];
    box.axis[k] = axes[k];
    box.extent[k] = 0.5f * (hi[k] - lo[k]);
  }
  return true;
}
