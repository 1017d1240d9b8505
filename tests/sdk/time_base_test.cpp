/*
 * Checks the conversion between time and ticks, against the free function ticks_per_second and as
 * a round trip through to_ticks and from_ticks. Each RateCase feeds one run of the parameterized
 * test, and the plain tests pin the 120/4/4 rate exactly and the frame word's starting value.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "sdk/time_base.hpp"

namespace {

struct RateCase {
  int32_t tempo, b, c;
  // In these cases the rate equals tempo / 60 * b * 256: tempo 150 with b 2 gives 2.5 * 2 * 256 =
  // 1280.
  double ticks_per_second;
};

class TimeBaseRateTest : public testing::TestWithParam<RateCase> {};

// The timing value c never changes the rate, 0 included (no NaN), and the rate equals the
// one the frame loop computes.
TEST_P(TimeBaseRateTest, ConvertsSecondsAndMillisecondsBothWays) {
  const RateCase& r = GetParam();
  const TimeBaseC time_base(r.tempo, r.b, r.c);
  EXPECT_DOUBLE_EQ(ticks_per_second(r.tempo, r.b), r.ticks_per_second);
  EXPECT_DOUBLE_EQ(time_base.to_ticks(1.0, 1.0), r.ticks_per_second);
  // The second argument is the number of units in a second, so 1500 at 1000 per second is 1.5 s.
  EXPECT_DOUBLE_EQ(time_base.to_ticks(1500.0, 1000.0), 1.5 * r.ticks_per_second);
  EXPECT_DOUBLE_EQ(time_base.from_ticks(r.ticks_per_second, 1000.0), 1000.0);
  EXPECT_DOUBLE_EQ(time_base.from_ticks(time_base.to_ticks(0.25, 30.0), 30.0), 0.25);
  EXPECT_EQ(time_base.get_tempo(), r.tempo);
  EXPECT_EQ(time_base.get_value_b(), r.b);
  EXPECT_EQ(time_base.get_value_c(), r.c);
}

INSTANTIATE_TEST_SUITE_P(Rates, TimeBaseRateTest,
                         testing::Values(RateCase{120, 4, 4, 2048.0}, RateCase{120, 4, 2, 2048.0},
                                         RateCase{120, 4, 0, 2048.0}, RateCase{60, 4, 8, 1024.0},
                                         RateCase{150, 2, 4, 1280.0}, RateCase{90, 3, 3, 1152.0}));

TEST(TimeBase, DefaultsGive2048TicksPerSecond) {
  const TimeBaseC time_base(120, 4, 4);
  EXPECT_EQ(time_base.to_ticks(1.5, 1.0), 3072.0);
  EXPECT_EQ(time_base.from_ticks(2048.0, 1000.0), 1000.0);
}

TEST(TimeBase, FrameWordStartsAtZero) {
  TimeBaseC time_base(120, 4, 4);
  EXPECT_EQ(time_base.get_frame_word(), 0);
  time_base.set_frame_word(1);
  EXPECT_EQ(time_base.get_frame_word(), 1);
}

}  // namespace
