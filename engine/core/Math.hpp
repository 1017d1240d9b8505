#pragma once
// Constants of the engine's single-precision math. Routines never fail: degenerate input
// is answered by a fixed value.

#include <cmath>

struct Math {
  // The smallest float step above 1 (2^-23); the engine's one tolerance.
  static constexpr float EPSILON = 1.1920929e-7f;
  // The largest finite float: an open bound, and a vector divided by zero.
  static constexpr float MAX_REAL = 3.4028235e38f;
  // 4 atan(1), rounded to float.
  static constexpr float PI = 3.14159265358979323846f;
  static constexpr float HALF_PI = 0.5f * PI;
  static constexpr float DEG_TO_RAD = PI * (1.0f / 180.0f);
  static constexpr float RAD_TO_DEG = 180.0f / PI;

  // Arc cosine clamped to [0, PI] outside (-1, 1).
  static float ACos(float v) {
    if (v <= -1.0f) return PI;
    if (v >= 1.0f) return 0.0f;
    return std::acos(v);
  }
};
