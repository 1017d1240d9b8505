/*
 * Checks the splitting of an affine matrix into translation, sign, rotation and stretch, mostly by
 * multiplying the parts back together and comparing with the input. Rebuild does that
 * multiplication for the full decomposition, while the polar and snuggle tests check their own
 * stage alone. Tolerances usually grow with the size of the matrix, so that very small and very
 * large inputs are judged alike. Random inputs come from a generator with a fixed seed that each
 * test creates for itself, so the tests do not depend on one another's draws.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "engine/core/Decompose.hpp"
#include "engine/core/Quaternion.hpp"

namespace {

// AffineQuat keeps w last, while the Quaternion constructor takes it first.
Matrix3 RotationOf(const AffineQuat& q) { return Quaternion(q.w, q.x, q.y, q.z).ToRotationMatrix(); }

Matrix3 Upper3(const Matrix4& m) {
  Matrix3 r;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) r(i, j) = m(i, j);
  return r;
}

Matrix3 Diagonal(float a, float b, float c) { return {a, 0, 0, 0, b, 0, 0, 0, c}; }

// U diag(k) U^T
Matrix3 Stretch(const AffineQuat& u, const AffineVector& k) {
  // The transpose undoes U only while u has unit length; a scaled u would also scale the stretch.
  Matrix3 U = RotationOf(u);
  return U * Diagonal(k.x, k.y, k.z) * U.Transpose();
}

// T F R U K U^T
Matrix4 Rebuild(const AffineParts& p) {
  Matrix3 a = RotationOf(p.q) * Stretch(p.u, p.k);
  Matrix4 m = Matrix4::Identity();
  // The sign multiplies the 3x3 part only. The translation is outermost in the product, so it is
  // stored unchanged.
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) m(i, j) = p.f * a(i, j);
  m(0, 3) = p.t.x;
  m(1, 3) = p.t.y;
  m(2, 3) = p.t.z;
  return m;
}

float MaxAbsDifference(const Matrix4& a, const Matrix4& b) {
  float d = 0.0f;
  for (int i = 0; i < 16; ++i) d = std::max(d, std::fabs(a.m[i] - b.m[i]));
  return d;
}

// Supplies the scale for relative tolerances: with a largest entry of 10, a factor of 2e-5 allows
// an error of 2e-4.
float MaxAbs(const Matrix4& a) {
  float d = 0.0f;
  for (float v : a.m) d = std::max(d, std::fabs(v));
  return d;
}

float Norm(const AffineQuat& q) { return std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w); }

// For unit quaternions this is the cosine of half the angle between the two rotations, up to sign.
// Because q and -q are the same rotation, callers compare its absolute value.
float Dot4(const AffineQuat& a, const AffineQuat& b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }

// Tests that the transpose times the matrix is the identity. A reflection passes as well, which
// the polar factor needs, since it may be one.
void ExpectOrthogonal(const Matrix4& q, float tol) {
  Matrix3 r = Upper3(q);
  Matrix3 p = r.Transpose() * r;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) EXPECT_NEAR(p(i, j), i == j ? 1.0f : 0.0f, tol);
}

// The draws form one sequence, so adding, removing or reordering a call changes every later value
// in that test.
struct Random {
  std::mt19937 engine{2024};
  float Uniform(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(engine); }
  AffineQuat UnitQuat() {
    AffineQuat q;
    float n;
    // Points are drawn in a cube and kept only inside the unit ball, so that the corners do not
    // favour some directions: (1, 1, 1, 1) has length 2 and is drawn again. Very short ones are
    // dropped because scaling them up would magnify rounding.
    do {
      q = {Uniform(-1, 1), Uniform(-1, 1), Uniform(-1, 1), Uniform(-1, 1)};
      n = Norm(q);
    } while (n < 0.2f || n > 1.0f);
    return q * (1.0f / n);
  }
};

// The 24 rotations that map the axes onto signed axes, as quaternions.
std::vector<AffineQuat> AxisPermutations() {
  std::vector<AffineQuat> all;
  const int perms[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
  for (auto& perm : perms)
    for (int signs = 0; signs < 8; ++signs) {
      Matrix4 m = Matrix4::Identity();
      for (int c = 0; c < 3; ++c) {
        m(0, c) = m(1, c) = m(2, c) = 0.0f;
        // Bit c of signs negates column c, so signs = 5 negates columns 0 and 2.
        m(perm[c], c) = (signs >> c) & 1 ? -1.0f : 1.0f;
      }
      // Six orders times eight sign patterns give 48 matrices; the half with a negative
      // determinant are reflections and have no quaternion.
      if (Matrix3::Determinant3(Upper3(m).m) > 0.0f) all.push_back(QuaternionFromMatrix(m));
    }
  return all;
}

TEST(DecomposeAffine, SimpleCases) {
  // Sine and cosine of 45 degrees, half of the quarter turn's angle, as a quaternion stores them.
  const float h = 0.70710677f;
  struct Case {
    const char* name;
    Matrix4 m;
    AffineVector t, k;
    AffineQuat q;
    float f;
  };
  Matrix4 scaled = Matrix4::MakeScale({2, 3, 4});
  scaled(0, 3) = 5;
  scaled(1, 3) = 6;
  scaled(2, 3) = 7;
  Matrix4 turn = Matrix4::FromMatrix3(Matrix3().FromAxisAngle(Vector3::UNIT_Z, 0.5f * Math::PI));
  const Case cases[] = {
      {"identity", Matrix4::Identity(), {0, 0, 0, 0}, {1, 1, 1, 1}, {0, 0, 0, 1}, 1},
      {"scale and translation", scaled, {5, 6, 7, 0}, {2, 3, 4, 1}, {0, 0, 0, 1}, 1},
      // q is the rotation of -M: a half turn about x.
      {"mirror", Matrix4::MakeScale({-1, 1, 1}), {0, 0, 0, 0}, {1, 1, 1, 1}, {1, 0, 0, 0}, -1},
      {"quarter turn about z", turn, {0, 0, 0, 0}, {1, 1, 1, 1}, {0, 0, h, h}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AffineParts p;
    DecomposeAffine(c.m, p);
    EXPECT_NEAR(p.t.x, c.t.x, 1e-6f);
    EXPECT_NEAR(p.t.y, c.t.y, 1e-6f);
    EXPECT_NEAR(p.t.z, c.t.z, 1e-6f);
    EXPECT_EQ(p.t.w, 0.0f);
    EXPECT_NEAR(p.k.x, c.k.x, 1e-5f);
    EXPECT_NEAR(p.k.y, c.k.y, 1e-5f);
    EXPECT_NEAR(p.k.z, c.k.z, 1e-5f);
    EXPECT_EQ(p.k.w, 1.0f);
    // Compared component by component, so the sign of q counts here, even though -q would be the
    // same rotation.
    EXPECT_NEAR(p.q.x, c.q.x, 1e-5f);
    EXPECT_NEAR(p.q.y, c.q.y, 1e-5f);
    EXPECT_NEAR(p.q.z, c.q.z, 1e-5f);
    EXPECT_NEAR(p.q.w, c.q.w, 1e-5f);
    EXPECT_NEAR(p.u.w, 1.0f, 1e-5f);  // the stretch needs no rotation
    EXPECT_EQ(p.f, c.f);
  }
}

TEST(PolarDecompose, ZeroMatrixEndsAtOnceWithTheIdentity) {
  Matrix4 Q, S;
  EXPECT_EQ(PolarDecompose(Matrix4::ZERO, Q, S), 0.0f);
  EXPECT_EQ(Q, Matrix4::Identity());
  // Only the 3x3 part of the stretch is zero; the corner element stays 1.
  Matrix4 zeroStretch = Matrix4::Identity();
  zeroStretch(0, 0) = zeroStretch(1, 1) = zeroStretch(2, 2) = 0.0f;
  EXPECT_EQ(S, zeroStretch);
}

// M = Q S with Q orthogonal and S symmetric positive semi-definite, for matrices of every rank
// and of extreme scale (the iteration's intermediate products leave the float range there).
TEST(PolarDecompose, FactorsEveryRankAndScale) {
  struct Case {
    const char* name;
    Matrix3 m;
  };
  // The axis already has unit length: 0.36 + 0.64 = 1.
  Matrix3 rotation = Matrix3().FromAxisAngle(Vector3(0.6f, 0.8f, 0.0f), 1.1f);
  const Case cases[] = {
      {"rank 2, zero column", {1, 2, 0, -3, 1, 0, 0.5f, 4, 0}},
      {"rank 2, dependent rows", {1, 2, 3, 2, 4, 6, -1, 0, 5}},
      {"rank 1", {2, -4, 6, 1, -2, 3, -3, 6, -9}},
      {"rank 1, single entry", {0, 0, 0, 0, 0, -5, 0, 0, 0}},
      {"tiny scale", rotation * Diagonal(1e-15f, 2e-15f, 3e-15f)},
      {"huge scale", rotation * Diagonal(1e6f, 3e6f, -2e6f)},
      {"ill-conditioned", rotation * Diagonal(1.0f, 1e-20f, 1e-20f)},
      {"mixed magnitudes", {1e-30f, 0, 0, 0, 1e6f, 0, 0, 0, 1e-10f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Matrix4 Q, S;
    float det = PolarDecompose(Matrix4::FromMatrix3(c.m), Q, S);
    EXPECT_TRUE(std::isfinite(det));
    ExpectOrthogonal(Q, 1e-5f);
    Matrix3 s = Upper3(S), rebuilt = Upper3(Q) * s;
    // The largest input entry sets the tolerance; an absolute one would accept anything at 1e-15
    // and reject plain rounding at 1e6.
    float scale = 0.0f;
    for (float v : c.m.m) scale = std::max(scale, std::fabs(v));
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(rebuilt.m[i], c.m.m[i], 1e-5f * scale) << i;
    // Symmetry is required exactly, not within a tolerance.
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) EXPECT_EQ(s(i, j), s(j, i));
    // Positive semi-definite: S's eigenvalues are the stretch factors.
    Matrix4 U;
    AffineVector k = SpectralDecompose(S, U);
    for (float v : {k.x, k.y, k.z}) EXPECT_GE(v, -1e-5f * scale);
  }
}

// A singular matrix's orthogonal factor may be a reflection while its determinant is 0: the
// sign must still make the essential rotation a rotation, so that the parts rebuild M.
TEST(DecomposeAffine, SingularMatricesGiveARotationAndRebuild) {
  struct Case {
    const char* name;
    Matrix3 m;
    float f;  // 0: either sign describes the matrix
  };
  Matrix3 rotation = Matrix3().FromAxisAngle(Vector3(0.6f, 0.8f, 0.0f), 1.1f);
  const Case cases[] = {
      {"mirrored, rank 2", Diagonal(-1, 1, 0), -1},
      {"mirrored, rank 2, subnormal entries", {-1, 0, 0, 4.5917748e-39f, 1, 0, 3.573311e-43f, 0, 0}, -1},
      {"negative, rank 1", Diagonal(0, -3, 0), -1},
      {"turned and mirrored, rank 2", rotation * Diagonal(2, -1, 0), 0},
      {"rank 2", Diagonal(2, 0, 4), 1},
      {"turned, rank 1", rotation * Diagonal(0, 0, 5), 0},
      {"zero", Diagonal(0, 0, 0), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Matrix4 m = Matrix4::FromMatrix3(c.m);
    AffineParts p;
    DecomposeAffine(m, p);
    EXPECT_NEAR(Norm(p.q), 1.0f, 1e-5f);
    EXPECT_NEAR(Norm(p.u), 1.0f, 1e-5f);
    // Where the table holds 0 both signs are right, and only the rebuilt matrix decides.
    if (c.f != 0.0f) {
      EXPECT_EQ(p.f, c.f);
    }
    // The floor of 1 keeps the tolerance above zero for the zero matrix.
    EXPECT_LE(MaxAbsDifference(Rebuild(p), m), 1e-5f * std::max(MaxAbs(m), 1.0f));
  }
}

// Every step is bounded: input that is not finite still ends, whatever the factors hold.
TEST(PolarDecompose, NonFiniteInputEnds) {
  const float values[] = {std::nanf(""), INFINITY, -INFINITY};
  for (float v : values) {
    Matrix4 m = Matrix4::Identity(), Q, S;
    m(1, 2) = v;
    PolarDecompose(m, Q, S);
    AffineParts p;
    DecomposeAffine(m, p);
    // The first matrix has a single bad entry off the diagonal; this one has them along the whole
    // diagonal. No result is compared, since returning at all is what is tested.
    m = Matrix4::Identity();
    m(0, 0) = m(1, 1) = m(2, 2) = v;
    PolarDecompose(m, Q, S);
    DecomposeAffine(m, p);
  }
  SUCCEED();
}

// Random affine matrices R S with S = V K V^T, translated; some mirrored, some with equal
// stretch factors (every axis adjustment case), some nearly singular.
TEST(DecomposeAffine, RebuildsRandomMatrices) {
  Random random;
  const std::vector<AffineQuat> permutations = AxisPermutations();
  ASSERT_EQ(permutations.size(), 24u);
  // The stretch case repeats every 8 rounds and the mirroring every 3, so all 24 pairings occur,
  // ten times each with new random values.
  for (int n = 0; n < 240; ++n) {
    SCOPED_TRACE(n);
    float k[3] = {random.Uniform(0.2f, 4.0f), random.Uniform(0.2f, 4.0f), random.Uniform(0.2f, 4.0f)};
    switch (n % 8) {
      case 1: k[1] = k[0]; break;             // x = y
      case 2: k[2] = k[0]; break;             // x = z
      case 3: k[2] = k[1]; break;             // y = z
      case 4: k[1] = k[2] = k[0]; break;      // all equal
      // The index moves with n: rounds 5, 13 and 21 shrink factors 2, 1 and 0.
      case 5: k[n % 3] = random.Uniform(1e-4f, 1e-3f); break;  // nearly singular
      default: break;
    }
    Matrix3 V = RotationOf(random.UnitQuat());
    Matrix3 a = RotationOf(random.UnitQuat()) * V * Diagonal(k[0], k[1], k[2]) * V.Transpose();
    bool mirrored = n % 3 == 0;
    // Negating all three axes makes the determinant negative but leaves the stretch as it was, so
    // only the sign should differ.
    Matrix4 m = Matrix4::FromMatrix3(mirrored ? a * Diagonal(-1, -1, -1) : a);
    m(0, 3) = random.Uniform(-10, 10);
    m(1, 3) = random.Uniform(-10, 10);
    m(2, 3) = random.Uniform(-10, 10);

    AffineParts p;
    DecomposeAffine(m, p);
    EXPECT_LE(MaxAbsDifference(Rebuild(p), m), 2e-5f * MaxAbs(m));
    EXPECT_NEAR(Norm(p.q), 1.0f, 1e-5f);
    EXPECT_NEAR(Norm(p.u), 1.0f, 1e-5f);
    EXPECT_EQ(p.f, mirrored ? -1.0f : 1.0f);
    EXPECT_EQ(p.t.x, m(0, 3));
    // The stretch rotation is the closest to the identity among those the axis
    // permutations allow.
    float best = 0.0f;
    // The product with r would need its inverse here, but the 24 rotations include each other's
    // inverses, so trying them all covers the same set.
    for (const AffineQuat& r : permutations) best = std::max(best, std::fabs(Dot4(p.u, r)));
    // True for remainders 0, 5, 6 and 7, where no two factors were made equal.
    bool distinct = n % 8 < 1 || n % 8 > 4;
    if (distinct)
      EXPECT_NEAR(std::fabs(p.u.w), best, 1e-5f);
    else
      EXPECT_GE(std::fabs(p.u.w), best - 1e-5f);  // the free turn can only do better
  }
}

// Snuggle on its own: q p has the largest w among q times every axis permutation, and the
// reordered factors describe the same stretch.
TEST(Snuggle, PicksTheSmallestTurnAndReordersTheFactors) {
  Random random;
  const std::vector<AffineQuat> permutations = AxisPermutations();
  for (int n = 0; n < 200; ++n) {
    SCOPED_TRACE(n);
    AffineQuat q = random.UnitQuat();
    AffineVector k{random.Uniform(0.5f, 3.0f), random.Uniform(0.5f, 3.0f), random.Uniform(0.5f, 3.0f), 1.0f};
    if (n % 4 == 1) k.y = k.x;
    if (n % 4 == 2) k.z = k.y;
    if (n % 8 == 3) k.x = k.y = k.z;
    // Snuggle reorders the factors in place, so the original k is kept for the comparison below.
    AffineVector reordered = k;
    AffineQuat p = Snuggle(q, reordered);
    AffineQuat qp = q * p;
    EXPECT_NEAR(Norm(p), 1.0f, 1e-5f);
    float best = 0.0f;
    for (const AffineQuat& r : permutations) best = std::max(best, std::fabs((q * r).w));
    if (k.x != k.y && k.y != k.z && k.x != k.z) {
      // No absolute value is taken: p must also be chosen with the sign that makes w positive.
      EXPECT_NEAR(qp.w, best, 1e-5f);
    } else {
      EXPECT_GE(qp.w, best - 1e-5f);  // the free turn can only do better
    }
    // Turning the axes by p and reordering the factors to match cancel out, so both products must
    // be the same matrix.
    Matrix3 before = Stretch(q, k), after = Stretch(qp, reordered);
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(after.m[i], before.m[i], 1e-4f) << i;
  }
  AffineVector equal{2, 2, 2, 1};
  AffineQuat q = random.UnitQuat(), p = Snuggle(q, equal);
  // With equal factors any turn leaves the stretch unchanged, so p can undo q completely and w
  // reaches 1.
  EXPECT_NEAR((q * p).w, 1.0f, 1e-6f);
}

TEST(InvertAffineParts, RebuildsTheInverse) {
  Random random;
  for (int n = 0; n < 20; ++n) {
    Matrix3 V = RotationOf(random.UnitQuat());
    // Odd rounds have one negative factor, hence a negative determinant, so inverting with sign -1
    // is covered too.
    Matrix3 a = RotationOf(random.UnitQuat()) * V * Diagonal(0.5f, 2.0f, n % 2 ? -3.0f : 3.0f) * V.Transpose();
    Matrix4 m = Matrix4::FromMatrix3(a);
    // A translation makes the order of the parts matter: the inverse must move by -A^-1 t, not
    // simply by -t.
    m(0, 3) = 1;
    m(1, 3) = -2;
    m(2, 3) = 3;
    AffineParts p, inverse;
    DecomposeAffine(m, p);
    InvertAffineParts(p, inverse);
    Matrix4 expected = m.Inverse();
    EXPECT_LE(MaxAbsDifference(Rebuild(inverse), expected), 1e-4f * MaxAbs(expected)) << n;
  }
  AffineParts singular, inverse;
  // A zero factor has no reciprocal and is expected to stay 0, while its neighbour 2 becomes 0.5.
  DecomposeAffine(Matrix4::MakeScale({2, 0, 4}), singular);
  InvertAffineParts(singular, inverse);
  EXPECT_FLOAT_EQ(inverse.k.x, 0.5f);
  EXPECT_EQ(inverse.k.y, 0.0f);
}

TEST(QuaternionFromMatrix, MatchesTheEngineAndScalesByTheCorner) {
  Random random;
  for (int n = 0; n < 20; ++n) {
    AffineQuat q = random.UnitQuat();
    if (q.w < 0) q = q * -1.0f;
    AffineQuat back = QuaternionFromMatrix(Matrix4::FromMatrix3(RotationOf(q)));
    EXPECT_NEAR(std::fabs(Dot4(back, q)), 1.0f, 1e-5f);
  }
  Matrix4 corner = Matrix4::Identity();
  corner(3, 3) = 4.0f;
  AffineQuat q = QuaternionFromMatrix(corner);
  // The diagonal, corner included, sums to 1 + 1 + 1 + 4 = 7, so w is half the root of 7, then
  // divided by the root of the corner, 2: about 0.661.
  EXPECT_FLOAT_EQ(q.w, 0.5f * std::sqrt(7.0f) / 2.0f);
  // A corner of 0 cannot be divided by; the identity rotation is expected unscaled.
  corner(3, 3) = 0.0f;
  q = QuaternionFromMatrix(corner);
  EXPECT_EQ(q.w, 1.0f);
  EXPECT_EQ(q.x, 0.0f);
}

}  // namespace
