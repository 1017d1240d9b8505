#include "engine/core/EigenSolver.hpp"

#include <cmath>

bool EigenSolver::IncreasingSort() { return Solve(true); }
bool EigenSolver::DecreasingSort() { return Solve(false); }

bool EigenSolver::Solve(bool increasing) {
  // The matrix is scaled by a power of two that brings its largest entry near 1: exact, so
  // ordinary matrices give the same numbers, while tiny (subnormal) or huge entries keep
  // their precision and the eigenvectors stay orthonormal.
  float largest = 0.0f;
  for (const auto& row : m_matrix)
    for (float v : row) largest = std::fmax(largest, std::fabs(v));
  int exponent = 0;
  if (largest > 0.0f && std::isfinite(largest)) {
    std::frexp(largest, &exponent);
    for (auto& row : m_matrix)
      for (float& v : row) v = std::ldexp(v, -exponent);
  }
  m_handedness = false;
  Tridiagonalize();
  bool converged = QLAlgorithm();
  for (float& v : m_diagonal) v = std::ldexp(v, exponent);
  Sort(increasing);
  MakeRotation();
  return converged;
}

void EigenSolver::Tridiagonalize() {
  float a = m_matrix[0][0], b = m_matrix[0][1], c = m_matrix[0][2];
  float d = m_matrix[1][1], e = m_matrix[1][2], f = m_matrix[2][2];
  m_diagonal[0] = a;
  m_subdiagonal[2] = 0.0f;
  if (c != 0.0f) {
    // Reflection in the (1, 2) plane that clears the (0, 2) entry. Its length is taken in
    // double: in float a subnormal length would be rounded to a few bits (or b^2 + c^2
    // underflow to 0), and the reflection would not be orthogonal.
    double length = std::hypot(static_cast<double>(b), static_cast<double>(c));
    float ell = static_cast<float>(length);
    b = static_cast<float>(b / length);
    c = static_cast<float>(c / length);
    float q = 2.0f * b * e + c * (f - d);
    m_diagonal[1] = d + c * q;
    m_diagonal[2] = f - c * q;
    m_subdiagonal[0] = ell;
    m_subdiagonal[1] = e - b * q;
    float h[3][3] = {{1.0f, 0.0f, 0.0f}, {0.0f, b, c}, {0.0f, c, -b}};
    for (int r = 0; r < 3; ++r)
      for (int k = 0; k < 3; ++k) m_matrix[r][k] = h[r][k];
  } else {
    m_diagonal[1] = d;
    m_diagonal[2] = f;
    m_subdiagonal[0] = b;
    m_subdiagonal[1] = e;
    for (int r = 0; r < 3; ++r)
      for (int k = 0; k < 3; ++k) m_matrix[r][k] = r == k ? 1.0f : 0.0f;
  }
}

bool EigenSolver::QLAlgorithm() {
  bool converged = true;
  for (int i0 = 0; i0 < 3; ++i0) {
    int iteration = 0;
    for (; iteration < MAX_ITERATIONS; ++iteration) {
      int i2 = i0;
      for (; i2 <= 1; ++i2) {
        float sum = std::fabs(m_diagonal[i2]) + std::fabs(m_diagonal[i2 + 1]);
        if (std::fabs(m_subdiagonal[i2]) + sum == sum) break;
      }
      if (i2 == i0) break;

      float g = (m_diagonal[i0 + 1] - m_diagonal[i0]) / (2.0f * m_subdiagonal[i0]);
      float r = std::hypot(g, 1.0f);
      g = m_diagonal[i2] - m_diagonal[i0] + m_subdiagonal[i0] / (g + (g < 0.0f ? -r : r));
      float sine = 1.0f, cosine = 1.0f, p = 0.0f;
      bool underflow = false;
      for (int i3 = i2 - 1; i3 >= i0; --i3) {
        float f = sine * m_subdiagonal[i3];
        float b = cosine * m_subdiagonal[i3];
        // The rotation's sine and cosine from a double length, for the same reason as the
        // reflection's.
        double length = std::hypot(static_cast<double>(f), static_cast<double>(g));
        r = static_cast<float>(length);
        m_subdiagonal[i3 + 1] = r;
        if (length == 0.0) {
          // Both rotation terms vanished: the matrix has split; restart this eigenvalue.
          m_diagonal[i3 + 1] -= p;
          m_subdiagonal[i2] = 0.0f;
          underflow = true;
          break;
        }
        sine = static_cast<float>(f / length);
        cosine = static_cast<float>(g / length);
        g = m_diagonal[i3 + 1] - p;
        r = (m_diagonal[i3] - g) * sine + 2.0f * b * cosine;
        p = sine * r;
        m_diagonal[i3 + 1] = g + p;
        g = cosine * r - b;
        for (int row = 0; row < 3; ++row) {
          float v = m_matrix[row][i3 + 1];
          m_matrix[row][i3 + 1] = sine * m_matrix[row][i3] + cosine * v;
          m_matrix[row][i3] = cosine * m_matrix[row][i3] - sine * v;
        }
      }
      if (underflow) continue;
      m_diagonal[i0] -= p;
      m_subdiagonal[i0] = g;
      m_subdiagonal[i2] = 0.0f;
    }
    if (iteration == MAX_ITERATIONS) converged = false;
  }
  return converged;
}

void EigenSolver::Sort(bool increasing) {
  // Selection sort of the eigenvalues, carrying the eigenvector columns along.
  for (int i0 = 0; i0 < 2; ++i0) {
    int pick = i0;
    float value = m_diagonal[i0];
    for (int i1 = i0 + 1; i1 < 3; ++i1) {
      if (increasing ? m_diagonal[i1] < value : m_diagonal[i1] > value) {
        pick = i1;
        value = m_diagonal[i1];
      }
    }
    if (pick != i0) {
      m_diagonal[pick] = m_diagonal[i0];
      m_diagonal[i0] = value;
      for (int row = 0; row < 3; ++row) {
        float v = m_matrix[row][i0];
        m_matrix[row][i0] = m_matrix[row][pick];
        m_matrix[row][pick] = v;
      }
      m_handedness = !m_handedness;
    }
  }
}

void EigenSolver::MakeRotation() {
  // The reflection of the reduction and the swaps of the sort both flip handedness; the
  // determinant tells the result.
  const float(&m)[3][3] = m_matrix;
  float det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
              m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
              m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
  if (det < 0.0f)
    for (int row = 0; row < 3; ++row) m_matrix[row][0] = -m_matrix[row][0];
}
