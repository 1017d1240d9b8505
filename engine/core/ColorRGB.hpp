/*
 * Does channel-by-channel arithmetic on a colour and offers two ways to bring a result back into
 * range. The operators apply no limits, so a sum may pass 1 and a difference may drop below 0
 * until the caller picks Clamp, which cuts each channel on its own and can change the hue, or
 * ScaleByMax, which keeps the ratios between channels.
 */
#pragma once
// An RGB colour of three floats, channels nominally in [0, 1].

#include <initializer_list>

class ColorRGB {
 public:
  float r = 0.0f, g = 0.0f, b = 0.0f;

  constexpr ColorRGB() = default;
  constexpr ColorRGB(float r_, float g_, float b_) : r(r_), g(g_), b(b_) {}

  ColorRGB operator+(const ColorRGB& c) const { return {r + c.r, g + c.g, b + c.b}; }
  ColorRGB operator-(const ColorRGB& c) const { return {r - c.r, g - c.g, b - c.b}; }
  ColorRGB operator-() const { return {-r, -g, -b}; }
  ColorRGB operator*(float s) const { return {r * s, g * s, b * s}; }
  friend ColorRGB operator*(float s, const ColorRGB& c) { return c * s; }
  ColorRGB operator*(const ColorRGB& c) const { return {r * c.r, g * c.g, b * c.b}; }
  ColorRGB operator/(const ColorRGB& c) const { return {r / c.r, g / c.g, b / c.b}; }  // no zero guard
  // The right side is a finished temporary before the assignment, so `c` may be this same colour.
  ColorRGB& operator+=(const ColorRGB& c) { return *this = *this + c; }
  ColorRGB& operator-=(const ColorRGB& c) { return *this = *this - c; }
  ColorRGB& operator*=(const ColorRGB& c) { return *this = *this * c; }
  ColorRGB& operator/=(const ColorRGB& c) { return *this = *this / c; }
  bool operator==(const ColorRGB& c) const { return r == c.r && g == c.g && b == c.b; }
  bool operator!=(const ColorRGB& c) const { return !(*this == c); }

  // Each channel into [0, 1].
  void Clamp() {
    // A NaN channel fails both comparisons and stays NaN.
    for (float* c : {&r, &g, &b}) *c = *c < 0.0f ? 0.0f : (*c > 1.0f ? 1.0f : *c);
  }
  // Divides by the largest channel when that exceeds 1.
  void ScaleByMax() {
    float max = r > g ? r : g;
    if (b > max) max = b;
    // (2, 1, 0.5) becomes (1, 0.5, 0.25). Negative channels are scaled too, not raised to 0.
    if (max > 1.0f) {
      float inv = 1.0f / max;
      r *= inv;
      g *= inv;
      b *= inv;
    }
  }
};
