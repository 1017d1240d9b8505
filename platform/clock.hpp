#pragma once
// The performance counter and millisecond clocks, all on CLOCK_MONOTONIC.
#include <cstdint>

namespace plat {

// Counter ticks per second (nanoseconds: 1e9), like a performance-counter frequency.
int64_t performance_frequency();
// Counter ticks since the process started; never wraps in practice.
int64_t performance_counter();

// Milliseconds since boot, 64-bit.
int64_t monotonic_ms();
// Milliseconds since the process started. Counted from process start, so a 32-bit value
// only wraps after 24 days of running.
int32_t query_timer_ms();

}  // namespace plat
