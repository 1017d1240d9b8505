#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "engine/core/Curve.hpp"

namespace {

void ExpectNear(const Vector3& a, const Vector3& b, float tol) {
  EXPECT_NEAR(a.x, b.x, tol);
  EXPECT_NEAR(a.y, b.y, tol);
  EXPECT_NEAR(a.z, b.z, tol);
}

bool IsFinite(const Vector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

template <class T>
T* Copy(const std::vector<T>& v) {
  T* a = new T[v.size()];
  for (size_t i = 0; i < v.size(); ++i) a[i] = v[i];
  return a;
}

struct Keys {
  std::vector<float> times;
  std::vector<Vector3> points;
  std::vector<float> tension, continuity, bias;
};

// Keys with tension, continuity and bias 0 unless given.
Keys MakeKeys(std::vector<float> times, std::vector<Vector3> points) {
  size_t n = times.size();
  return {std::move(times), std::move(points), std::vector<float>(n), std::vector<float>(n), std::vector<float>(n)};
}

KochanekBartelsSpline MakeSpline(const Keys& k) {
  return KochanekBartelsSpline(static_cast<int>(k.times.size()) - 1, Copy(k.times), Copy(k.points), Copy(k.tension),
                               Copy(k.continuity), Copy(k.bias));
}

// A curved spline with segments of durations 0.5, 1.5 and 0.5, and some tension,
// continuity and bias.
Keys CurvedKeys() {
  Keys k = MakeKeys({0.0f, 0.5f, 2.0f, 2.5f}, {{0, 0, 0}, {1, 2, 0}, {3, -1, 1}, {4, 0, 3}});
  k.tension = {0.0f, 0.3f, -0.2f, 0.0f};
  k.continuity = {0.0f, -0.4f, 0.1f, 0.0f};
  k.bias = {0.0f, 0.5f, -0.3f, 0.0f};
  return k;
}

// Length of the polyline through `count` samples of [t0, t1].
float PolylineLength(const ParametricCurve& c, float t0, float t1, int count) {
  std::vector<Vector3> p(count);
  c.SamplePoints(t0, t1, count, p.data());
  double length = 0.0;
  for (int i = 1; i < count; ++i) length += (p[i] - p[i - 1]).Length();
  return static_cast<float>(length);
}

TEST(KochanekBartelsSpline, CatmullRomTangentsAndPassThroughEveryKey) {
  Keys k = MakeKeys({0, 1, 2, 3}, {{0, 0, 0}, {1, 2, 0}, {3, 3, 1}, {4, 0, 2}});
  KochanekBartelsSpline s = MakeSpline(k);
  for (int i = 0; i < 4; ++i) ExpectNear(s.GetPosition(k.times[i]), k.points[i], 1e-5f);
  // Doubled end keys: the tangent is the segment's chord.
  ExpectNear(s.GetFirstDerivative(0.0f), k.points[1] - k.points[0], 1e-5f);
  ExpectNear(s.GetFirstDerivative(3.0f), k.points[3] - k.points[2], 1e-5f);
  for (int i = 1; i <= 2; ++i) {
    Vector3 expected = (k.points[i + 1] - k.points[i - 1]) * 0.5f;
    ExpectNear(s.GetFirstDerivative(k.times[i]), expected, 1e-5f);               // outgoing
    ExpectNear(s.GetFirstDerivative(k.times[i] - 1e-6f), expected, 1e-4f);       // incoming
  }
}

TEST(KochanekBartelsSpline, TensionOneGivesZeroTangentsAtItsKey) {
  Keys k = MakeKeys({0, 1, 2}, {{0, 0, 0}, {1, 2, 0}, {3, 3, 1}});
  k.tension[1] = 1.0f;
  KochanekBartelsSpline s = MakeSpline(k);
  ExpectNear(s.GetFirstDerivative(1.0f), Vector3::ZERO, 1e-6f);
  ExpectNear(s.GetFirstDerivative(1.0f - 1e-6f), Vector3::ZERO, 1e-4f);
}

TEST(KochanekBartelsSpline, DerivativesAgreeWithCentralDifferences) {
  Keys k = CurvedKeys();
  KochanekBartelsSpline s = MakeSpline(k);
  // Differences of a cubic: exact up to rounding, which a wider step keeps small.
  const float e = 1e-2f;
  for (float t : {0.2f, 0.9f, 1.3f, 1.8f, 2.2f}) {
    int i = t < 0.5f ? 0 : t < 2.0f ? 1 : 2;
    float h = k.times[i + 1] - k.times[i];  // derivatives are per u = offset / h
    Vector3 first = (s.GetPosition(t + e) - s.GetPosition(t - e)) * (h / (2 * e));
    Vector3 second = (s.GetPosition(t + e) - 2.0f * s.GetPosition(t) + s.GetPosition(t - e)) * (h * h / (e * e));
    Vector3 third = (s.GetSecondDerivative(t + e) - s.GetSecondDerivative(t - e)) * (h / (2 * e));
    ExpectNear(s.GetFirstDerivative(t), first, 2e-3f);
    ExpectNear(s.GetSecondDerivative(t), second, 2e-2f);
    ExpectNear(s.GetThirdDerivative(t), third, 2e-3f);
  }
  // Constant within a segment, different between them.
  EXPECT_EQ(s.GetThirdDerivative(0.6f), s.GetThirdDerivative(1.9f));
  EXPECT_FALSE(s.GetThirdDerivative(0.6f) == s.GetThirdDerivative(0.4f));
}

TEST(KochanekBartelsSpline, HoldsItsEndKeysOutsideTheRange) {
  Keys k = CurvedKeys();
  KochanekBartelsSpline s = MakeSpline(k);
  EXPECT_EQ(s.GetMinTime(), 0.0f);
  EXPECT_EQ(s.GetMaxTime(), 2.5f);
  ExpectNear(s.GetPosition(-10.0f), k.points[0], 1e-6f);
  ExpectNear(s.GetPosition(100.0f), k.points[3], 1e-5f);
}

TEST(KochanekBartelsSpline, ArcLengthIsTheTrueLengthForAnyKeySpacing) {
  KochanekBartelsSpline s = MakeSpline(CurvedKeys());
  struct Range {
    float t0, t1;
  };
  for (Range r : {Range{0.0f, 2.5f}, Range{0.1f, 0.4f}, Range{0.3f, 2.2f}, Range{0.7f, 1.9f}, Range{-1.0f, 9.0f}}) {
    float expected = PolylineLength(s, std::max(r.t0, 0.0f), std::min(r.t1, 2.5f), 40001);
    EXPECT_NEAR(s.GetLength(r.t0, r.t1), expected, 2e-3f * expected) << r.t0 << " .. " << r.t1;
  }
  EXPECT_FLOAT_EQ(s.GetLength(2.2f, 0.3f), -s.GetLength(0.3f, 2.2f));
}

TEST(KochanekBartelsSpline, TimeAtLengthInvertsLength) {
  KochanekBartelsSpline s = MakeSpline(CurvedKeys());
  for (float t : {0.05f, 0.5f, 1.1f, 1.99f, 2.4f}) {
    float length = s.GetLength(0.0f, t);
    EXPECT_NEAR(s.GetTime(length, 32, 1e-5f), t, 1e-3f) << t;
  }
  EXPECT_EQ(s.GetTime(-1.0f, 32, 1e-5f), 0.0f);
  EXPECT_EQ(s.GetTime(1e6f, 32, 1e-5f), 2.5f);
  EXPECT_EQ(s.GetTime(s.GetLength(0.0f, 1.0f), 0, 1e-5f), 3.4028235e38f);
}

TEST(KochanekBartelsSpline, StraightLineOfUnitSegments) {
  Keys k = MakeKeys({0, 1, 2, 3, 4}, {{0, 0, 0}, {1, 1, 0}, {2, 2, 0}, {3, 3, 0}, {4, 4, 0}});
  KochanekBartelsSpline s = MakeSpline(k);
  float full = s.GetLength(0.0f, 4.0f);
  EXPECT_NEAR(full, 4.0f * std::sqrt(2.0f), 1e-4f);
  EXPECT_NEAR(s.GetTime(0.5f * full, 16, 1e-5f), 2.0f, 1e-4f);
  // Evenly spaced collinear keys make a straight line: no variation from the chord.
  EXPECT_NEAR(s.GetVariation(0.0f, 4.0f, nullptr, nullptr), 0.0f, 1e-6f);
}

TEST(KochanekBartelsSpline, VariationIsTheIntegralOfTheSquaredDistanceFromTheLine) {
  KochanekBartelsSpline s = MakeSpline(CurvedKeys());
  struct Case {
    float t0, t1;
    bool givenPoints;
  };
  // The last case reaches past both ends: only the keys' range is integrated, against the
  // same line.
  for (Case c : {Case{0.0f, 2.5f, false}, Case{0.2f, 0.4f, false}, Case{0.3f, 2.2f, true}, Case{-0.5f, 3.0f, true}}) {
    Vector3 p0 = c.givenPoints ? Vector3(1, 1, 1) : s.GetPosition(c.t0);
    Vector3 p1 = c.givenPoints ? Vector3(-1, 0, 2) : s.GetPosition(c.t1);
    const int n = 20000;
    double sum = 0.0, dt = (c.t1 - c.t0) / n;
    for (int i = 0; i < n; ++i) {
      float t = c.t0 + static_cast<float>((i + 0.5) * dt);
      if (t < 0.0f || t > 2.5f) continue;
      Vector3 line = p0 + (p1 - p0) * ((t - c.t0) / (c.t1 - c.t0));
      sum += (s.GetPosition(t) - line).SquaredLength() * dt;
    }
    float v = c.givenPoints ? s.GetVariation(c.t0, c.t1, &p0, &p1) : s.GetVariation(c.t0, c.t1, nullptr, nullptr);
    EXPECT_NEAR(v, sum, 1e-3 * sum + 1e-7) << c.t0 << " .. " << c.t1;
  }
  EXPECT_FLOAT_EQ(s.GetVariation(2.2f, 0.3f, nullptr, nullptr), -s.GetVariation(0.3f, 2.2f, nullptr, nullptr));
}

TEST(KochanekBartelsSpline, SamplePointsWritesEvenlySpacedPositions) {
  KochanekBartelsSpline s = MakeSpline(CurvedKeys());
  Vector3 p[6];
  s.SamplePoints(0.0f, 2.5f, 6, p);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(p[i], s.GetPosition(0.5f * static_cast<float>(i))) << i;
  ExpectNear(p[5], CurvedKeys().points[3], 1e-5f);
}

// One row per degenerate input, each with its fixed answer.
TEST(KochanekBartelsSpline, DegenerateInputHasFixedFiniteAnswers) {
  const float nan = std::nanf("");
  {  // one segment: both ends doubled, a straight segment
    KochanekBartelsSpline s = MakeSpline(MakeKeys({1, 3}, {{0, 0, 0}, {2, 4, 4}}));
    ExpectNear(s.GetPosition(2.0f), {1, 2, 2}, 1e-6f);
    EXPECT_NEAR(s.GetLength(1.0f, 3.0f), 6.0f, 1e-4f);
    EXPECT_NEAR(s.GetTime(3.0f, 16, 1e-5f), 2.0f, 1e-4f);
  }
  {  // no segment: holds its key
    KochanekBartelsSpline s = MakeSpline(MakeKeys({2}, {{1, 2, 3}}));
    EXPECT_EQ(s.GetPosition(5.0f), Vector3(1, 2, 3));
    EXPECT_EQ(s.GetFirstDerivative(5.0f), Vector3::ZERO);
    EXPECT_EQ(s.GetThirdDerivative(5.0f), Vector3::ZERO);
    EXPECT_EQ(s.GetLength(0.0f, 9.0f), 0.0f);
    EXPECT_EQ(s.GetTime(1.0f, 8, 1e-5f), 2.0f);
    EXPECT_EQ(s.GetVariation(0.0f, 9.0f, nullptr, nullptr), 0.0f);
  }
  {  // equal neighbouring key times: a zero-length segment in the middle, and at the start
    for (std::vector<float> times : {std::vector<float>{0, 1, 1, 2}, std::vector<float>{0, 0, 1, 2}}) {
      KochanekBartelsSpline s = MakeSpline(MakeKeys(times, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {2, 1, 0}}));
      for (float t : {-1.0f, 0.0f, 0.5f, 0.999f, 1.0f, 1.5f, 2.0f}) {
        EXPECT_TRUE(IsFinite(s.GetPosition(t))) << t;
        EXPECT_TRUE(IsFinite(s.GetFirstDerivative(t))) << t;
        EXPECT_TRUE(IsFinite(s.GetThirdDerivative(t))) << t;
      }
      EXPECT_TRUE(std::isfinite(s.GetLength(0.0f, 2.0f)));
      EXPECT_TRUE(std::isfinite(s.GetVariation(0.0f, 2.0f, nullptr, nullptr)));
      EXPECT_TRUE(std::isfinite(s.GetTime(0.7f, 16, 1e-5f)));
    }
    KochanekBartelsSpline s = MakeSpline(MakeKeys({0, 1, 1, 2}, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {2, 1, 0}}));
    EXPECT_EQ(s.GetSpeed(1, 0.0f), 0.0f);
    EXPECT_EQ(s.GetSegmentLength(1, 0.0f, 0.0f), 0.0f);
    EXPECT_EQ(s.GetPosition(1.0f), Vector3(1, 1, 0));  // the key after the zero-length segment
    // A zero-length last segment is evaluated at u = 0: the curve ends on its first key.
    KochanekBartelsSpline last = MakeSpline(MakeKeys({0, 1, 2, 2}, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {2, 1, 0}}));
    EXPECT_EQ(last.GetPosition(5.0f), Vector3(1, 1, 0));
    EXPECT_EQ(last.GetFirstDerivative(5.0f), Vector3::ZERO);  // both tangent factors 0
  }
  {  // a time that is not a number: segment 0, offset 0
    Keys k = CurvedKeys();
    KochanekBartelsSpline s = MakeSpline(k);
    EXPECT_EQ(s.GetPosition(nan), k.points[0]);
    EXPECT_EQ(s.GetFirstDerivative(nan), s.GetFirstDerivative(0.0f));
  }
  {  // sampling one point, or none
    KochanekBartelsSpline s = MakeSpline(CurvedKeys());
    Vector3 p[2] = {{7, 7, 7}, {7, 7, 7}};
    s.SamplePoints(1.0f, 2.0f, 1, p);
    EXPECT_EQ(p[0], s.GetPosition(1.0f));
    EXPECT_EQ(p[1], Vector3(7, 7, 7));
    p[0] = {7, 7, 7};
    s.SamplePoints(1.0f, 2.0f, 0, p);
    s.SamplePoints(1.0f, 2.0f, -3, p);
    EXPECT_EQ(p[0], Vector3(7, 7, 7));
  }
  {  // Newton meeting a zero speed: tension -2 stops the segment at its middle
    Keys k = MakeKeys({0, 1}, {{0, 0, 0}, {2, 0, 0}});
    k.tension = {-2.0f, -2.0f};
    KochanekBartelsSpline s = MakeSpline(k);
    EXPECT_EQ(s.GetSpeed(0, 0.5f), 0.0f);
    EXPECT_EQ(s.GetTime(0.5f * s.GetLength(0.0f, 1.0f), 8, -1.0f), Math::MAX_REAL);
  }
  {  // a segment one denormal long: the first guess rounds past the segment's end, and a
     // loose tolerance takes it at once; the time stays within the curve's
    const float tiny = std::numeric_limits<float>::denorm_min();
    KochanekBartelsSpline s = MakeSpline(MakeKeys({0, tiny}, {{0, 0, 0}, {0.6f, 0, 0}}));
    const float length = s.GetLength(0.0f, tiny);
    ASSERT_GT(length, 0.55f);
    const float t = s.GetTime(0.55f, 8, 1.0f);
    EXPECT_GE(t, 0.0f);
    EXPECT_LE(t, tiny);
  }
  {  // zero-length variation interval; and intervals so short that the line's slope
     // over a whole segment leaves the float range
    KochanekBartelsSpline s = MakeSpline(CurvedKeys());
    EXPECT_EQ(s.GetVariation(1.0f, 1.0f, nullptr, nullptr), 0.0f);
    Vector3 far(1e6f, -1e6f, 1e6f);
    for (float t0 : {0.0f, 1.0f, 1.9999999f}) {
      float t1 = std::nextafter(t0, 3.0f);
      float v = s.GetVariation(t0, t1, &far, nullptr);
      EXPECT_TRUE(std::isfinite(v)) << t0;
      // about (t1 - t0) |far - X|^2 / 3
      float expected = (t1 - t0) * (far - s.GetPosition(t0)).SquaredLength() / 3.0f;
      EXPECT_NEAR(v, expected, 1e-3f * expected) << t0;
    }
  }
}

TEST(Polynomial, KeepsLeadingZerosAndEvaluates) {
  Polynomial a(1), b(1);
  a[0] = 1;
  a[1] = 1;  // 1 + x
  b[0] = 1;
  b[1] = -1;  // 1 - x
  Polynomial p = a * b;
  EXPECT_EQ(p.GetDegree(), 2);
  EXPECT_EQ(p[0], 1.0f);
  EXPECT_EQ(p[1], 0.0f);
  EXPECT_EQ(p[2], -1.0f);
  EXPECT_EQ(p(3.0f), -8.0f);
  Polynomial d = p - p;
  EXPECT_EQ(d.GetDegree(), 2);
  EXPECT_EQ(d(5.0f), 0.0f);
  Polynomial sum = p + a;  // 2 + x - x^2: the shorter operand's missing terms count as 0
  EXPECT_EQ(sum.GetDegree(), 2);
  EXPECT_EQ(sum(2.0f), 0.0f);
  Polynomial diff = a - p;  // x + x^2: the subtrahend's extra terms are negated
  EXPECT_EQ(diff(2.0f), 6.0f);
}

TEST(RombergIntegral, IsExactForLowDegreeAndAccurateForSmoothFunctions) {
  auto power7 = [](float x, void*) { return x * x * x * x * x * x * x; };
  EXPECT_NEAR(RombergIntegral(0.0f, 1.0f, power7, nullptr), 0.125f, 1e-6f);
  auto sine = [](float x, void*) { return std::sin(x); };
  EXPECT_NEAR(RombergIntegral(0.0f, Math::PI, sine, nullptr), 2.0f, 1e-5f);
  float scale = 3.0f;
  auto scaled = [](float x, void* data) { return *static_cast<float*>(data) * x; };
  EXPECT_NEAR(RombergIntegral(1.0f, -1.0f, scaled, &scale), 0.0f, 1e-6f);
  EXPECT_NEAR(RombergIntegral(2.0f, 0.0f, scaled, &scale), -6.0f, 1e-5f);
}

}  // namespace
