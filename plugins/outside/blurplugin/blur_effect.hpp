#pragma once
// A blur of what lies below the effect's rectangle on the screen: the mean of 7 x 7 samples
// spread evenly over a square of "Radius" (layout units) on either side, a box blur.
// "Strength" mixes the blurred picture over the sharp one: 0 leaves the screen as it was, 1
// replaces it. The mean is taken in two passes, along x and then along y: the pixels around
// the rectangle are copied into a texture and drawn back with the samples of a row averaged by
// texture units, over the rectangle's columns and the rows that the second pass reaches; that
// is copied into a second texture, the screen put back, and the second pass draws the mean of
// the first pass's along the columns over the rectangle. When the samples lie 2 or 4 pixels
// apart, the first pass is drawn at half or a quarter of the size and the second enlarges it
// (see `reduction`). Samples beyond the client area take the value at its edge. The drawing
// sets the GL state it relies on and leaves it as it was.
#include <cstdint>

#include "plugins/outside/common/outside_effect.hpp"

class BlurEffectC : public OutsideEffectC {
 public:
  static inline const ClassUidC UID{0x424c5552, 0x00010001};
  static constexpr char NAME[] = "Blur";
  static constexpr char DESCRIPTION[] = "blurs what lies below it";

  static constexpr int32_t RADIUS_ID = 1;
  static constexpr int32_t STRENGTH_ID = 2;
  // Shifted samples on each side of the centre, along each axis, and the samples of an axis.
  static constexpr int32_t STEPS = 3;
  static constexpr int32_t TAPS = 2 * STEPS + 1;

  BlurEffectC();
  explicit BlurEffectC(EditObjectC* original) : OutsideEffectC(original) {}
  // Deletes the texture of its drawing, if it made one.
  ~BlurEffectC() override;

  DataObjectC* create() const override;
  EditObjectC* create_linked(EditObjectC* original) const override;
  ClassUidC get_class_uid() const override;
  const char* get_class_name() const override;
  void render(int32_t time, DeviceSetC* devices, TimeBaseC* time_base) override;

  // The opacity of samples first .. first + size - 1 (from 0) of `count`, drawn at once as
  // their mean over those before them, so that every sample ends with weight
  // strength / count: drawn in order, the groups give the mean of all mixed by `strength`.
  static float group_alpha(int32_t first, int32_t size, int32_t count, float strength);
  // The reduction (1, 2 or 4) of the first pass of a blur of rx x ry client pixels: when its
  // samples lie 2 or 4 pixels apart or more on both axes, half or a quarter of the size.
  static int32_t reduction(int32_t rx, int32_t ry);

 private:
  // The two textures of the drawing, made (again) when the context does not know them; their
  // images are made by the first copy into them and kept while the copies keep their size.
  // False when one could not be made.
  bool make_textures();

  uint32_t textures_[2] = {0, 0};  // the screen copied, and the first pass
  // The size of each texture's image, kept while the copies keep their size.
  int32_t sizes_[2][2] = {{0, 0}, {0, 0}};
};
