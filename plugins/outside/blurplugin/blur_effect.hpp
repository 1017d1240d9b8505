#pragma once
// A blur of what lies below the effect's rectangle on the screen: the pixels around the
// rectangle are copied into a texture, which is drawn back over the rectangle in shifted
// passes that average out to a box blur of "Radius" (layout units). "Strength" mixes the
// blurred picture over the sharp one: 0 leaves the screen as it was, 1 replaces it.
#include <cstdint>

#include "plugins/outside/common/outside_effect.hpp"

class BlurEffectC : public OutsideEffectC {
 public:
  static inline const ClassUidC UID{0x424c5552, 0x00010001};
  static constexpr char NAME[] = "Blur";
  static constexpr char DESCRIPTION[] = "blurs what lies below it";

  static constexpr int32_t RADIUS_ID = 1;
  static constexpr int32_t STRENGTH_ID = 2;
  // Shifted samples on each side of the centre, along each axis.
  static constexpr int32_t STEPS = 3;

  BlurEffectC();
  explicit BlurEffectC(EditObjectC* original) : OutsideEffectC(original) {}
  // Deletes the texture of its drawing, if it made one.
  ~BlurEffectC() override;

  DataObjectC* create() const override;
  EditObjectC* create_linked(EditObjectC* original) const override;
  ClassUidC get_class_uid() const override;
  const char* get_class_name() const override;
  void render(int32_t time, DeviceSetC* devices, TimeBaseC* time_base) override;

  // The opacity of pass `n` (2 .. count) of `count` samples so that, drawn in order over the
  // first sample, every shifted sample ends with weight strength / count.
  static float pass_alpha(int32_t n, int32_t count, float strength);

 private:
  // A texture of at least width x height pixels, made (again) when the one held is too small
  // or the context no longer knows it; bound. False when none could be made.
  bool bind_texture(int32_t width, int32_t height);

  uint32_t texture_ = 0;
  int32_t texture_width_ = 0, texture_height_ = 0;
};
