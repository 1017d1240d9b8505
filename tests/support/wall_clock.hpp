#pragma once
// Comparing a clock under test with wall time, so that late wake-ups on a busy machine
// do not count against it.
#include <chrono>
#include <thread>

namespace wall {

inline void sleep_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

class Stopwatch {
 public:
  int ms() const {
    return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                std::chrono::steady_clock::now() - start_)
                                .count());
  }

 private:
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

struct Advance {
  int clock;  // what the clock under test advanced by
  int wall;   // wall time that passed meanwhile
};

// Reads `clock` (milliseconds) before and after sleeping `ms`.
template <typename Clock>
Advance advance_over(Clock&& clock, int ms) {
  Stopwatch watch;
  const int before = clock();
  sleep_ms(ms);
  const int after = clock();
  return {after - before, watch.ms()};
}

}  // namespace wall
