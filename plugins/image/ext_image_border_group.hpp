#pragma once
// The image effect's "Border" group: a solid quad behind each copy of the image, larger than
// it by a size on every side, with a shift of its own per corner. `eval` reads the values the
// effect builds and draws the border from.
#include <cstdint>

#include "plugins/image/ext_image_group.hpp"
#include "sdk/math2d.hpp"

class ExtendedImageBorderGroupC : public FixedParamGroupC {
 public:
  static constexpr int32_t PARAM_COUNT = 7;
  enum : int32_t { BORDER, COLOR, SIZE, UL_SHIFT, UR_SHIFT, BR_SHIFT, BL_SHIFT };

  // Named "Border", with its seven parameters at their defaults.
  explicit ExtendedImageBorderGroupC(LayerEffectC* parent = nullptr);
  explicit ExtendedImageBorderGroupC(EditObjectC* original);

  static ExtendedImageBorderGroupC* create(LayerEffectC* parent, int32_t user_data);

  DataObjectC* create() const override;
  EditObjectC* create_linked(EditObjectC* original) const override;

  // Enabled when "Border" is not 0 at `time`; only then are colour, size and shifts read,
  // otherwise they keep the values of the last enabled evaluation.
  virtual void eval(int32_t time);

  bool is_enabled() const { return enabled_; }
  const RgbaC& get_color() const { return color_; }
  int32_t get_size() const { return size_; }
  // In the effect's corner order: 0 bottom-left, 1 bottom-right, 2 top-right, 3 top-left.
  const Vec2C& get_shift(int32_t corner) const { return shifts_[corner & 3]; }

 private:
  bool enabled_ = false;
  RgbaC color_{0.0f, 0.0f, 0.0f, 1.0f};
  int32_t size_ = 2;
  Vec2C shifts_[4];
};
