#pragma once
// The composition's time unit. Scene, layer and effect times are ticks; a scene's tempo and
// its timing value b set how many ticks make a second (2048 with tempo 120 and b 4).
// `TimeBaseC` converts times in any unit into ticks and back; every effect receives one.
#include <cstdint>

// Ticks per second of a scene: tempo × b × 256 / 60, in 64-bit floating point. The frame loop
// turns clock milliseconds into ticks with the same value.
double ticks_per_second(int32_t tempo, int32_t value_b);

class TimeBaseC {
 public:
  // The timing value c is kept and reported but does not enter the tick rate: it cancels out
  // of the rate, and leaving it out keeps a c of 0 from making every conversion NaN.
  TimeBaseC(int32_t tempo, int32_t value_b, int32_t value_c);
  TimeBaseC(const TimeBaseC&) = delete;
  TimeBaseC& operator=(const TimeBaseC&) = delete;
  virtual ~TimeBaseC();

  // `value` in units of which `units_per_second` make a second, as ticks.
  virtual double to_ticks(double value, double units_per_second) const;
  // `ticks` as units of which `units_per_second` make a second.
  virtual double from_ticks(double ticks, double units_per_second) const;
  virtual int32_t get_tempo() const;
  virtual int32_t get_value_b() const;
  virtual int32_t get_value_c() const;
  // 1 while the player draws a frame, 0 in the time bases of initialisation passes.
  virtual int32_t get_frame_word() const;
  virtual void set_frame_word(int32_t word);
  // Takes the whole state of `source`: tempo, both timing values, the tick rate and the
  // frame word.
  void copy_state_from(const TimeBaseC& source);

 private:
  int32_t tempo_;
  int32_t value_b_;
  int32_t value_c_;
  double ticks_per_second_;
  int32_t frame_word_ = 0;
};
