/*
 * Derives every clock from one monotonic nanosecond reading, so setting the system time does not
 * move them.
 */
#include "platform/clock.hpp"

#include <time.h>

namespace plat {
namespace {

int64_t now_ns() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// Taken during static initialisation, so before main.
const int64_t g_start_ns = now_ns();

}  // namespace

int64_t performance_frequency() { return 1000000000; }
int64_t performance_counter() { return now_ns() - g_start_ns; }
int64_t monotonic_ms() { return now_ns() / 1000000; }
// The start is subtracted before narrowing, so long system uptime does not use up the 32-bit
// range.
int32_t query_timer_ms() { return static_cast<int32_t>((now_ns() - g_start_ns) / 1000000); }

}  // namespace plat
