#include "engine/core/Distance.hpp"

#include <cmath>

namespace {

void Store(float* out, float value) {
  if (out) *out = value;
}

// k / length2 clamped to [0, 1]; a zero length gives 0.
float ClampedRatio(float k, float length2) {
  if (k <= 0.0f) return 0.0f;
  if (k >= length2) return length2 > 0.0f ? 1.0f : 0.0f;
  return k / length2;
}

// The parameter on segment (origin, direction) closest to the point, clamped to [0, 1].
float ProjectOntoSegment(const Vector3& point, const Vector3& origin, const Vector3& direction) {
  return ClampedRatio(direction.Dot(point - origin), direction.SquaredLength());
}

}  // namespace

float SqrDistancePointLine(const Line& line, float* t, const Vector3& point) {
  Vector3 diff = point - line.origin;
  float length2 = line.direction.SquaredLength();
  // A zero direction is the point at the origin.
  float param = length2 > 0.0f ? line.direction.Dot(diff) / length2 : 0.0f;
  Store(t, param);
  return (diff - param * line.direction).SquaredLength();
}

float SqrDistancePointSegment(const Vector3& point, float* t, const Segment& segment) {
  float param = ProjectOntoSegment(point, segment.origin, segment.direction);
  Store(t, param);
  return (point - (segment.origin + param * segment.direction)).SquaredLength();
}

float SqrDistancePointRectangle(const Rectangle& rectangle, const Vector3& point, float* s, float* t) {
  // The edges are orthogonal, so each parameter is found on its own edge.
  Vector3 diff = rectangle.origin - point;
  float ps = ClampedRatio(-diff.Dot(rectangle.edge0), rectangle.edge0.SquaredLength());
  float pt = ClampedRatio(-diff.Dot(rectangle.edge1), rectangle.edge1.SquaredLength());
  Store(s, ps);
  Store(t, pt);
  return std::fabs((diff + ps * rectangle.edge0 + pt * rectangle.edge1).SquaredLength());
}

float SqrDistanceSegmentSegment(const Segment& segment0, const Segment& segment1, float* s, float* t) {
  // Q(s, t) = |P0 + s d0 - P1 - t d1|^2 on the unit square. When its minimum is not an
  // interior point it lies on one of the four edges of the square, where one parameter is 0
  // or 1 and the other is a clamped projection; the smallest edge minimum wins.
  const Vector3& d0 = segment0.direction;
  const Vector3& d1 = segment1.direction;
  Vector3 diff = segment0.origin - segment1.origin;
  float a = d0.SquaredLength();
  float b = -d0.Dot(d1);
  float c = d1.SquaredLength();
  float d = d0.Dot(diff);
  float e = -d1.Dot(diff);
  auto distance = [&](float ps, float pt) {
    return (diff + ps * d0 - pt * d1).SquaredLength();
  };

  // The interior solve runs in double: in float the rounding of a c - b^2 alone is of the
  // order of EPSILON a c, so exactly parallel segments could pass for crossing ones.
  // det = a c sin^2 of the angle between the segments, and "parallel" is a relative test,
  // so short segments are judged by their angle, not by their length.
  double da = a, db = b, dc = c, dd = d, de = e;
  double det = da * dc - db * db;
  if (det > static_cast<double>(Math::EPSILON) * da * dc) {
    float ps = static_cast<float>((db * de - dc * dd) / det);
    float pt = static_cast<float>((db * dd - da * de) / det);
    if (ps >= 0.0f && ps <= 1.0f && pt >= 0.0f && pt <= 1.0f) {
      Store(s, ps);
      Store(t, pt);
      return distance(ps, pt);
    }
  }

  // Edges of the square in a fixed order: t = 0, t = 1, s = 0, s = 1. A later edge wins only
  // when strictly closer.
  float bestS = ClampedRatio(-d, a), bestT = 0.0f;
  float best = distance(bestS, bestT);
  auto consider = [&](float ps, float pt) {
    float value = distance(ps, pt);
    if (value < best) {
      best = value;
      bestS = ps;
      bestT = pt;
    }
  };
  consider(ClampedRatio(-(b + d), a), 1.0f);
  consider(0.0f, ClampedRatio(-e, c));
  consider(1.0f, ClampedRatio(-(b + e), c));
  Store(s, bestS);
  Store(t, bestT);
  return std::fabs(best);
}

float SqrDistanceSegmentRectangle(const Segment& segment, const Rectangle& rectangle, float* r, float* s,
                                  float* t) {
  // Q(r, s, t) = |P + r d - O - s e0 - t e1|^2 on the unit cube. The 3x3 system of its
  // gradient is solved in double (its determinant is a product of three squared lengths and
  // would leave the float range for large shapes); an interior solution is the answer, else
  // the minimum lies on a face of the cube: an end point against the rectangle (r = 0, 1) or
  // the segment against an edge of the rectangle (s = 0, 1 or t = 0, 1).
  const Vector3& dir = segment.direction;
  const Vector3& e0 = rectangle.edge0;
  const Vector3& e1 = rectangle.edge1;
  Vector3 diff = segment.origin - rectangle.origin;
  auto distance = [&](float pr, float ps, float pt) {
    return (diff + pr * dir - ps * e0 - pt * e1).SquaredLength();
  };

  double a00 = dir.Dot(dir), a01 = -dir.Dot(e0), a02 = -dir.Dot(e1);
  double a11 = e0.Dot(e0), a12 = e0.Dot(e1), a22 = e1.Dot(e1);
  double b0 = -dir.Dot(diff), b1 = e0.Dot(diff), b2 = e1.Dot(diff);
  double c00 = a11 * a22 - a12 * a12, c01 = a02 * a12 - a01 * a22, c02 = a01 * a12 - a02 * a11;
  // The matrix is positive semi-definite: det >= 0 up to rounding, and small relative to
  // the product of the squared lengths when the segment is parallel to the rectangle.
  double det = a00 * c00 + a01 * c01 + a02 * c02;
  if (det > static_cast<double>(Math::EPSILON) * a00 * a11 * a22) {
    double c11 = a00 * a22 - a02 * a02, c12 = a01 * a02 - a00 * a12, c22 = a00 * a11 - a01 * a01;
    double inv = 1.0 / det;
    float pr = static_cast<float>((c00 * b0 + c01 * b1 + c02 * b2) * inv);
    float ps = static_cast<float>((c01 * b0 + c11 * b1 + c12 * b2) * inv);
    float pt = static_cast<float>((c02 * b0 + c12 * b1 + c22 * b2) * inv);
    if (pr >= 0.0f && pr <= 1.0f && ps >= 0.0f && ps <= 1.0f && pt >= 0.0f && pt <= 1.0f) {
      Store(r, pr);
      Store(s, ps);
      Store(t, pt);
      return distance(pr, ps, pt);
    }
  }

  float bestR = 0.0f, bestS = 0.0f, bestT = 0.0f;
  float best = SqrDistancePointRectangle(rectangle, segment.origin, &bestS, &bestT);
  auto consider = [&](float pr, float ps, float pt) {
    float value = distance(pr, ps, pt);
    if (value < best) {
      best = value;
      bestR = pr;
      bestS = ps;
      bestT = pt;
    }
  };
  float ps = 0.0f, pt = 0.0f, pr = 0.0f;
  SqrDistancePointRectangle(rectangle, segment.origin + dir, &ps, &pt);
  consider(1.0f, ps, pt);
  SqrDistanceSegmentSegment(segment, Segment{rectangle.origin, e1}, &pr, &pt);
  consider(pr, 0.0f, pt);
  SqrDistanceSegmentSegment(segment, Segment{rectangle.origin + e0, e1}, &pr, &pt);
  consider(pr, 1.0f, pt);
  SqrDistanceSegmentSegment(segment, Segment{rectangle.origin, e0}, &pr, &ps);
  consider(pr, ps, 0.0f);
  SqrDistanceSegmentSegment(segment, Segment{rectangle.origin + e1, e0}, &pr, &ps);
  consider(pr, ps, 1.0f);
  Store(r, bestR);
  Store(s, bestS);
  Store(t, bestT);
  return std::fabs(best);
}

float SqrDistanceRectangleRectangle(const Rectangle& rectangle0, const Rectangle& rectangle1, float* s0,
                                    float* t0, float* s1, float* t1) {
  // Eight edge-against-rectangle candidates in a fixed order; a later one wins only when
  // strictly closer, so ties keep the earlier one.
  float best = 0.0f, bs0 = 0.0f, bt0 = 0.0f, bs1 = 0.0f, bt1 = 0.0f;
  bool first = true;
  auto edges = [&](const Rectangle& owner, const Rectangle& other, bool ownerIsFirst) {
    const Segment segments[4] = {{owner.origin, owner.edge0},
                                 {owner.origin, owner.edge1},
                                 {owner.origin + owner.edge0, owner.edge1},
                                 {owner.origin + owner.edge1, owner.edge0}};
    for (int k = 0; k < 4; ++k) {
      float run = 0.0f, os = 0.0f, ot = 0.0f;
      float value = SqrDistanceSegmentRectangle(segments[k], other, &run, &os, &ot);
      if (!first && !(value < best)) continue;
      first = false;
      best = value;
      // The edge's fixed parameter is 0 or 1, its running one the segment parameter.
      float es = 0.0f, et = 0.0f;
      switch (k) {
        case 0: es = run; et = 0.0f; break;
        case 1: es = 0.0f; et = run; break;
        case 2: es = 1.0f; et = run; break;
        default: es = run; et = 1.0f; break;
      }
      if (ownerIsFirst) {
        bs0 = es; bt0 = et; bs1 = os; bt1 = ot;
      } else {
        bs1 = es; bt1 = et; bs0 = os; bt0 = ot;
      }
    }
  };
  edges(rectangle0, rectangle1, true);
  edges(rectangle1, rectangle0, false);
  Store(s0, bs0);
  Store(t0, bt0);
  Store(s1, bs1);
  Store(t1, bt1);
  return best;
}
