#include "engine/core/Curve.hpp"

#include <algorithm>

// ---------------------------------------------------------------------------------------
// ParametricCurve

void ParametricCurve::SamplePoints(float t0, float t1, int count, Vector3* points) const {
  if (count < 1 || !points) return;
  if (count == 1) {
    points[0] = GetPosition(t0);
    return;
  }
  float last = static_cast<float>(count - 1);
  for (int i = 0; i < count; ++i) points[i] = GetPosition(t0 + static_cast<float>(i) * (t1 - t0) / last);
}

// ---------------------------------------------------------------------------------------
// SegmentedCurve

SegmentedCurve::SegmentedCurve(int segments, float* times)
    : ParametricCurve(times[0], times[std::max(segments, 0)]), m_segments(std::max(segments, 0)), m_times(times) {}

void SegmentedCurve::GetKeyInfo(float t, int& segment, float& offset) const {
  segment = 0;
  offset = 0.0f;
  int n = m_segments;
  if (n < 1 || std::isnan(t) || t <= m_times[0]) return;
  if (t >= m_times[n]) {
    segment = n - 1;
    offset = GetDuration(n - 1);
    return;
  }
  for (int i = 0; i < n; ++i) {
    if (t < m_times[i + 1]) {
      segment = i;
      offset = t - m_times[i];
      return;
    }
  }
  // Not reached for increasing times; times out of order end on the last segment.
  segment = n - 1;
  offset = GetDuration(n - 1);
}

void SegmentedCurve::InitializeLengths() {
  if (m_lengths || m_segments < 1) return;
  m_lengths = std::make_unique<float[]>(m_segments);
  m_accumulated = std::make_unique<float[]>(m_segments);
  float sum = 0.0f;
  for (int i = 0; i < m_segments; ++i) {
    m_lengths[i] = GetSegmentLength(i, 0.0f, GetDuration(i));
    sum += m_lengths[i];
    m_accumulated[i] = sum;
  }
}

float SegmentedCurve::GetLength(float t0, float t1) {
  if (m_segments < 1) return 0.0f;
  if (t1 < t0) return -GetLength(t1, t0);
  InitializeLengths();
  int k0, k1;
  float s0, s1;
  GetKeyInfo(t0, k0, s0);
  GetKeyInfo(t1, k1, s1);
  if (k0 >= k1) return GetSegmentLength(k0, s0, s1);
  float length = 0.0f;
  for (int i = k0 + 1; i < k1; ++i) length += m_lengths[i];
  length += GetSegmentLength(k0, s0, GetDuration(k0));
  length += GetSegmentLength(k1, 0.0f, s1);
  return length;
}

float SegmentedCurve::GetTime(float length, int iterations, float tolerance) {
  if (m_segments < 1 || length <= 0.0f) return m_tmin;
  InitializeLengths();
  int n = m_segments;
  if (length >= m_accumulated[n - 1]) return m_tmax;
  int i = 0;
  while (i < n && !(length < m_accumulated[i])) ++i;
  if (i == n) return Math::MAX_REAL;  // a length that is not a number
  float distance = i > 0 ? length - m_accumulated[i - 1] : length;
  // length lies in [accumulated[i-1], accumulated[i]), so lengths[i] > 0.
  float s = GetDuration(i) * distance / m_lengths[i];
  for (int k = 0; k < iterations; ++k) {
    float error = GetSegmentLength(i, 0.0f, s) - distance;
    if (std::fabs(error) <= tolerance) return m_times[i] + s;
    float speed = GetSpeed(i, s);
    if (speed == 0.0f) break;
    s -= error / speed;
  }
  return Math::MAX_REAL;
}

float SegmentedCurve::GetVariation(float t0, float t1, const Vector3* p0, const Vector3* p1) {
  if (m_segments < 1 || t1 == t0) return 0.0f;
  // The same line from the other end; the integral runs the other way.
  if (t1 < t0) return -GetVariation(t1, t0, p1, p0);
  Vector3 start = p0 ? *p0 : GetPosition(t0);
  Vector3 end = p1 ? *p1 : GetPosition(t1);
  Vector3 slope = (end - start) / (t1 - t0);
  auto lineStart = [&](int i) { return start + slope * (m_times[i] - t0); };

  int k0, k1;
  float s0, s1;
  GetKeyInfo(t0, k0, s0);
  GetKeyInfo(t1, k1, s1);
  if (k0 >= k1) return GetSegmentVariation(k0, s0, s1, lineStart(k0), slope);
  float variation = 0.0f;
  for (int i = k0 + 1; i < k1; ++i) variation += GetSegmentVariation(i, 0.0f, GetDuration(i), lineStart(i), slope);
  variation += GetSegmentVariation(k0, s0, GetDuration(k0), lineStart(k0), slope);
  variation += GetSegmentVariation(k1, 0.0f, s1, lineStart(k1), slope);
  return variation;
}

// ---------------------------------------------------------------------------------------
// KochanekBartelsSpline

KochanekBartelsSpline::KochanekBartelsSpline(int segments, float* times, Vector3* points, float* tension,
                                             float* continuity, float* bias)
    : SegmentedCurve(segments, times),
      m_points(points),
      m_tension(tension),
      m_continuity(continuity),
      m_bias(bias),
      m_a(std::make_unique<Vector3[]>(m_segments)),
      m_b(std::make_unique<Vector3[]>(m_segments)),
      m_c(std::make_unique<Vector3[]>(m_segments)),
      m_d(std::make_unique<Vector3[]>(m_segments)) {
  for (int i = 0; i < m_segments; ++i) ComputeSegment(i);
}

namespace {

// 2h over the time span of a tangent's neighbours; 0 when either is zero.
float TangentFactor(float h, float span) {
  if (h == 0.0f || span == 0.0f) return 0.0f;
  return 2.0f * h / span;
}

}  // namespace

void KochanekBartelsSpline::ComputeSegment(int i) {
  // Neighbours clamped into 0 ... n: the end keys stand in for the missing ones.
  int n = m_segments;
  int i0 = std::max(i - 1, 0), i1 = i, i2 = i + 1, i3 = std::min(i + 2, n);
  const float* t = m_times.get();
  const Vector3* p = m_points.get();
  Vector3 delta = p[i2] - p[i1];
  float h = t[i2] - t[i1];

  float k0 = TangentFactor(h, t[i2] - t[i0]);
  float tension1 = m_tension[i1], continuity1 = m_continuity[i1], bias1 = m_bias[i1];
  float out0 = 0.5f * k0 * (1.0f - tension1) * (1.0f + continuity1) * (1.0f + bias1);
  float out1 = 0.5f * k0 * (1.0f - tension1) * (1.0f - continuity1) * (1.0f - bias1);
  Vector3 tangentOut = out1 * delta + out0 * (p[i1] - p[i0]);

  float k1 = TangentFactor(h, t[i3] - t[i1]);
  float tension2 = m_tension[i2], continuity2 = m_continuity[i2], bias2 = m_bias[i2];
  float in0 = 0.5f * k1 * (1.0f - tension2) * (1.0f - continuity2) * (1.0f + bias2);
  float in1 = 0.5f * k1 * (1.0f - tension2) * (1.0f + continuity2) * (1.0f - bias2);
  Vector3 tangentIn = in1 * (p[i3] - p[i2]) + in0 * delta;

  m_a[i] = p[i1];
  m_b[i] = tangentOut;
  m_c[i] = 3.0f * delta - 2.0f * tangentOut - tangentIn;
  m_d[i] = -2.0f * delta + tangentOut + tangentIn;
}

void KochanekBartelsSpline::GetSegmentParameter(float t, int& segment, float& u) const {
  float offset;
  GetKeyInfo(t, segment, offset);
  float h = GetDuration(segment);
  u = h != 0.0f ? offset / h : 0.0f;
}

Vector3 KochanekBartelsSpline::GetPosition(float t) const {
  if (m_segments < 1) return m_points[0];
  int i;
  float u;
  GetSegmentParameter(t, i, u);
  return ((m_d[i] * u + m_c[i]) * u + m_b[i]) * u + m_a[i];
}

Vector3 KochanekBartelsSpline::GetFirstDerivative(float t) const {
  if (m_segments < 1) return Vector3::ZERO;
  int i;
  float u;
  GetSegmentParameter(t, i, u);
  return m_b[i] + u * (2.0f * m_c[i] + 3.0f * u * m_d[i]);
}

Vector3 KochanekBartelsSpline::GetSecondDerivative(float t) const {
  if (m_segments < 1) return Vector3::ZERO;
  int i;
  float u;
  GetSegmentParameter(t, i, u);
  return 2.0f * m_c[i] + 6.0f * u * m_d[i];
}

Vector3 KochanekBartelsSpline::GetThirdDerivative(float t) const {
  if (m_segments < 1) return Vector3::ZERO;
  int i;
  float u;
  GetSegmentParameter(t, i, u);
  return 6.0f * m_d[i];
}

float KochanekBartelsSpline::GetSpeed(int i, float s) const {
  if (i < 0 || i >= m_segments) return 0.0f;
  float h = std::fabs(GetDuration(i));
  if (h == 0.0f) return 0.0f;
  float u = s / h;
  return (m_b[i] + u * (2.0f * m_c[i] + 3.0f * u * m_d[i])).Length() / h;
}

namespace {

struct SpeedRecord {
  const KochanekBartelsSpline* curve;
  int segment;
};

float SpeedOfSegment(float s, void* data) {
  const SpeedRecord* record = static_cast<const SpeedRecord*>(data);
  return record->curve->GetSpeed(record->segment, s);
}

}  // namespace

float KochanekBartelsSpline::GetSegmentLength(int i, float s0, float s1) const {
  if (i < 0 || i >= m_segments) return 0.0f;
  SpeedRecord record{this, i};
  return RombergIntegral(s0, s1, SpeedOfSegment, &record);
}

float KochanekBartelsSpline::GetSegmentVariation(int i, float s0, float s1, const Vector3& A,
                                                 const Vector3& B) const {
  if (i < 0 || i >= m_segments) return 0.0f;
  // The cubic in the time offset s: u = s/h.
  float h = GetDuration(i);
  float inv = h != 0.0f ? 1.0f / h : 0.0f;
  Vector3 b = m_b[i] * inv, c = m_c[i] * (inv * inv), d = m_d[i] * (inv * inv * inv);

  Polynomial sum(6);
  for (int axis = 0; axis < 3; ++axis) {
    Polynomial x(3);
    x[0] = m_a[i][axis] - A[axis];
    x[1] = b[axis] - B[axis];
    x[2] = c[axis];
    x[3] = d[axis];
    sum = sum + x * x;
  }
  // Antiderivative with zero constant term.
  Polynomial integral(sum.GetDegree() + 1);
  for (int k = 1; k <= integral.GetDegree(); ++k) integral[k] = sum[k - 1] / static_cast<float>(k);
  return integral(s1) - integral(s0);
}

// ---------------------------------------------------------------------------------------
// Polynomial

Polynomial::Polynomial(int degree) : m_coefficients(static_cast<size_t>(std::max(degree, 0)) + 1, 0.0f) {}

float Polynomial::operator()(float x) const {
  int degree = GetDegree();
  float result = m_coefficients[degree];
  for (int i = degree - 1; i >= 0; --i) result = result * x + m_coefficients[i];
  return result;
}

Polynomial Polynomial::operator+(const Polynomial& p) const {
  Polynomial result(std::max(GetDegree(), p.GetDegree()));
  for (int i = 0; i <= GetDegree(); ++i) result[i] += m_coefficients[i];
  for (int i = 0; i <= p.GetDegree(); ++i) result[i] += p[i];
  return result;
}

Polynomial Polynomial::operator-(const Polynomial& p) const {
  Polynomial result(std::max(GetDegree(), p.GetDegree()));
  for (int i = 0; i <= GetDegree(); ++i) result[i] += m_coefficients[i];
  for (int i = 0; i <= p.GetDegree(); ++i) result[i] -= p[i];
  return result;
}

Polynomial Polynomial::operator*(const Polynomial& p) const {
  Polynomial result(GetDegree() + p.GetDegree());
  for (int i = 0; i <= GetDegree(); ++i)
    for (int j = 0; j <= p.GetDegree(); ++j) result[i + j] += m_coefficients[i] * p[j];
  return result;
}

// ---------------------------------------------------------------------------------------
// Romberg integration

float RombergIntegral(float a, float b, float (*function)(float, void*), void* data) {
  float previous[ROMBERG_ORDER], current[ROMBERG_ORDER];
  float h = b - a;
  previous[0] = 0.5f * h * (function(a, data) + function(b, data));
  for (int i = 2, midpoints = 1; i <= ROMBERG_ORDER; ++i, midpoints *= 2) {
    float sum = 0.0f;
    for (int j = 1; j <= midpoints; ++j) sum += function(a + h * (static_cast<float>(j) - 0.5f), data);
    current[0] = 0.5f * (previous[0] + h * sum);
    float power = 4.0f;
    for (int k = 1; k < i; ++k, power *= 4.0f) current[k] = (power * current[k - 1] - previous[k - 1]) / (power - 1.0f);
    for (int k = 0; k < i; ++k) previous[k] = current[k];
    h *= 0.5f;
  }
  return previous[ROMBERG_ORDER - 1];
}
