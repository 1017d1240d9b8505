#include "engine/core/Decompose.hpp"

#include <cmath>

// After Shoemake, "Polar Matrix Decomposition", Graphics Gems IV, with the axis adjustment
// of Shoemake and Duff (Graphics Interface 1992). The polar iteration runs in double: the
// scaled Newton steps of a badly conditioned matrix pass through products far outside the
// float range.

AffineQuat AffineQuat::operator*(const AffineQuat& r) const {
  return {w * r.x + x * r.w + y * r.z - z * r.y, w * r.y + y * r.w + z * r.x - x * r.z,
          w * r.z + z * r.w + x * r.y - y * r.x, w * r.w - x * r.x - y * r.y - z * r.z};
}

namespace {

constexpr double POLAR_TOLERANCE = 1.0e-6;
constexpr int POLAR_MAX_STEPS = 100;
constexpr int JACOBI_MAX_SWEEPS = 20;
constexpr double SQRT_HALF = 0.7071067811865476;
constexpr float SQRT_HALF_F = 0.70710677f;

// 3x3 in double, row by row, acting on column vectors.
struct Mat3 {
  double m[3][3] = {};
  double* operator[](int r) { return m[r]; }
  const double* operator[](int r) const { return m[r]; }
};

Mat3 Identity3() {
  Mat3 a;
  for (int i = 0; i < 3; ++i) a[i][i] = 1.0;
  return a;
}

Mat3 FromMatrix4(const Matrix4& M) {
  Mat3 a;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) a[r][c] = M(r, c);
  return a;
}

// The 3x3 padded to 4x4 with the identity.
Matrix4 ToMatrix4(const Mat3& a) {
  Matrix4 M = Matrix4::Identity();
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) M(r, c) = static_cast<float>(a[r][c]);
  return M;
}

Mat3 Transpose(const Mat3& a) {
  Mat3 t;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) t[r][c] = a[c][r];
  return t;
}

Mat3 Multiply(const Mat3& a, const Mat3& b) {
  Mat3 p;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) p[r][c] = a[r][0] * b[0][c] + a[r][1] * b[1][c] + a[r][2] * b[2][c];
  return p;
}

double Dot(const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

void Cross(const double* a, const double* b, double* out) {
  out[0] = a[1] * b[2] - a[2] * b[1];
  out[1] = a[2] * b[0] - a[0] * b[2];
  out[2] = a[0] * b[1] - a[1] * b[0];
}

// Transpose of the inverse times the determinant: rows are cross products of the other rows.
Mat3 AdjointTranspose(const Mat3& a) {
  Mat3 t;
  Cross(a[1], a[2], t[0]);
  Cross(a[2], a[0], t[1]);
  Cross(a[0], a[1], t[2]);
  return t;
}

// The one-norm (largest absolute column sum) with transpose, else the infinity-norm.
double Norm(const Mat3& a, bool transpose) {
  double largest = 0.0;
  for (int i = 0; i < 3; ++i) {
    double sum = transpose ? std::fabs(a[0][i]) + std::fabs(a[1][i]) + std::fabs(a[2][i])
                           : std::fabs(a[i][0]) + std::fabs(a[i][1]) + std::fabs(a[i][2]);
    if (largest < sum) largest = sum;
  }
  return largest;
}
double NormOne(const Mat3& a) { return Norm(a, true); }
double NormInfinity(const Mat3& a) { return Norm(a, false); }

// The column of the largest absolute entry, the first of equal ones in row order; -1 for
// the zero matrix.
int FindMaxColumn(const Mat3& a) {
  double largest = 0.0;
  int column = -1;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) {
      double v = std::fabs(a[r][c]);
      if (v > largest) {
        largest = v;
        column = c;
      }
    }
  return column;
}

// The Householder vector u that reflects v onto the third axis (I - u u^T); a zero v gives
// u = 0, the identity reflection.
void MakeReflector(const double* v, double* u) {
  double s = std::sqrt(Dot(v, v));
  u[0] = v[0];
  u[1] = v[1];
  u[2] = v[2] + (v[2] < 0.0 ? -s : s);
  double uu = Dot(u, u);
  double k = uu > 0.0 ? std::sqrt(2.0 / uu) : 0.0;
  for (int i = 0; i < 3; ++i) u[i] *= k;
}

void ReflectColumns(Mat3& a, const double* u) {
  for (int c = 0; c < 3; ++c) {
    double s = u[0] * a[0][c] + u[1] * a[1][c] + u[2] * a[2][c];
    for (int r = 0; r < 3; ++r) a[r][c] -= u[r] * s;
  }
}

void ReflectRows(Mat3& a, const double* u) {
  for (int r = 0; r < 3; ++r) {
    double s = Dot(u, a[r]);
    for (int c = 0; c < 3; ++c) a[r][c] -= u[c] * s;
  }
}

// The orthogonal factor of a matrix of rank 1 or less (the identity for the zero matrix).
Mat3 OrthogonalFactorRank1(Mat3 a) {
  Mat3 q = Identity3();
  int column = FindMaxColumn(a);
  if (column < 0) return q;
  double v1[3] = {a[0][column], a[1][column], a[2][column]};
  MakeReflector(v1, v1);
  ReflectColumns(a, v1);
  double v2[3] = {a[2][0], a[2][1], a[2][2]};
  MakeReflector(v2, v2);
  ReflectRows(a, v2);
  if (a[2][2] < 0.0) q[2][2] = -1.0;
  ReflectColumns(q, v1);
  ReflectRows(q, v2);
  return q;
}

// The orthogonal factor of a matrix of rank 2 or less, from its adjoint transpose.
Mat3 OrthogonalFactorRank2(Mat3 a, const Mat3& adjointTranspose) {
  int column = FindMaxColumn(adjointTranspose);
  if (column < 0) return OrthogonalFactorRank1(a);
  double v1[3] = {adjointTranspose[0][column], adjointTranspose[1][column], adjointTranspose[2][column]};
  MakeReflector(v1, v1);
  ReflectColumns(a, v1);
  double v2[3];
  Cross(a[0], a[1], v2);
  MakeReflector(v2, v2);
  ReflectRows(a, v2);
  double w = a[0][0], x = a[0][1], y = a[1][0], z = a[1][1];
  Mat3 q;
  bool proper = w * z > x * y;
  double c = proper ? z + w : z - w;
  double s = proper ? y - x : y + x;
  double d = std::sqrt(c * c + s * s);
  if (d > 0.0) {
    c /= d;
    s /= d;
  } else {  // a zero 2x2 block (rounding only): no turn
    c = 1.0;
    s = 0.0;
  }
  if (proper) {
    q[0][0] = q[1][1] = c;
    q[1][0] = s;
    q[0][1] = -s;
  } else {
    q[1][1] = c;
    q[0][0] = -c;
    q[0][1] = q[1][0] = s;
  }
  q[2][2] = 1.0;
  ReflectColumns(q, v1);
  ReflectRows(q, v2);
  return q;
}

}  // namespace

float PolarDecompose(const Matrix4& M, Matrix4& Q, Matrix4& S) {
  Mat3 m = FromMatrix4(M);
  Mat3 mk = Transpose(m);
  double mOne = NormOne(mk), mInfinity = NormInfinity(mk);
  double det = 0.0;
  for (int step = 0;;) {
    Mat3 adjoint = AdjointTranspose(mk);
    det = Dot(mk[0], adjoint[0]);
    if (det == 0.0) {
      mk = OrthogonalFactorRank2(mk, adjoint);
      break;
    }
    double aOne = NormOne(adjoint), aInfinity = NormInfinity(adjoint);
    double gamma = std::sqrt(std::sqrt((aOne * aInfinity) / (mOne * mInfinity)) / std::fabs(det));
    double g1 = gamma * 0.5, g2 = 0.5 / (gamma * det);
    Mat3 change = mk;
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) {
        mk[r][c] = g1 * mk[r][c] + g2 * adjoint[r][c];
        change[r][c] -= mk[r][c];
      }
    double eOne = NormOne(change);
    mOne = NormOne(mk);
    mInfinity = NormInfinity(mk);
    // Ends for a non-finite iterate too (the comparison is false).
    if (!(eOne > mOne * POLAR_TOLERANCE) || ++step >= POLAR_MAX_STEPS) break;
  }
  Q = ToMatrix4(Transpose(mk));
  Mat3 s = Multiply(mk, m);
  for (int i = 0; i < 3; ++i)
    for (int j = i; j < 3; ++j) s[i][j] = s[j][i] = 0.5 * (s[i][j] + s[j][i]);
  S = ToMatrix4(s);
  return static_cast<float>(det);
}

AffineVector SpectralDecompose(const Matrix4& S, Matrix4& U) {
  static const int next[3] = {1, 2, 0};
  Mat3 u = Identity3();
  double diagonal[3] = {S(0, 0), S(1, 1), S(2, 2)};
  // Off-diagonal entries, each indexed by the axis it omits.
  double off[3] = {S(1, 2), S(2, 0), S(0, 1)};
  for (int sweep = 0; sweep < JACOBI_MAX_SWEEPS; ++sweep) {
    if (std::fabs(off[0]) + std::fabs(off[1]) + std::fabs(off[2]) == 0.0) break;
    for (int i = 2; i >= 0; --i) {
      int p = next[i], q = next[p];
      double absOff = std::fabs(off[i]);
      if (!(absOff > 0.0)) continue;
      double g = 100.0 * absOff;
      double h = diagonal[q] - diagonal[p];
      double absH = std::fabs(h);
      double t;
      if (absH + g == absH) {
        t = off[i] / h;
      } else {
        double theta = 0.5 * h / off[i];
        t = 1.0 / (std::fabs(theta) + std::sqrt(theta * theta + 1.0));
        if (theta < 0.0) t = -t;
      }
      double c = 1.0 / std::sqrt(t * t + 1.0), s = t * c;
      double tau = s / (c + 1.0);
      double ta = t * off[i];
      off[i] = 0.0;
      diagonal[p] -= ta;
      diagonal[q] += ta;
      double offQ = off[q];
      off[q] -= s * (off[p] + tau * off[q]);
      off[p] += s * (offQ - tau * off[p]);
      for (int j = 2; j >= 0; --j) {
        double a = u[j][p], b = u[j][q];
        u[j][p] -= s * (b + tau * a);
        u[j][q] += s * (a - tau * b);
      }
    }
  }
  U = ToMatrix4(u);
  return {static_cast<float>(diagonal[0]), static_cast<float>(diagonal[1]), static_cast<float>(diagonal[2]), 1.0f};
}

namespace {

void Swap(float* a, int i, int j) {
  float t = a[i];
  a[i] = a[j];
  a[j] = t;
}

// forward: a0 <- a1 <- a2 <- a0; otherwise a0 <- a2, a1 <- a0, a2 <- a1.
void Cycle(float* a, bool forward) {
  if (forward) {
    float t = a[0];
    a[0] = a[1];
    a[1] = a[2];
    a[2] = t;
  } else {
    float t = a[2];
    a[2] = a[1];
    a[1] = a[0];
    a[0] = t;
  }
}

}  // namespace

AffineQuat Snuggle(AffineQuat q, AffineVector& k) {
  static constexpr AffineQuat X_TO_Z{0.0f, SQRT_HALF_F, 0.0f, SQRT_HALF_F};
  static constexpr AffineQuat Y_TO_Z{SQRT_HALF_F, 0.0f, 0.0f, SQRT_HALF_F};
  static constexpr AffineQuat Q_PPMM{0.5f, 0.5f, -0.5f, -0.5f};
  static constexpr AffineQuat Q_PPPP{0.5f, 0.5f, 0.5f, 0.5f};
  static constexpr AffineQuat Q_MPMM{-0.5f, 0.5f, -0.5f, -0.5f};
  static constexpr AffineQuat Q_PPPM{0.5f, 0.5f, 0.5f, -0.5f};
  static constexpr AffineQuat Q_0001{0.0f, 0.0f, 0.0f, 1.0f};
  static constexpr AffineQuat Q_1000{1.0f, 0.0f, 0.0f, 0.0f};
  enum { AXIS_X, AXIS_Y, AXIS_Z, AXIS_W };

  float ka[3] = {k.x, k.y, k.z};
  // The axis of the plane in which equal stretch factors leave a free turn; W when all
  // three are equal.
  int turn = -1;
  if (ka[0] == ka[1])
    turn = ka[0] == ka[2] ? AXIS_W : AXIS_Z;
  else if (ka[0] == ka[2])
    turn = AXIS_Y;
  else if (ka[1] == ka[2])
    turn = AXIS_X;

  AffineQuat p;
  if (turn >= 0) {
    AffineQuat toZ;
    switch (turn) {
      case AXIS_X:
        q = q * (toZ = X_TO_Z);
        Swap(ka, 0, 2);
        break;
      case AXIS_Y:
        q = q * (toZ = Y_TO_Z);
        Swap(ka, 1, 2);
        break;
      case AXIS_Z:
        toZ = Q_0001;
        break;
      default:
        return q.Conjugate();
    }
    q = q.Conjugate();
    double magnitude[3] = {
        static_cast<double>(q.z) * q.z + static_cast<double>(q.w) * q.w - 0.5,
        static_cast<double>(q.x) * q.z - static_cast<double>(q.y) * q.w,
        static_cast<double>(q.y) * q.z + static_cast<double>(q.x) * q.w,
    };
    bool negative[3];
    for (int i = 0; i < 3; ++i) {
      negative[i] = magnitude[i] < 0.0;
      if (negative[i]) magnitude[i] = -magnitude[i];
    }
    int win;
    if (magnitude[0] > magnitude[1])
      win = magnitude[0] > magnitude[2] ? 0 : 2;
    else
      win = magnitude[1] > magnitude[2] ? 1 : 2;
    switch (win) {
      case 0:
        p = negative[0] ? Q_1000 : Q_0001;
        break;
      case 1:
        p = negative[1] ? Q_PPMM : Q_PPPP;
        Cycle(ka, false);
        break;
      default:
        p = negative[2] ? Q_MPMM : Q_PPPM;
        Cycle(ka, true);
        break;
    }
    AffineQuat qp = q * p;
    float t = static_cast<float>(std::sqrt(magnitude[win] + 0.5));
    p = p * AffineQuat(0.0f, 0.0f, -qp.z / t, qp.w / t);
    p = toZ * p.Conjugate();
  } else {
    float qa[4] = {q.x, q.y, q.z, q.w}, pa[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    bool negative[4];
    bool parity = false;
    for (int i = 0; i < 4; ++i) {
      negative[i] = qa[i] < 0.0f;
      if (negative[i]) qa[i] = -qa[i];
      parity ^= negative[i];
    }
    // hi: the largest component, lo: the next.
    int lo = qa[0] > qa[1] ? 0 : 1;
    int hi = qa[2] > qa[3] ? 2 : 3;
    if (qa[lo] > qa[hi]) {
      if (qa[lo ^ 1] > qa[hi]) {
        hi = lo;
        lo ^= 1;
      } else {
        int t = hi;
        hi = lo;
        lo = t;
      }
    } else if (qa[hi ^ 1] > qa[lo]) {
      lo = hi ^ 1;
    }
    double all = (static_cast<double>(qa[0]) + qa[1] + qa[2] + qa[3]) * 0.5;
    double two = (static_cast<double>(qa[hi]) + qa[lo]) * SQRT_HALF;
    double big = qa[hi];
    auto sign = [&](int i, float v) { return negative[i] ? -v : v; };
    if (all > two) {
      if (all > big) {
        for (int i = 0; i < 4; ++i) pa[i] = sign(i, 0.5f);
        Cycle(ka, parity);
      } else {
        pa[hi] = sign(hi, 1.0f);
      }
    } else if (two > big) {
      pa[hi] = sign(hi, SQRT_HALF_F);
      pa[lo] = sign(lo, SQRT_HALF_F);
      if (lo > hi) {
        int t = hi;
        hi = lo;
        lo = t;
      }
      if (hi == AXIS_W) {
        static const int other[3] = {1, 2, 0};
        hi = other[lo];
        lo = 3 - hi - lo;
      }
      Swap(ka, hi, lo);
    } else {
      pa[hi] = sign(hi, 1.0f);
    }
    p = {-pa[0], -pa[1], -pa[2], pa[3]};
  }
  k.x = ka[0];
  k.y = ka[1];
  k.z = ka[2];
  return p;
}

AffineQuat QuaternionFromMatrix(const Matrix4& M) {
  double m33 = M(3, 3);
  if (!(m33 > 0.0)) return {0.0f, 0.0f, 0.0f, 1.0f};
  AffineQuat q;
  double trace = static_cast<double>(M(0, 0)) + M(1, 1) + M(2, 2);
  if (trace >= 0.0) {
    double s = std::sqrt(trace + m33);
    q.w = static_cast<float>(s * 0.5);
    s = 0.5 / s;
    q.x = static_cast<float>((M(2, 1) - M(1, 2)) * s);
    q.y = static_cast<float>((M(0, 2) - M(2, 0)) * s);
    q.z = static_cast<float>((M(1, 0) - M(0, 1)) * s);
  } else {
    int i = 0;
    if (M(1, 1) > M(0, 0)) i = 1;
    if (M(2, 2) > M(i, i)) i = 2;
    int j = (i + 1) % 3, k = (i + 2) % 3;
    float* v[3] = {&q.x, &q.y, &q.z};
    double s = std::sqrt((M(i, i) - (static_cast<double>(M(j, j)) + M(k, k))) + m33);
    *v[i] = static_cast<float>(s * 0.5);
    s = 0.5 / s;
    *v[j] = static_cast<float>((static_cast<double>(M(i, j)) + M(j, i)) * s);
    *v[k] = static_cast<float>((static_cast<double>(M(k, i)) + M(i, k)) * s);
    q.w = static_cast<float>((static_cast<double>(M(k, j)) - M(j, k)) * s);
  }
  if (m33 != 1.0) q = q * static_cast<float>(1.0 / std::sqrt(m33));
  return q;
}

void DecomposeAffine(const Matrix4& matrix, AffineParts& parts) {
  parts.t = {matrix(0, 3), matrix(1, 3), matrix(2, 3), 0.0f};
  Matrix4 Q, S, U;
  PolarDecompose(matrix, Q, S);
  // The sign comes from the orthogonal factor itself, whose determinant is +-1: the
  // returned determinant is 0 for a singular matrix (whose factor may still be a
  // reflection) and rounds to 0 in float for a very small one. Negating a reflection makes
  // R a rotation and keeps M = F R S.
  Mat3 q = FromMatrix4(Q);
  double cross[3];
  Cross(q[1], q[2], cross);
  if (Dot(q[0], cross) < 0.0) {
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) Q(r, c) = -Q(r, c);
    parts.f = -1.0f;
  } else {
    parts.f = 1.0f;
  }
  parts.q = QuaternionFromMatrix(Q);
  parts.k = SpectralDecompose(S, U);
  parts.u = QuaternionFromMatrix(U);
  AffineQuat p = Snuggle(parts.u, parts.k);
  parts.u = parts.u * p;
}

void InvertAffineParts(const AffineParts& parts, AffineParts& inverse) {
  AffineParts result;
  result.f = parts.f;
  result.q = parts.q.Conjugate();
  result.u = parts.q * parts.u;
  auto invert = [](float v) { return v == 0.0f ? 0.0f : 1.0f / v; };
  result.k = {invert(parts.k.x), invert(parts.k.y), invert(parts.k.z), parts.k.w};
  // t' = -(F R' U' K' U'^T) t, through quaternion sandwiches.
  AffineQuat t(-parts.t.x, -parts.t.y, -parts.t.z, 0.0f);
  t = result.u.Conjugate() * (t * result.u);
  t = {result.k.x * t.x, result.k.y * t.y, result.k.z * t.z, 0.0f};
  AffineQuat p = result.q * result.u;
  t = p * (t * p.Conjugate());
  result.t = result.f > 0.0f ? AffineVector{t.x, t.y, t.z, 0.0f} : AffineVector{-t.x, -t.y, -t.z, 0.0f};
  inverse = result;
}
