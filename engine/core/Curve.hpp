#pragma once
// Parametric 3-D curves: the abstract curve, the curve made of segments between key times,
// and the Kochanek-Bartels (tension, continuity, bias) cubic spline through keyed points;
// with arc length, the time at a given arc length and the deviation from a straight line,
// computed by Romberg integration of polynomial data.
//
// Every routine answers every finite input with a finite value: equal neighbouring key
// times, fewer than two segments and a time that is not a number all have fixed answers
// (see the comments below); nothing divides by zero and every loop is bounded.

#include <memory>
#include <vector>

#include "engine/core/Vector3.hpp"

class ParametricCurve {
 public:
  ParametricCurve(float tmin, float tmax) : m_tmin(tmin), m_tmax(tmax) {}
  virtual ~ParametricCurve() = default;
  ParametricCurve(const ParametricCurve&) = delete;
  ParametricCurve& operator=(const ParametricCurve&) = delete;

  float GetMinTime() const { return m_tmin; }
  float GetMaxTime() const { return m_tmax; }

  virtual Vector3 GetPosition(float t) const = 0;
  virtual Vector3 GetFirstDerivative(float t) const = 0;
  virtual Vector3 GetSecondDerivative(float t) const = 0;
  virtual Vector3 GetThirdDerivative(float t) const = 0;
  // Arc length from t0 to t1 (negative when t1 < t0).
  virtual float GetLength(float t0, float t1) = 0;
  // The time at which the arc length from the first key reaches `length`, by at most
  // `iterations` Newton steps; MAX_REAL when they do not reach `tolerance`.
  virtual float GetTime(float length, int iterations, float tolerance) = 0;
  // Integral over [t0, t1] of the squared distance between the curve and the straight line
  // through p0 at t0 and p1 at t1; null points are taken from the curve itself.
  virtual float GetVariation(float t0, float t1, const Vector3* p0, const Vector3* p1) = 0;

  // points[i] = GetPosition(t0 + i (t1 - t0) / (count - 1)) for i = 0 ... count - 1 into the
  // caller's array of `count` points. Count 1 writes GetPosition(t0); count < 1 writes nothing.
  void SamplePoints(float t0, float t1, int count, Vector3* points) const;

 protected:
  float m_tmin, m_tmax;
};

// A curve of n segments: segment i runs from key time i to key time i + 1. Lengths and
// variation are integrated in the segment's time offset s (0 ... h, h = times[i+1] - times[i]),
// so arc lengths are true lengths whatever the key spacing.
class SegmentedCurve : public ParametricCurve {
 public:
  // Takes ownership of `times` (segments + 1 increasing values, allocated with new[]).
  // A negative count is taken as 0: such a curve holds its first key.
  SegmentedCurve(int segments, float* times);

  int GetSegments() const { return m_segments; }
  const float* GetTimes() const { return m_times.get(); }

  float GetLength(float t0, float t1) override;
  float GetTime(float length, int iterations, float tolerance) override;
  float GetVariation(float t0, float t1, const Vector3* p0, const Vector3* p1) override;

  // |dX/dt| at offset s into the segment (at most MAX_REAL); 0 for a segment of zero
  // duration or a segment index outside 0 ... n-1.
  virtual float GetSpeed(int segment, float s) const = 0;
  // Arc length between offsets s0 and s1 of the segment.
  virtual float GetSegmentLength(int segment, float s0, float s1) const = 0;
  // Integral over offsets s0 ... s1 of |X(s) - (A + B s)|^2.
  virtual float GetSegmentVariation(int segment, float s0, float s1, const Vector3& A, const Vector3& B) const = 0;

 protected:
  // As GetSegmentVariation with the line given by its points at s0 and s1: what GetVariation
  // uses, so that a line far steeper than the float range over a whole segment stays exact.
  virtual float GetPieceVariation(int segment, float s0, float s1, const Vector3& start, const Vector3& end) const = 0;

  // The segment holding time t and the offset into it. Before the first key: segment 0,
  // offset 0; at or after the last key: the last segment at its end; a time that is not a
  // number: segment 0, offset 0. With no segments: 0, 0.
  void GetKeyInfo(float t, int& segment, float& offset) const;
  float GetDuration(int segment) const { return m_times[segment + 1] - m_times[segment]; }
  // Builds the per-segment lengths and their running sums on first use.
  void InitializeLengths();

  int m_segments;
  std::unique_ptr<float[]> m_times;
  std::unique_ptr<float[]> m_lengths;      // null until first needed
  std::unique_ptr<float[]> m_accumulated;  // running sums of m_lengths
};

class KochanekBartelsSpline : public SegmentedCurve {
 public:
  // Takes ownership of the five arrays (segments + 1 entries each, allocated with new[]).
  // The end keys count twice as their own neighbours; with one segment both ends do.
  KochanekBartelsSpline(int segments, float* times, Vector3* points, float* tension, float* continuity,
                        float* bias);

  const Vector3* GetPoints() const { return m_points.get(); }

  // Derivatives are with respect to the segment's normalised parameter u = s/h.
  Vector3 GetPosition(float t) const override;
  Vector3 GetFirstDerivative(float t) const override;
  Vector3 GetSecondDerivative(float t) const override;
  Vector3 GetThirdDerivative(float t) const override;

  float GetSpeed(int segment, float s) const override;
  float GetSegmentLength(int segment, float s0, float s1) const override;
  float GetSegmentVariation(int segment, float s0, float s1, const Vector3& A, const Vector3& B) const override;

 protected:
  float GetPieceVariation(int segment, float s0, float s1, const Vector3& start, const Vector3& end) const override;

 private:
  void ComputeSegment(int segment);
  // The segment and u (0 within a segment of zero duration) for time t.
  void GetSegmentParameter(float t, int& segment, float& u) const;

  std::unique_ptr<Vector3[]> m_points;
  std::unique_ptr<float[]> m_tension, m_continuity, m_bias;
  // Per segment: X(u) = a + b u + c u^2 + d u^3.
  std::unique_ptr<Vector3[]> m_a, m_b, m_c, m_d;
};

// A polynomial with float coefficients, constant term first. Sums, differences and
// products keep every coefficient (leading zeros are not trimmed).
class Polynomial {
 public:
  // All coefficients zero; a negative degree is taken as 0.
  explicit Polynomial(int degree = 0);

  int GetDegree() const { return static_cast<int>(m_coefficients.size()) - 1; }
  float& operator[](int i) { return m_coefficients[i]; }
  float operator[](int i) const { return m_coefficients[i]; }

  // Horner's rule from the highest coefficient.
  float operator()(float x) const;
  Polynomial operator+(const Polynomial& p) const;
  Polynomial operator-(const Polynomial& p) const;
  Polynomial operator*(const Polynomial& p) const;

 private:
  std::vector<float> m_coefficients;
};

// Romberg integration of order 5 of `function` (called with the variable and `data`) over
// [a, b]. Reentrant.
constexpr int ROMBERG_ORDER = 5;
float RombergIntegral(float a, float b, float (*function)(float, void*), void* data);
