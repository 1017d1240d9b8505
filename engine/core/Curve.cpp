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
    // Within the segment, whatever the rounding of the guess or a step did.
    if (std::fabs(error) <= tolerance) return std::clamp(m_times[i] + s, m_times[i], m_times[i + 1]);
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
  // The line at time t, t0 <= t <= t1: always between start and end, however steep.
  double span = static_cast<double>(t1) - t0;
  auto line = [&](double t) {
    double f = std::clamp((t - t0) / span, 0.0, 1.0);
    return Vector3(static_cast<float>(start.x + (static_cast<double>(end.x) - start.x) * f),
                   static_cast<float>(start.y + (static_cast<double>(end.y) - start.y) * f),
                   static_cast<float>(start.z + (static_cast<double>(end.z) - start.z) * f));
  };
  // Segment i from offset sa to sb, between the times ta and tb.
  auto piece = [&](int i, float sa, float sb, double ta, double tb) {
    return GetPieceVariation(i, sa, sb, line(ta), line(tb));
  };

  int k0, k1;
  float s0, s1;
  GetKeyInfo(t0, k0, s0);
  GetKeyInfo(t1, k1, s1);
  // The curve is integrated over [t0, t1] within the keys' range.
  double a = std::clamp(t0, m_tmin, m_tmax), b = std::clamp(t1, m_tmin, m_tmax);
  if (k0 >= k1) return piece(k0, s0, s1, a, b);
  float variation = 0.0f;
  for (int i = k0 + 1; i < k1; ++i) variation += piece(i, 0.0f, GetDuration(i), m_times[i], m_times[i + 1]);
  variation += piece(k0, s0, GetDuration(k0), a, m_times[k0 + 1]);
  variation += piece(k1, 0.0f, s1, m_times[k1], b);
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
  // A speed beyond the float range (a very short segment) is reported as MAX_REAL.
  return std::min((m_b[i] + u * (2.0f * m_c[i] + 3.0f * u * m_d[i])).Length() / h, Math::MAX_REAL);
}

namespace {

struct SegmentRecord {
  const Vector3* b;
  const Vector3* c;
  const Vector3* d;
};

// |dX/du| of one segment.
float SegmentTangentLength(float u, void* data) {
  const SegmentRecord* r = static_cast<const SegmentRecord*>(data);
  return (*r->b + u * (2.0f * *r->c + 3.0f * u * *r->d)).Length();
}

// Integral over [0, 1] of the sum of the squares of three cubics in v (constant term first).
double IntegrateSquaredCubics(const double (&cubic)[3][4]) {
  double sum[7] = {};
  for (const auto& x : cubic)
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < 4; ++j) sum[i + j] += x[i] * x[j];
  double integral = 0.0;
  for (int k = 0; k < 7; ++k) integral += sum[k] / (k + 1);
  return integral;
}

}  // namespace

// The speed |dX/ds| = |dX/du| / h is integrated over s through u = s/h: the same Romberg
// nodes, without the large values of 1/h for a short segment.
float KochanekBartelsSpline::GetSegmentLength(int i, float s0, float s1) const {
  if (i < 0 || i >= m_segments) return 0.0f;
  float h = GetDuration(i);
  if (h == 0.0f) return 0.0f;
  SegmentRecord record{&m_b[i], &m_c[i], &m_d[i]};
  float length = RombergIntegral(s0 / h, s1 / h, SegmentTangentLength, &record);
  return h < 0.0f ? -length : length;
}

float KochanekBartelsSpline::GetSegmentVariation(int i, float s0, float s1, const Vector3& A,
                                                 const Vector3& B) const {
  auto at = [&](float s) {
    return Vector3(static_cast<float>(A.x + static_cast<double>(B.x) * s), static_cast<float>(A.y + static_cast<double>(B.y) * s),
                   static_cast<float>(A.z + static_cast<double>(B.z) * s));
  };
  return GetPieceVariation(i, s0, s1, at(s0), at(s1));
}

// Integrated over the piece's own unit parameter v = (s - s0)/(s1 - s0), in double: the
// cubic is shifted to s0 and scaled to the piece, and the line runs between its values at
// the piece's ends. That keeps every coefficient near the size of the curve and the line on
// the piece, however short the piece is against the segment.
float KochanekBartelsSpline::GetPieceVariation(int i, float s0, float s1, const Vector3& start,
                                               const Vector3& end) const {
  if (i < 0 || i >= m_segments) return 0.0f;
  double h = GetDuration(i), width = static_cast<double>(s1) - s0;
  double u0 = h != 0.0 ? s0 / h : 0.0, r = h != 0.0 ? width / h : 0.0;
  double cubic[3][4];
  for (int axis = 0; axis < 3; ++axis) {
    double a = m_a[i][axis], b = m_b[i][axis], c = m_c[i][axis], d = m_d[i][axis];
    if (h == 0.0) b = c = d = 0.0;  // the curve stands at its key
    // X(u0 + r v) - (start + (end - start) v)
    cubic[axis][0] = ((d * u0 + c) * u0 + b) * u0 + a - start[axis];
    cubic[axis][1] = ((3.0 * d * u0 + 2.0 * c) * u0 + b) * r - (static_cast<double>(end[axis]) - start[axis]);
    cubic[axis][2] = (3.0 * d * u0 + c) * r * r;
    cubic[axis][3] = d * r * r * r;
  }
  return static_cast<float>(width * IntegrateSquaredCubics(cubic));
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
