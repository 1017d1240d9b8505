#pragma once
// Polar and affine decomposition of a 4x4 transform: M = T F R U K U^T, with T the
// translation, F = f I the sign of the determinant, R the essential rotation, U the stretch
// rotation and K the stretch factors.
//
// The algorithm is Ken Shoemake's "Polar Matrix Decomposition" (Graphics Gems IV, 1994):
// the polar factor by the Higham-Schreiber scaled Newton iteration, the stretch split by
// Jacobi rotations, and the axis adjustment of Shoemake and Duff ("Matrix Animation and
// Polar Decomposition", Graphics Interface 1992), which picks among the equivalent stretch
// rotations the one closest to the identity.
//
// These routines keep their own quaternion, AffineQuat, with w last; the engine's Quaternion
// has w first. Both use the same rotation convention: a column-vector rotation by +angle
// about z is (0, 0, sin(angle/2), cos(angle/2)) here.

#include "engine/core/Matrix4.hpp"

struct AffineQuat {
  float x = 0.0f, y = 0.0f, z = 0.0f, w = 0.0f;

  constexpr AffineQuat() = default;
  constexpr AffineQuat(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}

  // The product this * q: rotating by q first, then by this.
  AffineQuat operator*(const AffineQuat& q) const;
  AffineQuat operator*(float s) const { return {x * s, y * s, z * s, w * s}; }
  AffineQuat Conjugate() const { return {-x, -y, -z, w}; }
};

// A homogeneous vector of the decomposition: x, y, z, w.
struct AffineVector {
  float x = 0.0f, y = 0.0f, z = 0.0f, w = 0.0f;
};

struct AffineParts {
  AffineVector t;  // translation, w = 0
  AffineQuat q;    // essential rotation
  AffineQuat u;    // stretch rotation (the scale orientation)
  AffineVector k;  // stretch factors along u's axes, w = 1
  float f = 1.0f;  // sign of the determinant: 1 or -1 (for a singular matrix, -1 when
                   // its orthogonal factor is a reflection)
};

// Splits the affine matrix (its upper-left 3x3 and its column 3) into parts.
void DecomposeAffine(const Matrix4& matrix, AffineParts& parts);

// M = Q S for the upper-left 3x3 of M: Q orthogonal, S symmetric positive semi-definite,
// both padded to 4x4 with the identity. Returns the determinant of the last iterate, whose
// sign is that of det M; a singular matrix gives 0 and an orthogonal factor built from its
// rank (the identity for the zero matrix). At most 100 steps. Computed in double, so every
// finite matrix gives finite factors.
float PolarDecompose(const Matrix4& M, Matrix4& Q, Matrix4& S);

// S = U K U^T for the symmetric upper-left 3x3 of S by at most 20 Jacobi sweeps; returns
// (k0, k1, k2, 1), U padded with the identity.
AffineVector SpectralDecompose(const Matrix4& S, Matrix4& U);

// The axis permutation (with the free turn where stretch factors are equal) p that gives
// q p the largest w; k is reordered to go with q p.
AffineQuat Snuggle(AffineQuat q, AffineVector& k);

// The unit quaternion of a rotation matrix padded to 4x4, scaled by 1/sqrt(m(3,3)) when
// m(3,3) is not 1. A matrix with m(3,3) <= 0 gives the identity (0, 0, 0, 1).
AffineQuat QuaternionFromMatrix(const Matrix4& M);

// The parts of the inverse transform; a zero stretch factor stays 0.
void InvertAffineParts(const AffineParts& parts, AffineParts& inverse);
