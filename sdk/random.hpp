#pragma once
// The random generator of the effects: a linear congruential generator with 15-bit results,
// the classic C run-time one (from seed 1: 41, 18467, 6334, ...). It is our own, not the C
// library's, so that a document draws the same everywhere whatever else calls `rand`; each
// user keeps its own instance, so no one's sequence depends on another's draws.
#include <cstdint>

class RandomC {
 public:
  static constexpr int32_t MAX = 32767;

  explicit RandomC(uint32_t seed = 1) : state_(seed) {}

  void seed(uint32_t seed) { state_ = seed; }
  // 0 .. MAX.
  int32_t next() {
    state_ = state_ * 214013u + 2531011u;
    return int32_t((state_ >> 16) & 0x7FFF);
  }

 private:
  uint32_t state_;
};
