/*
 * Checks the vector, matrix, quaternion, colour and plane arithmetic against answers reached by
 * another route: values worked by hand, elimination in double precision, the Hamilton product or
 * the axis-angle matrix. Results that must be exact are compared with EXPECT_EQ, rounded ones
 * through the ExpectNear overloads. Randomised tests each build their own Random with the same
 * seed, so no state passes from one test to another and their order does not matter.
 */
#include <gtest/gtest.h>

#include <random>

#include "engine/core/ColorRGB.hpp"
#include "engine/core/Matrix4.hpp"
#include "engine/core/Plane.hpp"
#include "engine/core/Quaternion.hpp"

namespace {

// The tolerance is absolute and applies to each component, so the default suits values of about
// unit size. A failure is reported at a line in this helper, not at the caller's line.
void ExpectNear(const Vector3& a, const Vector3& b, float tol = 1e-5f) {
  EXPECT_NEAR(a.x, b.x, tol);
  EXPECT_NEAR(a.y, b.y, tol);
  EXPECT_NEAR(a.z, b.z, tol);
}

// Compares the four numbers, not the rotation: q and -q rotate alike but fail here. A caller that
// cannot predict the sign must align it first, as MatrixConversionsBothWays does.
void ExpectNear(const Quaternion& a, const Quaternion& b, float tol = 1e-5f) {
  EXPECT_NEAR(a.w, b.w, tol);
  EXPECT_NEAR(a.x, b.x, tol);
  EXPECT_NEAR(a.y, b.y, tol);
  EXPECT_NEAR(a.z, b.z, tol);
}

// The fixed seed repeats the same draws on each run. The engine's sequence is set by the standard,
// but uniform_real_distribution is not, so another standard library may yield other values.
struct Random {
  std::mt19937 engine{12345};
  float Uniform(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(engine); }
  Vector3 UnitVector() {
    Vector3 v;
    // Braces evaluate left to right, which fixes the order of the three draws. Vectors shorter
    // than 0.1 are drawn again, so the division in Normalize cannot blow up rounding errors or
    // meet a zero length. The directions lean towards the cube's corners, so they are not evenly
    // spread.
    do v = {Uniform(-1, 1), Uniform(-1, 1), Uniform(-1, 1)};
    while (v.Length() < 0.1f);
    v.Normalize();
    return v;
  }
};

TEST(MathConstants, AreTheFloatValues) {
  EXPECT_EQ(Math::EPSILON, std::ldexp(1.0f, -23));
  EXPECT_EQ(Math::MAX_REAL, std::numeric_limits<float>::max());
  EXPECT_EQ(Math::PI, 4.0f * std::atan(1.0f));
  // The quotient is formed in double and rounded to float once, before the product. The comparison
  // is exact, so another order of operations could differ in the last bit.
  EXPECT_EQ(Math::DEG_TO_RAD, Math::PI * static_cast<float>(1.0 / 180.0));
}

TEST(Vector3, DivisionByEitherZeroGivesMaxReal) {
  Vector3 big(Math::MAX_REAL, Math::MAX_REAL, Math::MAX_REAL);
  // Each component becomes MAX_REAL, even those that would be 0/0, so no infinity or NaN comes
  // out. The zero's sign is not carried over, since -0.0f compares equal to 0.0f.
  EXPECT_EQ(Vector3(4, 0, 0) / 0.0f, big);
  EXPECT_EQ(Vector3(4, 0, 0) / -0.0f, big);
  Vector3 v(4, 2, 1);
  v /= 2.0f;
  EXPECT_EQ(v, Vector3(2, 1, 0.5f));
}

TEST(Vector3, NormalizeAgainstTolerance) {
  // Normalize takes a length of 1e-8 for zero: it returns 0 and clears the vector.
  Vector3 tiny(1e-8f, 0, 0);
  EXPECT_EQ(tiny.Normalize(), 0.0f);
  EXPECT_EQ(tiny, Vector3::ZERO);

  Vector3 kept(1e-8f, 0, 0);
  EXPECT_FLOAT_EQ(kept.NormalizeWithTolerance(1e-9f), 1e-8f);
  ExpectNear(kept, Vector3::UNIT_X);
  // Unlike Normalize, NormalizeWithTolerance leaves a vector that is too short as it was. The
  // length 1e-8 passes a limit of 1e-9 above and fails a limit of 1e-7 here.
  Vector3 left(1e-8f, 0, 0);
  EXPECT_EQ(left.NormalizeWithTolerance(1e-7f), 0.0f);
  EXPECT_EQ(left, Vector3(1e-8f, 0, 0));

  Vector3 v(3, 0, 4);
  EXPECT_FLOAT_EQ(v.Normalize(), 5.0f);
  ExpectNear(v, {0.6f, 0, 0.8f});
  // Parallel vectors have a zero cross product, which has no direction, so the result is the zero
  // vector.
  EXPECT_EQ(Vector3(1, 0, 0).UnitCross({2, 0, 0}), Vector3::ZERO);
}

TEST(Vector3, OrthonormalBasisTieTakesTheFirstBranch) {
  // The x and y components are equal in size, which is the tie. w is not of unit length and the
  // last argument is false, so the call must also normalise w in place.
  Vector3 u, v, w(1, 1, 0);
  Vector3::GenerateOrthonormalBasis(u, v, w, false);
  const float h = std::sqrt(0.5f);
  ExpectNear(w, {h, h, 0});
  ExpectNear(u, {0, 0, 1});
  ExpectNear(v, {h, -h, 0});

  Random rnd;
  for (int i = 0; i < 50; ++i) {
    Vector3 a, b, c = rnd.UnitVector();
    Vector3::GenerateOrthonormalBasis(a, b, c, true);
    EXPECT_NEAR(a.Dot(c), 0, 1e-6f);
    EXPECT_NEAR(a.Length(), 1, 1e-6f);
    // The order of the factors matters: b x a would give -c.
    ExpectNear(a.Cross(b), c);  // right-handed
  }
}

TEST(Vector3, PermuteAxes) {
  Vector3 v(1, 2, 3);
  // The index is the order number. Orders 0 to 5 cover the six permutations, and order 6, one past
  // them, leaves the vector as it is. Order 2 takes (1, 2, 3) to (2, 3, 1), so x receives the old
  // y.
  const Vector3 expected[] = {{1, 2, 3}, {1, 3, 2}, {2, 3, 1}, {2, 1, 3}, {3, 1, 2}, {3, 2, 1}, {1, 2, 3}};
  for (int order = 0; order < 7; ++order) EXPECT_EQ(v.PermuteAxes(order), expected[order]) << order;
}

TEST(Matrix3, AxisAngleRotatesCounterClockwise) {
  Matrix3 r;
  r.FromAxisAngle(Vector3::UNIT_Z, Math::HALF_PI);
  ExpectNear(r * Vector3::UNIT_X, Vector3::UNIT_Y);
  // The transpose of a rotation is its inverse, so this undoes the line above.
  ExpectNear(r.TransposeTimesVector(Vector3::UNIT_Y), Vector3::UNIT_X);
  EXPECT_NEAR(Matrix3::Determinant3(r.m), 1.0f, 1e-6f);
  Matrix3 a(1, 2, 3, 4, 5, 6, 7, 8, 10);
  // Along the first row: 1*(50-48) - 2*(40-42) + 3*(32-35) = 2 + 4 - 9 = -3.
  EXPECT_FLOAT_EQ(Matrix3::Determinant3(a.m), -3.0f);
  Matrix3 p = a * Matrix3::Identity();
  for (int i = 0; i < 9; ++i) EXPECT_EQ(p.m[i], a.m[i]);
}

TEST(Matrix3, EulerAnglesZYX) {
  Random rnd;
  for (int i = 0; i < 50; ++i) {
    // y stays inside plus or minus pi/2 and the others inside plus or minus pi, where a matrix has
    // one set of angles. Wider ranges would return equivalent but different numbers. Near y = 1.5
    // the cosine is about 0.07, which costs precision and explains the loose 1e-3.
    float z = rnd.Uniform(-3, 3), y = rnd.Uniform(-1.5f, 1.5f), x = rnd.Uniform(-3, 3);
    Matrix3 rz, ry, rx;
    rz.FromAxisAngle(Vector3::UNIT_Z, z);
    ry.FromAxisAngle(Vector3::UNIT_Y, y);
    rx.FromAxisAngle(Vector3::UNIT_X, x);
    float z2, y2, x2;
    EXPECT_TRUE((rz * ry * rx).ToEulerAnglesZYX(z2, y2, x2));
    EXPECT_NEAR(z2, z, 1e-3f);
    EXPECT_NEAR(y2, y, 1e-3f);
    EXPECT_NEAR(x2, x, 1e-3f);
  }
  // Entry (2,0) is -sin y, so 1 means y = -pi/2 and -1 means y = pi/2. There z and x turn about
  // the same axis and cannot be told apart: the call returns false and sets x to 0. Starting x at
  // 5 proves that it is written.
  Matrix3 lock(0, 0, -1, 0, 1, 0, 1, 0, 0);  // entry (2,0) = 1
  float z, y, x = 5;
  EXPECT_FALSE(lock.ToEulerAnglesZYX(z, y, x));
  EXPECT_EQ(y, -Math::HALF_PI);
  EXPECT_EQ(x, 0.0f);
  lock(2, 0) = -1;
  EXPECT_FALSE(lock.ToEulerAnglesZYX(z, y, x));
  EXPECT_EQ(y, Math::HALF_PI);
}

// An independent inverse: Gauss-Jordan elimination in double precision.
bool ReferenceInverse(const Matrix4& m, double out[16]) {
  double a[4][8];
  // Builds [m | I]: the right half holds 1 where c - 4 equals r. The row steps that reduce the
  // left half turn the right half into the inverse.
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 8; ++c) a[r][c] = c < 4 ? m(r, c) : (c - 4 == r);
  for (int col = 0; col < 4; ++col) {
    // Takes the largest entry on or below the diagonal, which keeps the factors f at most 1 in
    // size for the rows below. Rows above already hold earlier pivots and must not be swapped.
    int pivot = col;
    for (int r = col + 1; r < 4; ++r)
      if (std::fabs(a[r][col]) > std::fabs(a[pivot][col])) pivot = r;
    if (a[pivot][col] == 0) return false;
    std::swap(a[pivot], a[col]);
    // Clears the column above the diagonal as well as below, so no back substitution is needed.
    // The pivot row is not scaled here, so the last loop divides by the diagonal.
    for (int r = 0; r < 4; ++r) {
      if (r == col) continue;
      double f = a[r][col] / a[col][col];
      for (int c = 0; c < 8; ++c) a[r][c] -= f * a[col][c];
    }
  }
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) out[4 * r + c] = a[r][4 + c] / a[r][r];
  return true;
}

TEST(Matrix4, InversesAgreeWithEliminationOnRandomMatrices) {
  Random rnd;
  for (int i = 0; i < 200; ++i) {
    Matrix4 m;
    for (float& e : m.m) e = rnd.Uniform(-2, 2);
    double expected[16];
    ASSERT_TRUE(ReferenceInverse(m, expected));
    Matrix4 inv = m.Inverse(), inv2;
    Matrix4::InvertMatrix4(m, inv2);
    Matrix4 id = m * inv;
    for (int k = 0; k < 16; ++k) {
      // Relative for entries above 1 and absolute below: an expected 30 allows 6e-3, an expected
      // 0.1 allows 2e-4.
      double tol = 2e-4 * std::max(1.0, std::fabs(expected[k]));
      EXPECT_NEAR(inv.m[k], expected[k], tol) << i;
      EXPECT_NEAR(inv2.m[k], expected[k], tol) << i;
      // Large entries in the inverse mean that m is close to singular, and the rounding error of
      // the product grows with them, so those positions are skipped. Indices 0, 5, 10 and 15, the
      // multiples of 5, form the diagonal.
      if (std::fabs(expected[k]) < 50) {
        EXPECT_NEAR(id.m[k], k % 5 == 0 ? 1.0 : 0.0, 1e-3) << i;
      }
    }
  }
}

TEST(Matrix4, SingularTestIsRelative) {
  // Nearly parallel columns: det 1e-8, singular.
  Matrix4 degenerate(1, 1, 0, 0, 0, 1e-8f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
  EXPECT_EQ(degenerate.Inverse(), Matrix4::ZERO);
  EXPECT_EQ(Matrix4::ZERO.Inverse(), Matrix4::ZERO);
  // A millimetre scale with a translation is a regular transform.
  Matrix4 mm = Matrix4::MakeTranslation({0.1f, -0.05f, 0.003f}) * Matrix4::MakeScale({0.001f, 0.001f, 0.001f});
  // The determinant here is 1e-9, smaller than the 1e-8 rejected above, so a fixed limit on the
  // determinant could not pass both cases. The point (1, 2, 3) is scaled first, then moved, to
  // (0.101, -0.048, 0.006).
  Matrix4 inv = mm.Inverse();
  ExpectNear(inv.TransformPoint(mm.TransformPoint({1, 2, 3})), {1, 2, 3}, 1e-3f);
  EXPECT_FLOAT_EQ(inv(0, 0), 1000.0f);
}

TEST(Matrix4, ProductsTransposeAndVectors) {
  Matrix4 a(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
  Matrix4 t = a.Transpose();
  EXPECT_EQ(t(0, 3), 13.0f);
  Matrix4 p = a * t;  // entry (r, c) = row r . row c
  EXPECT_EQ(p(0, 0), 30.0f);
  EXPECT_EQ(p(1, 2), 5 * 9 + 6 * 10 + 7 * 11 + 8 * 12.0f);
  float v[4] = {1, 0, 0, 1}, out[4];
  // Transform takes v as a column: out[0] = 1 + 4 and out[3] = 13 + 16. TransformRow takes it as a
  // row: out[0] = 1 + 13 and out[3] = 4 + 16.
  a.Transform(v, out);
  EXPECT_EQ(out[0], 5.0f);
  EXPECT_EQ(out[3], 29.0f);
  a.TransformRow(v, out);
  EXPECT_EQ(out[0], 14.0f);
  EXPECT_EQ(out[3], 20.0f);
  ExpectNear(Matrix4::MakeTranslation({1, 2, 3}).TransformPoint({1, 1, 1}), {2, 3, 4});
  Matrix3 r(0, -1, 0, 1, 0, 0, 0, 0, 1);
  ExpectNear(Matrix4::FromMatrix3(r).TransformPoint(Vector3::UNIT_X), Vector3::UNIT_Y);
}

TEST(Matrix4, TransformPointDividesByW) {
  // w is the last row times (1, 2, 3, 1): the second case gives 1 + 1 = 2 and the third takes 3
  // from z alone.
  struct Case {
    float lastRow[4];
    float w;
  } cases[] = {{{0, 0, 0, 2}, 2}, {{1, 0, 0, 1}, 2}, {{0, 0, 1, 0}, 3}};
  for (const Case& c : cases) {
    Matrix4 m = Matrix4::Identity();
    for (int i = 0; i < 4; ++i) m(3, i) = c.lastRow[i];
    ExpectNear(m.TransformPoint({1, 2, 3}), Vector3(1, 2, 3) / c.w);
  }
}

TEST(Matrix4, MultiplyScaleOrientationScalesAlongTheRotatedAxes) {
  Quaternion q;
  q.FromAngleAxis(Math::HALF_PI, Vector3::UNIT_Z);  // R(q) takes x to y
  Matrix4 m = Matrix4::Identity();
  m.MultiplyScaleOrientation(q, {2, 3, 4});
  // R^-1 S R: the x axis goes to y, is scaled by 3, and comes back.
  ExpectNear(m.TransformPoint(Vector3::UNIT_X), {3, 0, 0});
  // The y axis goes to -x, is scaled by 2, and comes back as (0, 2, 0).
  ExpectNear(m.TransformPoint(Vector3::UNIT_Y), {0, 2, 0});
  ExpectNear(m.TransformPoint(Vector3::UNIT_Z), {0, 0, 4});
  Matrix4 plain = Matrix4::Identity();
  plain.MultiplyScaleOrientation(Quaternion(), {2, 3, 4});  // zero quaternion: no rotation
  EXPECT_EQ(plain, Matrix4::MakeScale({2, 3, 4}));
}

// q v q* computed with the Hamilton product.
Vector3 RotateByProduct(const Quaternion& q, const Vector3& v) {
  // The last factor is the conjugate, which equals the inverse for a unit q alone. Another q would
  // scale the result by its squared length.
  Quaternion p = q * Quaternion(0, v.x, v.y, v.z) * Quaternion(q.w, -q.x, -q.y, -q.z);
  return {p.x, p.y, p.z};
}

TEST(Quaternion, MatrixConversionsBothWays) {
  Random rnd;
  for (int i = 0; i < 200; ++i) {
    Vector3 axis = rnd.UnitVector();
    float angle = rnd.Uniform(-3.1f, 3.1f);
    Quaternion q;
    q.FromAngleAxis(angle, axis);
    Matrix3 r = q.ToRotationMatrix(), rodrigues;
    rodrigues.FromAxisAngle(axis, angle);
    for (int k = 0; k < 9; ++k) EXPECT_NEAR(r.m[k], rodrigues.m[k], 1e-5f);
    Vector3 v = rnd.UnitVector();
    ExpectNear(r * v, RotateByProduct(q, v));
    Quaternion back;
    back.FromRotationMatrix(r);
    // q and -q give the same matrix, so the sign may be lost on the way back. The nearer of the
    // two is compared.
    if (back.Dot(q) < 0) back = -back;
    ExpectNear(back, q, 2e-5f);
  }
}

TEST(Quaternion, ZeroQuaternionIsTheIdentityRotation) {
  Matrix3 r = Quaternion().ToRotationMatrix();
  for (int k = 0; k < 9; ++k) EXPECT_EQ(r.m[k], Matrix3::Identity().m[k]);
  EXPECT_EQ(Quaternion().Inverse(), Quaternion());
  // A start value of 9 proves that the call writes the angle.
  float angle = 9;
  Vector3 axis;
  Quaternion().ToAngleAxis(angle, axis);
  EXPECT_EQ(angle, 0.0f);
  EXPECT_EQ(axis, Vector3::UNIT_X);
}

TEST(Quaternion, FromRotationMatrixBranches) {
  // Half turns make w zero up to rounding, so the conversion must work from a diagonal entry, at
  // the index given by i. Both signs describe the same half turn; the expected values pin the
  // positive one.
  struct Case {
    Vector3 axis;
    Quaternion expected;
  } cases[] = {
      {Vector3::UNIT_X, {0, 1, 0, 0}},  // trace -1, i = 0
      {Vector3::UNIT_Y, {0, 0, 1, 0}},  // i = 1
      {Vector3::UNIT_Z, {0, 0, 0, 1}},  // i = 2
  };
  for (const Case& c : cases) {
    Matrix3 r;
    r.FromAxisAngle(c.axis, Math::PI);
    Quaternion q;
    q.FromRotationMatrix(r);
    ExpectNear(q, c.expected);
  }
}

TEST(Quaternion, ProductInverseAngleAxis) {
  Quaternion q(1, 2, 3, 4);
  // The squared length of q is 30, so a plain conjugate would give 30 instead of 1.
  Quaternion one = q * q.Inverse();
  ExpectNear(one, {1, 0, 0, 0});
  Quaternion i(0, 1, 0, 0), j(0, 0, 1, 0);
  // The product does not commute, so swapped operands would show as a wrong sign.
  EXPECT_EQ(i * j, Quaternion(0, 0, 0, 1));
  EXPECT_EQ(j * i, Quaternion(0, 0, 0, -1));
  Quaternion r;
  r.FromAngleAxis(1.0f, Vector3::UNIT_Y);
  float angle;
  Vector3 axis;
  r.ToAngleAxis(angle, axis);
  EXPECT_NEAR(angle, 1.0f, 1e-6f);
  ExpectNear(axis, Vector3::UNIT_Y);
  Quaternion wide(1.5f, 1, 0, 0);  // w beyond 1: clamped arc cosine gives 0
  wide.ToAngleAxis(angle, axis);
  EXPECT_EQ(angle, 0.0f);
}

TEST(Quaternion, ExpInvertsLog) {
  Random rnd;
  for (int i = 0; i < 50; ++i) {
    Quaternion q;
    // Half angles run from 0.05 to 1.5, inside the range where the logarithm has one answer and
    // clear of the zero angle, which is checked separately below.
    q.FromAngleAxis(rnd.Uniform(0.1f, 3.0f), rnd.UnitVector());
    Quaternion l = q.Log();
    EXPECT_EQ(l.w, 0.0f);
    ExpectNear(l.Exp(), q, 1e-5f);
  }
  EXPECT_EQ(Quaternion(1, 0, 0, 0).Log(), Quaternion(0, 0, 0, 0));
  EXPECT_EQ(Quaternion(0, 0, 0, 0).Exp(), Quaternion(1, 0, 0, 0));
}

TEST(Quaternion, SlerpEndpointsAndArc) {
  Quaternion id(1, 0, 0, 0), s;
  EXPECT_EQ(s.Slerp(0.3f, id, id), id);  // angle 0: p exactly
  Random rnd;
  for (int i = 0; i < 200; ++i) {
    Quaternion p, q;
    p.FromAngleAxis(rnd.Uniform(-3, 3), rnd.UnitVector());
    q.FromAngleAxis(rnd.Uniform(-3, 3), rnd.UnitVector());
    // Slerp divides by the sine of the angle between p and q. Beyond 0.999 that angle is within
    // about 0.045 of 0 or pi, and rounding would swamp the tolerances.
    if (std::fabs(p.Dot(q)) > 0.999f) continue;
    ExpectNear(s.Slerp(0, p, q), p, 1e-5f);
    ExpectNear(s.Slerp(1, p, q), q, 1e-5f);
    // Halfway: the normalised sum, on the arc as given (no sign flip).
    Quaternion mid = p + q;
    mid = mid * (1.0f / std::sqrt(mid.Dot(mid)));
    ExpectNear(s.Slerp(0.5f, p, q), mid, 1e-4f);
    // One extra spin ends at -q... at t = 1 the phase is pi.
    ExpectNear(s.SlerpExtraSpins(1, p, q, 1), -q, 1e-4f);
    ExpectNear(s.SlerpExtraSpins(0, p, q, 1), p, 1e-5f);
    // The inner pair a and b must drop out at both ends, so Squad returns p and q whatever they
    // are.
    Quaternion a, b;
    a.FromAngleAxis(0.2f, Vector3::UNIT_X);
    b.FromAngleAxis(0.4f, Vector3::UNIT_X);
    ExpectNear(s.Squad(0, p, q, a, b, 0), p, 1e-5f);
    ExpectNear(s.Squad(1, p, q, a, b, 0), q, 1e-5f);
  }
}

TEST(ColorRGB, ClampScaleAndArithmetic) {
  ColorRGB c(2, 1, 0.5f);
  // Divides by the largest component, 2, which keeps the ratios. The next colour peaks at 0.9 and
  // stays as it is, while Clamp cuts each component to 0..1 by itself.
  c.ScaleByMax();
  EXPECT_EQ(c, ColorRGB(1, 0.5f, 0.25f));
  ColorRGB d(0.9f, 0.2f, 0.1f);
  d.ScaleByMax();
  EXPECT_EQ(d, ColorRGB(0.9f, 0.2f, 0.1f));
  ColorRGB e(-1, 0.5f, 2);
  e.Clamp();
  EXPECT_EQ(e, ColorRGB(0, 0.5f, 1));
  // Gives (2, 4, 6) / 4. The 1.5 shows that arithmetic does not clamp.
  EXPECT_EQ(ColorRGB(1, 2, 3) * ColorRGB(2, 2, 2) / ColorRGB(4, 4, 4), ColorRGB(0.5f, 1, 1.5f));
  EXPECT_NE(ColorRGB(1, 2, 3), ColorRGB(1, 2, 4));
}

TEST(Plane, FromThreePoints) {
  // The edges from the first point are x and y, and x cross y is z. Swapping the last two points
  // would flip the normal and the constant, which is the normal dotted with a point of the plane:
  // 2 here.
  Plane p({0, 0, 2}, {1, 0, 2}, {0, 1, 2});
  ExpectNear(p.normal, Vector3::UNIT_Z);
  EXPECT_FLOAT_EQ(p.constant, 2.0f);
  // Points on one line span no plane: the cross product is zero, and so are the normal and the
  // constant.
  Plane line({0, 0, 0}, {1, 1, 1}, {2, 2, 2});
  EXPECT_EQ(line.normal, Vector3::ZERO);
  EXPECT_EQ(line.constant, 0.0f);
}

}  // namespace
