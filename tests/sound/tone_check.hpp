#pragma once
// Measures of interleaved 16-bit stereo output, for checking what was decoded or played.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace tone {

constexpr int RATE = 44100;

inline size_t frame_at_ms(int ms) { return static_cast<size_t>(ms) * RATE / 1000; }

// Frequency in Hz of one channel over frames [first, first + count), from its upward zero
// crossings.
inline double frequency(const int16_t* stereo, size_t first, size_t count, int channel) {
  int crossings = 0;
  for (size_t i = first + 1; i < first + count; ++i)
    if (stereo[(i - 1) * 2 + channel] < 0 && stereo[i * 2 + channel] >= 0) ++crossings;
  return crossings * static_cast<double>(RATE) / static_cast<double>(count);
}

// Largest magnitude of either channel over frames [first, first + count).
inline int peak(const int16_t* stereo, size_t first, size_t count) {
  int p = 0;
  for (size_t i = first * 2; i < (first + count) * 2; ++i)
    p = std::max(p, std::abs(int{stereo[i]}));
  return p;
}

}  // namespace tone
