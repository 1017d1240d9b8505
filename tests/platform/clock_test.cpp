/*
 * Checks the platform clocks against std::chrono::steady_clock. It takes a start value from three
 * clocks, polls the millisecond timer for about 200 ms to see that it does not run backwards, then
 * compares the elapsed times, allowing 20 ms of difference.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/clock.hpp"

namespace {

TEST(Clock, CountersAreMonotonicAndFollowWallTime) {
  EXPECT_EQ(plat::performance_frequency(), 1000000000);
  int32_t ms0 = plat::query_timer_ms();
  int64_t c0 = plat::performance_counter();
  int64_t m0 = plat::monotonic_ms();
  EXPECT_GE(ms0, 0);
  int32_t last = ms0;
  auto wall0 = std::chrono::steady_clock::now();
  while (std::chrono::steady_clock::now() - wall0 < std::chrono::milliseconds(200)) {
    int32_t now = plat::query_timer_ms();
    ASSERT_GE(now, last);
    last = now;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  int64_t wall_ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now() - wall0).count();
  EXPECT_NEAR(plat::query_timer_ms() - ms0, wall_ms, 20);
  // At 1000000000 counts a second, 1000000 counts make one millisecond.
  EXPECT_NEAR((plat::performance_counter() - c0) / 1000000, wall_ms, 20);
  EXPECT_NEAR(plat::monotonic_ms() - m0, wall_ms, 20);
}

}  // namespace
