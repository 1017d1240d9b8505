#pragma once
// Eigenvalues and eigenvectors of a symmetric 3x3 matrix: Householder reduction to
// tridiagonal form, then the QL algorithm with implicit shifts (at most 32 iterations per
// eigenvalue).

class EigenSolver {
 public:
  // Entry (r, c) of the symmetric matrix; the lower triangle mirrors the upper one.
  float& operator()(int r, int c) { return m_matrix[r][c]; }
  float operator()(int r, int c) const { return m_matrix[r][c]; }

  // false when an eigenvalue did not converge within its iterations (what was computed is
  // kept). Afterwards eigenvalue i sits in GetEigenvalue(i) and its unit eigenvector in
  // column i; the columns form a rotation (determinant +1), so their signs are arbitrary.
  bool IncreasingSort();
  bool DecreasingSort();

  float GetEigenvalue(int i) const { return m_diagonal[i]; }
  float GetEigenvector(int row, int column) const { return m_matrix[row][column]; }

  static constexpr int MAX_ITERATIONS = 32;

 private:
  bool Solve(bool increasing);
  void Tridiagonalize();
  bool QLAlgorithm();
  void Sort(bool increasing);
  void MakeRotation();

  float m_matrix[3][3] = {};
  float m_diagonal[3] = {};
  float m_subdiagonal[3] = {};
  // Toggled by every column swap of the sort.
  bool m_handedness = false;
};
