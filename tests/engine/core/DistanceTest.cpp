/*
 * Compares squared-distance routines for points, lines, segments and rectangles with a brute-force
 * minimum, and then with worked answers. The randomized tests draw shapes from a fixed seed, call
 * a routine, require its parameters to lie in the unit interval and evaluate the distance at those
 * parameters again in double precision. That value and the result of a nested grid search go to
 * one shared comparison, which ties the returned distance to its parameters and bounds it from
 * above. A closing table holds exact and degenerate inputs with known distances and, where the
 * nearest pair is unique, known parameters.
 */
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "GeometryTestSupport.hpp"

using namespace geometry_test;

namespace {

// The minimum of a convex function over the unit cube of `dims` parameters: a grid, then
// repeated zooms around the best sample. Independent of the routines' region logic.
double GridMinimum(int dims, const std::function<double(const double*)>& f) {
  double lo[4] = {0, 0, 0, 0}, hi[4] = {1, 1, 1, 1}, best[4] = {0, 0, 0, 0};
  double bestValue = 1e300;
  // Samples per level grow as (steps + 1) to the power dims, so the grid gets coarser with more
  // parameters: 41 * 41 = 1681 for two, 17 cubed = 4913 for three, 9 to the fourth = 6561 for
  // four.
  const int steps = dims >= 4 ? 8 : (dims == 3 ? 16 : 40);
  for (int level = 0; level < 8; ++level) {
    int total = 1;
    for (int d = 0; d < dims; ++d) total *= steps + 1;
    for (int n = 0; n < total; ++n) {
      double p[4];
      int rest = n;
      for (int d = 0; d < dims; ++d) {
        // Reads n as a number in base steps + 1, one digit per parameter. With two parameters and
        // 40 steps, n = 83 gives digits 1 and 2, hence the sample (1/40, 2/40) on the first level.
        // The digit steps lands on hi, so both ends of the range are sampled.
        p[d] = lo[d] + (hi[d] - lo[d]) * (rest % (steps + 1)) / steps;
        rest /= steps + 1;
      }
      double v = f(p);
      if (v < bestValue) {
        bestValue = v;
        for (int d = 0; d < dims; ++d) best[d] = p[d];
      }
    }
    for (int d = 0; d < dims; ++d) {
      // Keeps two cells on each side of the best sample, because in a skewed valley the true
      // minimum can lie outside the adjacent cell. Each zoom leaves at most 4 / steps of the
      // range: a tenth with 40 steps, half with 8. The clamps below keep the samples inside the
      // domain.
      double w = 2.0 * (hi[d] - lo[d]) / steps;
      lo[d] = std::max(0.0, best[d] - w);
      hi[d] = std::min(1.0, best[d] + w);
    }
  }
  return bestValue;
}

// The routine's answer is realised by its parameters (inside the domain) and is not above
// the independent minimum.
void ExpectMinimum(float returned, double reproduced, double grid, double scale, const char* what, int round) {
  // Squared distances scale with the square of the shape size, and so does this allowance: 1e-11
  // at scale 1e-3, 10 at scale 1e3. It is what remains when the distance is zero and the relative
  // part vanishes.
  double slack = 1e-5 * scale * scale;
  // This check also stops answers that are too small, since a point pair inside the domain cannot
  // be closer than the true minimum. The next one is one-sided because the grid only samples the
  // function and may itself sit slightly above that minimum.
  EXPECT_NEAR(returned, reproduced, 1e-4 * reproduced + slack) << what << " case " << round;
  EXPECT_LE(returned, grid * (1 + 1e-4) + slack) << what << " case " << round;
}

// A NaN fails both comparisons, and so does the -1 that callers store beforehand, so a parameter
// left unwritten is reported.
bool InUnit(float v) { return v >= 0.0f && v <= 1.0f; }

// Starts from a random segment and bends it into the special position that kind selects. Kinds 1
// to 3 need another segment and leave the random one as it is when other is null; so does a kind
// above 3.
Segment MakeSegment(Random& random, float scale, int kind, const Segment* other) {
  Segment s{random.Vector(scale), random.Vector(scale)};
  switch (kind) {
    case 0:
      s.direction = Vector3::ZERO;  // a point
      break;
    case 1:
      if (other) s.direction = other->direction * random.Uniform(-2.0f, 2.0f);  // parallel
      break;
    case 2:
      if (other) {
        // Crossing: through a point of the other segment.
        Vector3 through = other->origin + random.Uniform(0, 1) * other->direction;
        float at = random.Uniform(0, 1);
        // Places the parameter value at exactly on the chosen point, so the two segments meet and
        // the distance is zero up to rounding.
        s.origin = through - at * s.direction;
      }
      break;
    case 3:
      if (other) {
        // Parallel and one unit-of-scale apart, overlapping.
        Vector3 offset = other->direction.UnitCross(random.Unit()) * scale;
        // The shift along the shared direction is at most half a length, so at least half of each
        // segment faces the other and the nearest pair is not unique.
        s.origin = other->origin + offset + random.Uniform(-0.5f, 0.5f) * other->direction;
        s.direction = other->direction;
      }
      break;
    default:
      break;
  }
  return s;
}

// Squared lengths span about twelve orders of magnitude across these, so a fixed threshold inside
// a routine that suits one scale tends to fail at another.
const float SCALES[] = {1e-3f, 1.0f, 1e3f};

}  // namespace

TEST(Distance, SegmentSegmentAgainstGrid) {
  Random random(101);
  for (int round = 0; round < 300; ++round) {
    float scale = SCALES[round % 3];
    Segment a = MakeSegment(random, scale, random.Below(8) == 0 ? 0 : 9, nullptr);
    // Kinds 4 and 5 fall through to the default, leaving a third of the rounds unconstrained.
    Segment b = MakeSegment(random, scale, random.Below(6), &a);
    float s = -1, t = -1;
    float d = SqrDistanceSegmentSegment(a, b, &s, &t);
    ASSERT_TRUE(InUnit(s) && InUnit(t)) << round;
    double grid = GridMinimum(2, [&](const double* p) {
      return Sqr(At(a.origin, a.direction, p[0]), At(b.origin, b.direction, p[1]));
    });
    ExpectMinimum(d, Sqr(At(a.origin, a.direction, s), At(b.origin, b.direction, t)), grid, scale, "segments",
                  round);
  }
}

TEST(Distance, SegmentRectangleAgainstGrid) {
  Random random(202);
  for (int round = 0; round < 240; ++round) {
    float scale = SCALES[round % 3];
    Rectangle rect = random.MakeRectangle(scale);
    Segment seg{random.Vector(scale), random.Vector(scale)};
    switch (random.Below(6)) {
      case 0:
        seg.direction = Vector3::ZERO;
        break;
      case 1:  // parallel to the rectangle
        // A combination of the two edges lies in the rectangle's plane, so the segment runs
        // parallel to it at whatever height its origin has.
        seg.direction = random.Uniform(-1, 1) * rect.edge0 + random.Uniform(-1, 1) * rect.edge1;
        break;
      case 2: {  // through the rectangle
        Vector3 through = rect.origin + random.Uniform(0, 1) * rect.edge0 + random.Uniform(0, 1) * rect.edge1;
        seg.origin = through - random.Uniform(0, 1) * seg.direction;
        break;
      }
      default:
        break;
    }
    float r = -1, s = -1, t = -1;
    float d = SqrDistanceSegmentRectangle(seg, rect, &r, &s, &t);
    ASSERT_TRUE(InUnit(r) && InUnit(s) && InUnit(t)) << round;
    double grid = GridMinimum(3, [&](const double* p) {
      return Sqr(At(seg.origin, seg.direction, p[0]), At(rect, p[1], p[2]));
    });
    ExpectMinimum(d, Sqr(At(seg.origin, seg.direction, r), At(rect, s, t)), grid, scale, "segment-rectangle",
                  round);
  }
}

TEST(Distance, RectangleRectangleAgainstGrid) {
  Random random(303);
  for (int round = 0; round < 90; ++round) {
    float scale = SCALES[round % 3];
    Rectangle a = random.MakeRectangle(scale);
    Rectangle b = random.MakeRectangle(scale);
    // Reusing the edge directions makes many point pairs equally near. That is harmless to the
    // comparison, which looks at the distance a pair yields and not at which pair was chosen.
    // Every fifth round meets all three scales, since 5 and 3 share no factor.
    if (round % 5 == 0) {  // parallel planes
      b.edge0 = a.edge0 * random.Uniform(0.2f, 1.5f);
      b.edge1 = a.edge1 * random.Uniform(0.2f, 1.5f);
    }
    float s0 = -1, t0 = -1, s1 = -1, t1 = -1;
    float d = SqrDistanceRectangleRectangle(a, b, &s0, &t0, &s1, &t1);
    ASSERT_TRUE(InUnit(s0) && InUnit(t0) && InUnit(s1) && InUnit(t1)) << round;
    double grid = GridMinimum(4, [&](const double* p) { return Sqr(At(a, p[0], p[1]), At(b, p[2], p[3])); });
    ExpectMinimum(d, Sqr(At(a, s0, t0), At(b, s1, t1)), grid, scale, "rectangles", round);
  }
}

TEST(Distance, PointQueriesAgainstGrid) {
  Random random(404);
  for (int round = 0; round < 300; ++round) {
    float scale = SCALES[round % 3];
    Vector3 p = random.Vector(scale);
    Rectangle rect = random.MakeRectangle(scale);
    float s = -1, t = -1;
    float d = SqrDistancePointRectangle(rect, p, &s, &t);
    ASSERT_TRUE(InUnit(s) && InUnit(t)) << round;
    Point3d q{p.x, p.y, p.z};
    double grid = GridMinimum(2, [&](const double* k) { return Sqr(At(rect, k[0], k[1]), q); });
    ExpectMinimum(d, Sqr(At(rect, s, t), q), grid, scale, "point-rectangle", round);

    Segment seg{random.Vector(scale), round % 7 == 0 ? Vector3::ZERO : random.Vector(scale)};
    d = SqrDistancePointSegment(p, &t, seg);
    ASSERT_TRUE(InUnit(t)) << round;
    grid = GridMinimum(1, [&](const double* k) { return Sqr(At(seg.origin, seg.direction, k[0]), q); });
    ExpectMinimum(d, Sqr(At(seg.origin, seg.direction, t), q), grid, scale, "point-segment", round);
  }
}

// The fixed answers, including the degenerate shapes (each a point along its zero
// parameter, never a division by a zero length).
TEST(Distance, FixedCases) {
  const Vector3 zero = Vector3::ZERO;
  struct Case {
    const char* name;
    std::function<float(float*)> run;  // writes its parameters, returns the distance
    float distance;
    // Only the listed entries are compared, in the order run writes them. The list stays empty
    // where several nearest pairs tie.
    std::vector<float> params;
  };
  Rectangle unit{{0, 0, 0}, {2, 0, 0}, {0, 1, 0}};
  Case cases[] = {
      {"point on rectangle", [&](float* p) { return SqrDistancePointRectangle(unit, {1, 0.5f, 0}, p, p + 1); }, 0,
       {0.5f, 0.5f}},
      {"point beyond corner", [&](float* p) { return SqrDistancePointRectangle(unit, {3, 2, 1}, p, p + 1); }, 3,
       {1, 1}},
      {"point by zero-edge rectangle",
       [&](float* p) { return SqrDistancePointRectangle({{0, 0, 0}, zero, {0, 1, 0}}, {1, 0.5f, 0}, p, p + 1); }, 1,
       {0, 0.5f}},
      {"crossing segments",
       [&](float* p) { return SqrDistanceSegmentSegment({{-1, 0, 0}, {2, 0, 0}}, {{0, -1, 0}, {0, 4, 0}}, p, p + 1); },
       0, {0.5f, 0.25f}},
      {"parallel segments one apart",
       [&](float* p) { return SqrDistanceSegmentSegment({{0, 0, 0}, {2, 0, 0}}, {{1, 1, 0}, {2, 0, 0}}, p, nullptr); },
       1, {}},
      {"zero-length segment against segment",
       [&](float* p) { return SqrDistanceSegmentSegment({{1, 2, 0}, zero}, {{0, 0, 0}, {4, 0, 0}}, p, p + 1); }, 4,
       {0, 0.25f}},
      {"two zero-length segments",
       [&](float* p) { return SqrDistanceSegmentSegment({{1, 2, 0}, zero}, {{1, 0, 0}, zero}, p, p + 1); }, 4,
       {0, 0}},
      {"tiny crossing segments",
       [&](float* p) {
         // Both segments cross at their midpoints: -1e-3 + 0.5 * 2e-3 = 0. Squared distances at
         // this size are around 1e-6, below the tolerance used in the loop, so the expected
         // parameters are what decides the case.
         return SqrDistanceSegmentSegment({{-1e-3f, 0, 0}, {2e-3f, 0, 0}}, {{0, -1e-3f, 0}, {0, 2e-3f, 0}}, p, p + 1);
       },
       0, {0.5f, 0.5f}},
      {"segment through rectangle",
       [&](float* p) { return SqrDistanceSegmentRectangle({{1, 0.5f, -1}, {0, 0, 4}}, unit, p, p + 1, p + 2); }, 0,
       {0.25f, 0.5f, 0.5f}},
      {"tiny segment through tiny rectangle",
       [&](float* p) {
         return SqrDistanceSegmentRectangle({{1e-3f, 0.5e-3f, -1e-3f}, {0, 0, 4e-3f}},
                                            {{0, 0, 0}, {2e-3f, 0, 0}, {0, 1e-3f, 0}}, p, p + 1, p + 2);
       },
       0, {0.25f, 0.5f, 0.5f}},
      {"coplanar overlapping rectangles",
       [&](float* p) {
         return SqrDistanceRectangleRectangle(unit, {{1, 0.5f, 0}, {2, 0, 0}, {0, 2, 0}}, p, p + 1, p + 2, p + 3);
       },
       0, {}},
      {"parallel rectangles one apart",
       [&](float* p) { return SqrDistanceRectangleRectangle(unit, {{0, 0, 1}, {2, 0, 0}, {0, 1, 0}}, p, p + 1, p + 2, p + 3); },
       1, {0, 0, 0, 0}},
      {"line with unit direction", [&](float* p) { return SqrDistancePointLine({{0, 0, 0}, {1, 0, 0}}, p, {3, 4, 0}); }, 16,
       {3}},
      {"line with long direction", [&](float* p) { return SqrDistancePointLine({{0, 0, 0}, {5, 0, 0}}, p, {3, 4, 0}); }, 16,
       {0.6f}},
      {"line with zero direction", [&](float* p) { return SqrDistancePointLine({{1, 0, 0}, zero}, p, {3, 4, 0}); }, 20,
       {0}},
      {"zero-length segment", [&](float* p) { return SqrDistancePointSegment({3, 4, 0}, p, {{0, 0, 0}, zero}); }, 25,
       {0}},
  };
  for (const Case& c : cases) {
    // The fill value differs from every expected parameter, so an entry that run leaves unwritten
    // fails the comparison.
    float params[4] = {-9, -9, -9, -9};
    float d = c.run(params);
    EXPECT_NEAR(d, c.distance, 1e-5f * (1 + c.distance)) << c.name;
    for (size_t i = 0; i < c.params.size(); ++i) EXPECT_NEAR(params[i], c.params[i], 1e-5f) << c.name << " " << i;
  }
}
