/*
 * Converts between ticks and other time units by way of seconds, with a rate worked out at
 * construction and replaced only by copying another time base.
 */
#include "sdk/time_base.hpp"

double ticks_per_second(int32_t tempo, int32_t value_b) {
  return double(value_b) * double(tempo) * (256.0 / 60.0);
}

TimeBaseC::TimeBaseC(int32_t tempo, int32_t value_b, int32_t value_c)
    : tempo_(tempo),
      value_b_(value_b),
      value_c_(value_c),
      ticks_per_second_(ticks_per_second(tempo, value_b)) {}

TimeBaseC::~TimeBaseC() = default;

// With tempo 120 and b 4, 500 units at 1000 per second are 0.5 seconds, hence 1024 ticks.
double TimeBaseC::to_ticks(double value, double units_per_second) const {
  return value / units_per_second * ticks_per_second_;
}

double TimeBaseC::from_ticks(double ticks, double units_per_second) const {
  return ticks / ticks_per_second_ * units_per_second;
}

int32_t TimeBaseC::get_tempo() const { return tempo_; }

int32_t TimeBaseC::get_value_b() const { return value_b_; }

int32_t TimeBaseC::get_value_c() const { return value_c_; }

int32_t TimeBaseC::get_frame_word() const { return frame_word_; }

void TimeBaseC::set_frame_word(int32_t word) { frame_word_ = word; }

void TimeBaseC::copy_state_from(const TimeBaseC& source) {
  tempo_ = source.tempo_;
  value_b_ = source.value_b_;
  value_c_ = source.value_c_;
  // Copied with tempo and b because the conversions read this stored rate and never work it out
  // again.
  ticks_per_second_ = source.ticks_per_second_;
  frame_word_ = source.frame_word_;
}
