#pragma once
// An animated plasma over the effect's rectangle: a sum of sine waves over space and time,
// evaluated once a frame on a grid over the rectangle, its colours running from "Color 1" to
// "Color 2", and drawn smoothly shaded between the grid's points: a texel per point, filtered
// linearly over one quad.
#include <cstdint>
#include <vector>

#include "plugins/outside/common/outside_effect.hpp"

class PlasmaEffectC : public OutsideEffectC {
 public:
  static inline const ClassUidC UID{0x504c4153, 0x00010001};
  static constexpr char NAME[] = "Plasma";
  static constexpr char DESCRIPTION[] = "animated plasma between two colours";

  static constexpr int32_t COLOR1_ID = 1;
  static constexpr int32_t COLOR2_ID = 2;
  static constexpr int32_t SPEED_ID = 3;
  static constexpr int32_t SCALE_ID = 4;
  // Cells of the grid along each side.
  static constexpr int32_t GRID = 48;

  PlasmaEffectC();
  explicit PlasmaEffectC(EditObjectC* original) : OutsideEffectC(original) {}
  // Deletes the texture of its drawing, if it made one.
  ~PlasmaEffectC() override;

  DataObjectC* create() const override;
  EditObjectC* create_linked(EditObjectC* original) const override;
  ClassUidC get_class_uid() const override;
  const char* get_class_name() const override;
  void render(int32_t time, DeviceSetC* devices, TimeBaseC* time_base) override;

  // The plasma's blend factor in [0, 1] at (u, v) of the rectangle (each in [0, 1]) after
  // `seconds`, at `speed` (phase per second) and `scale` (waves across the rectangle).
  static float wave(float u, float v, double seconds, float speed, float scale);

 private:
  // The side of the texture that holds the grid's colours in its corner.
  static constexpr int32_t TEXTURE_SIZE = 64;
  static_assert(GRID + 1 <= TEXTURE_SIZE);

  // The texture of the drawing, made (again) when the context does not know it. False when it
  // could not be made.
  bool make_texture();

  std::vector<uint8_t> texels_;  // the grid's colours of the last frame drawn, RGBA
  uint32_t texture_ = 0;
};
