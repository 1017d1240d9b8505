#pragma once
// The image effect's "Blur" group: a trail of copies of the image over a grid of up to six
// dimensions (earlier times, rotation angles, x and y offsets, x and y scales). Each switched-on
// dimension contributes its frame count; every combination of frame indices is one copy, with
// its own time shift, transform and alpha. Steps along a dimension are random, linear,
// quadratic, cubic or exponential; random steps draw from the group's own generator, which the
// effect seeds with the frame time.
#include <cstdint>

#include "plugins/image/ext_image_group.hpp"
#include "sdk/math2d.hpp"
#include "sdk/random.hpp"

class ExtendedImageBlurGroupC : public FixedParamGroupC {
 public:
  static constexpr int32_t PARAM_COUNT = 42;
  // The most copies a trail has: copy indices are 16-bit.
  static constexpr int32_t MAX_COPIES = 32767;
  enum : int32_t { ENABLED = 0 };
  // The dimensions in grid order; their parameters start at 1 (time) and 7 * dimension.
  enum : int32_t { TIME, ROTATION, MOVE_X, MOVE_Y, SCALE_X, SCALE_Y, DIMENSIONS };
  enum : int32_t { RANDOM, LINEAR, QUADRATIC, KUBIC, EXPONENTIAL };

  // Named "Blur", with its 42 parameters at their defaults.
  explicit ExtendedImageBlurGroupC(LayerEffectC* parent = nullptr);
  explicit ExtendedImageBlurGroupC(EditObjectC* original);

  static ExtendedImageBlurGroupC* create(LayerEffectC* parent, int32_t user_data);

  DataObjectC* create() const override;
  EditObjectC* create_linked(EditObjectC* original) const override;

  // Reads all parameters at `time`.
  virtual void eval(int32_t time);
  // 1 when not enabled; else the product of the frame counts, 0 when it is negative and at
  // most MAX_COPIES.
  virtual int32_t get_copy_count();
  // The copy's transform (applied before the effect's own), its alpha (into `colour`) and its
  // time (`time` is shifted). False when the copy is not drawn: its alpha is 0 or below.
  virtual bool get_copy(int32_t index, Transform2C& transform, RgbaC& colour, int32_t& time);
  // Restarts the sequence the random steps draw from; the copies of one frame draw in order.
  void seed_random(uint32_t seed) { random_.seed(seed); }

 private:
  struct DimensionC {
    bool on = false;
    int16_t frames = 1;
    int32_t step_type = 0;
    float alpha_step = 0.0f;
    int32_t alpha_type = 0;
    int16_t step = 0;    // the time dimension's step in ticks
    float start = 0.0f;  // the other dimensions' range
    float end = 0.0f;
  };

  // The step value of index `i`, and the alpha term, along dimension `d`.
  float value_at(const DimensionC& d, int32_t i);
  float alpha_term(const DimensionC& d, int32_t i);

  uint8_t enabled_ = 0;
  DimensionC dims_[DIMENSIONS];
  RandomC random_;
};
