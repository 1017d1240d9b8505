/*
 * Builds, multiplies, applies and inverts 4x4 transforms. There are two independent inversions:
 * Inverse shares twelve 2x2 minors between the determinant and the adjugate and answers singular
 * input with ZERO, while InvertMatrix4 works out sixteen 3x3 cofactors and divides without a test.
 * Because vectors are columns, the rightmost factor of a product acts first.
 */
#include "engine/core/Matrix4.hpp"

#include "engine/core/Quaternion.hpp"

Matrix4 Matrix4::FromMatrix3(const Matrix3& r) {
  return {r.m[0], r.m[1], r.m[2], 0, r.m[3], r.m[4], r.m[5], 0, r.m[6], r.m[7], r.m[8], 0, 0, 0, 0, 1};
}

Matrix4 Matrix4::MakeTranslation(const Vector3& t) {
  return {1, 0, 0, t.x, 0, 1, 0, t.y, 0, 0, 1, t.z, 0, 0, 0, 1};
}

Matrix4 Matrix4::MakeScale(const Vector3& s) { return {s.x, 0, 0, 0, 0, s.y, 0, 0, 0, 0, s.z, 0, 0, 0, 0, 1}; }

// The result is gathered in r before out is written, so v and out may be the same array.
// TransformRow does the same.
void Matrix4::Transform(const float v[4], float out[4]) const {
  float r[4];
  for (int i = 0; i < 4; ++i) r[i] = m[4 * i] * v[0] + m[4 * i + 1] * v[1] + m[4 * i + 2] * v[2] + m[4 * i + 3] * v[3];
  for (int i = 0; i < 4; ++i) out[i] = r[i];
}

void Matrix4::TransformRow(const float v[4], float out[4]) const {
  float r[4];
  for (int j = 0; j < 4; ++j) r[j] = v[0] * m[j] + v[1] * m[4 + j] + v[2] * m[8 + j] + v[3] * m[12 + j];
  for (int j = 0; j < 4; ++j) out[j] = r[j];
}

Matrix4 Matrix4::operator*(const Matrix4& b) const {
  Matrix4 p;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) {
      float sum = 0.0f;
      for (int k = 0; k < 4; ++k) sum += (*this)(r, k) * b(k, c);
      p(r, c) = sum;
    }
  return p;
}

// Exact float comparison without a tolerance: 0 equals -0, and a matrix holding a NaN is not equal
// even to itself.
bool Matrix4::operator==(const Matrix4& b) const {
  for (int i = 0; i < 16; ++i)
    if (m[i] != b.m[i]) return false;
  return true;
}

Matrix4 Matrix4::Transpose() const {
  Matrix4 t;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) t(c, r) = (*this)(r, c);
  return t;
}

Vector3 Matrix4::TransformPoint(const Vector3& p) const {
  float v[4] = {p.x, p.y, p.z, 1.0f}, out[4];
  Transform(v, out);
  // For an affine matrix out[3] is 1 and the division changes nothing; it matters for projections.
  return Vector3(out[0], out[1], out[2]) / out[3];
}

Matrix4& Matrix4::MultiplyScaleOrientation(const Quaternion& q, const Vector3& s) {
  // Read from the right, the product rotates by q, scales along the coordinate axes and rotates
  // back, so s acts along axes turned by q's inverse. The existing transform is then applied last.
  Matrix4 rotation = FromMatrix3(q.ToRotationMatrix());
  Matrix4 inverse = FromMatrix3(q.Inverse().ToRotationMatrix());
  *this = *this * inverse * MakeScale(s) * rotation;
  return *this;
}

namespace {

// The 2x2 minors of rows 0-1 (a) and rows 2-3 (b), and the determinant built from them.
struct Minors {
  // Entries 0 to 5 belong to the column pairs 01, 02, 03, 12, 13, 23. The determinant pairs each
  // a[i] with b[5 - i], the minor of the two remaining columns, so the order here must match both
  // det and Inverse.
  float a[6], b[6], det;
  explicit Minors(const float* m) {
    a[0] = m[0] * m[5] - m[1] * m[4];
    a[1] = m[0] * m[6] - m[2] * m[4];
    a[2] = m[0] * m[7] - m[3] * m[4];
    a[3] = m[1] * m[6] - m[2] * m[5];
    a[4] = m[1] * m[7] - m[3] * m[5];
    a[5] = m[2] * m[7] - m[3] * m[6];
    b[0] = m[8] * m[13] - m[9] * m[12];
    b[1] = m[8] * m[14] - m[10] * m[12];
    b[2] = m[8] * m[15] - m[11] * m[12];
    b[3] = m[9] * m[14] - m[10] * m[13];
    b[4] = m[9] * m[15] - m[11] * m[13];
    b[5] = m[10] * m[15] - m[11] * m[14];
    det = a[0] * b[5] - a[1] * b[4] + a[2] * b[3] + a[3] * b[2] - a[4] * b[1] + a[5] * b[0];
  }
};

// The signed determinant of what is left after deleting one row and one column; the sign is
// negative where row + col is odd.
float Cofactor3(const Matrix4& a, int row, int col) {
  float sub[9];
  int k = 0;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c)
      if (r != row && c != col) sub[k++] = a(r, c);
  float d = Matrix3::Determinant3(sub);
  return (row + col) % 2 ? -d : d;
}

}  // namespace

// Singular means |det| <= EPSILON times the product of the column lengths, the largest the
// determinant of those columns can be. The test is relative so that small but regular
// transforms (a uniform scale of 0.001 has det 1e-9) still invert.
Matrix4 Matrix4::Inverse() const {
  Minors n(m);
  float bound = 1.0f;
  for (int c = 0; c < 4; ++c) {
    float length = std::sqrt(m[c] * m[c] + m[4 + c] * m[4 + c] + m[8 + c] * m[8 + c] + m[12 + c] * m[12 + c]);
    bound *= length;
  }
  // The negated comparison also sends a NaN determinant to ZERO, and a zero column makes both
  // sides 0, which fails too. For the uniform scale of 0.001, bound is 1e-9 and the limit about
  // 1.2e-16, so det passes.
  if (!(std::fabs(n.det) > Math::EPSILON * bound)) return ZERO;
  const float* a = n.a;
  const float* b = n.b;
  Matrix4 inv(+m[5] * b[5] - m[6] * b[4] + m[7] * b[3], -m[1] * b[5] + m[2] * b[4] - m[3] * b[3],
              +m[13] * a[5] - m[14] * a[4] + m[15] * a[3], -m[9] * a[5] + m[10] * a[4] - m[11] * a[3],
              -m[4] * b[5] + m[6] * b[2] - m[7] * b[1], +m[0] * b[5] - m[2] * b[2] + m[3] * b[1],
              -m[12] * a[5] + m[14] * a[2] - m[15] * a[1], +m[8] * a[5] - m[10] * a[2] + m[11] * a[1],
              +m[4] * b[4] - m[5] * b[2] + m[7] * b[0], -m[0] * b[4] + m[1] * b[2] - m[3] * b[0],
              +m[12] * a[4] - m[13] * a[2] + m[15] * a[0], -m[8] * a[4] + m[9] * a[2] - m[11] * a[0],
              -m[4] * b[3] + m[5] * b[1] - m[6] * b[0], +m[0] * b[3] - m[1] * b[1] + m[2] * b[0],
              -m[12] * a[3] + m[13] * a[1] - m[14] * a[0], +m[8] * a[3] - m[9] * a[1] + m[10] * a[0]);
  float invDet = 1.0f / n.det;
  for (float& e : inv.m) e *= invDet;
  return inv;
}

void Matrix4::InvertMatrix4(const Matrix4& a, Matrix4& out) {
  Matrix4 adjugate;
  // Storing the cofactor of (r, c) at (c, r) yields the adjugate, so its column 0 holds the
  // cofactors of row 0 that the determinant needs. out is written only after the last read of a,
  // so both may be the same matrix.
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) adjugate(c, r) = Cofactor3(a, r, c);
  float det = a(0, 0) * adjugate(0, 0) + a(0, 1) * adjugate(1, 0) + a(0, 2) * adjugate(2, 0) + a(0, 3) * adjugate(3, 0);
  for (int i = 0; i < 16; ++i) out.m[i] = adjugate.m[i] / det;
}
