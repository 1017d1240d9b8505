/*
 * Converts between quaternions, rotation matrices and angle-axis pairs, and interpolates between
 * key rotations. Inputs are not normalised, so the formulas rely on callers passing unit
 * quaternions and pure rotation matrices. Slerp and Squad both end in SlerpExtraSpins.
 */
#include "engine/core/Quaternion.hpp"

Quaternion Quaternion::operator*(const Quaternion& q) const {
  return {w * q.w - x * q.x - y * q.y - z * q.z, w * q.x + x * q.w + y * q.z - z * q.y,
          w * q.y + y * q.w + z * q.x - x * q.z, w * q.z + z * q.w + x * q.y - y * q.x};
}

Quaternion& Quaternion::FromRotationMatrix(const Matrix3& r) {
  float trace = r(0, 0) + r(1, 1) + r(2, 2);
  // For a rotation the trace is 4w² - 1, so here |w| exceeds 1/2 and the divisor stays well away
  // from zero. The identity has trace 3, root 2, w = 1 and h = 0.25.
  if (trace > 0.0f) {
    float root = std::sqrt(trace + 1.0f);
    w = 0.5f * root;
    float h = 0.5f / root;
    x = (r(2, 1) - r(1, 2)) * h;
    y = (r(0, 2) - r(2, 0)) * h;
    z = (r(1, 0) - r(0, 1)) * h;
    return *this;
  }
  // Here w may be zero, so the largest of x, y and z is found first and used as the divisor. A
  // half turn about z has diagonal (-1, -1, 1): i = 2, root = 2, z = 1, w = 0.
  int i = 0;
  if (r(1, 1) > r(0, 0)) i = 1;
  if (r(2, 2) > r(i, i)) i = 2;
  int j = (i + 1) % 3, k = (i + 2) % 3;
  float root = std::sqrt(r(i, i) - r(j, j) - r(k, k) + 1.0f);
  float* v[3] = {&x, &y, &z};
  *v[i] = 0.5f * root;
  float h = 0.5f / root;
  w = (r(k, j) - r(j, k)) * h;
  *v[j] = (r(j, i) + r(i, j)) * h;
  *v[k] = (r(k, i) + r(i, k)) * h;
  return *this;
}

Matrix3 Quaternion::ToRotationMatrix() const {
  return {1.0f - 2.0f * (y * y + z * z), 2.0f * x * y - 2.0f * w * z,   2.0f * x * z + 2.0f * w * y,
          2.0f * x * y + 2.0f * w * z,   1.0f - 2.0f * (x * x + z * z), 2.0f * y * z - 2.0f * w * x,
          2.0f * x * z - 2.0f * w * y,   2.0f * y * z + 2.0f * w * x,   1.0f - 2.0f * (x * x + y * y)};
}

Quaternion& Quaternion::FromAngleAxis(float angle, const Vector3& axis) {
  float s = std::sin(0.5f * angle);
  *this = {std::cos(0.5f * angle), s * axis.x, s * axis.y, s * axis.z};
  return *this;
}

void Quaternion::ToAngleAxis(float& angle, Vector3& axis) const {
  float sq = x * x + y * y + z * z;
  if (sq > 0.0f) {
    angle = 2.0f * Math::ACos(w);
    float inv = 1.0f / std::sqrt(sq);
    axis = {x * inv, y * inv, z * inv};
  } else {
    angle = 0.0f;
    axis = Vector3::UNIT_X;
  }
}

Quaternion Quaternion::Inverse() const {
  float n = w * w + x * x + y * y + z * z;
  if (n > 0.0f) return {w / n, -x / n, -y / n, -z / n};
  return {};
}

Quaternion Quaternion::Exp() const {
  float a = std::sqrt(x * x + y * y + z * z);
  float s = std::sin(a);
  if (std::fabs(s) >= Math::EPSILON) {
    float k = s / a;
    return {std::cos(a), x * k, y * k, z * k};
  }
  return {std::cos(a), x, y, z};
}

Quaternion Quaternion::Log() const {
  if (std::fabs(w) < 1.0f) {
    float a = Math::ACos(w);
    float s = std::sin(a);
    if (std::fabs(s) >= Math::EPSILON) {
      float k = a / s;
      return {0.0f, x * k, y * k, z * k};
    }
  }
  return {0.0f, x, y, z};
}

Quaternion& Quaternion::Slerp(float t, const Quaternion& p, const Quaternion& q) {
  return SlerpExtraSpins(t, p, q, 0);
}

Quaternion& Quaternion::SlerpExtraSpins(float t, const Quaternion& p, const Quaternion& q, int spins) {
  float a = Math::ACos(p.Dot(q));
  // Nearly equal inputs would make sin(a) a divisor close to zero.
  if (std::fabs(a) < Math::EPSILON) {
    *this = p;
    return *this;
  }
  // Each spin adds a half turn of quaternion angle, a full turn of the rotation: with spins = 1
  // and t = 1 the weights are 0 and -1, giving -q, the same rotation as q.
  float phase = static_cast<float>(spins) * Math::PI * t;
  float invSin = 1.0f / std::sin(a);
  *this = p * (std::sin((1.0f - t) * a - phase) * invSin) + q * (std::sin(t * a + phase) * invSin);
  return *this;
}

Quaternion& Quaternion::Squad(float t, const Quaternion& p, const Quaternion& q, const Quaternion& a,
                              const Quaternion& b, int spins) {
  Quaternion pq, ab;
  pq.SlerpExtraSpins(t, p, q, spins);
  ab.SlerpExtraSpins(t, a, b, spins);
  // The weight is 0 at both ends and 0.5 at t = 0.5, so the curve meets the keys and leans toward
  // a and b only between them.
  return Slerp(2.0f * t * (1.0f - t), pq, ab);
}
