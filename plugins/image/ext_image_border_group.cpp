/*
 * Declares the parameters of the border, loads them through a fixed chunk layout and samples them
 * for one frame. A group made with a parent builds its parameters itself, while one made from an
 * original hands that original and the same layout to its base. The effect calls `eval` once per
 * frame and then reads the cached values through the getters, so these are only as fresh as the
 * last `eval`.
 */
#include "plugins/image/ext_image_border_group.hpp"

#include "sdk/parameter.hpp"

namespace {

using Group = ExtendedImageBorderGroupC;

// The bottom-left shift is stored before the bottom-right one.
constexpr ParamChunkC kLayout[Group::PARAM_COUNT] = {
    {0x5000, Group::BORDER},   {0x3000, Group::COLOR},    {0x7000, Group::SIZE},
    {0x8000, Group::UL_SHIFT}, {0x8001, Group::UR_SHIFT}, {0x8002, Group::BL_SHIFT},
    {0x8003, Group::BR_SHIFT}};

// The shift parameter of each corner, in corner order.
constexpr int32_t kCornerShifts[4] = {Group::BL_SHIFT, Group::BR_SHIFT, Group::UR_SHIFT,
                                      Group::UL_SHIFT};

}  // namespace

ExtendedImageBorderGroupC::ExtendedImageBorderGroupC(LayerEffectC* parent)
    : FixedParamGroupC(parent, "Border", kLayout, PARAM_COUNT) {
  auto* border = IntParameterC::create(this, "Border", 0, BORDER, 2, true, 0, 1, 1);
  border->add_label(0, "Disabled");
  border->add_label(1, "Enabled");
  set_param(border);
  set_param(ColorParameterC::create(this, "Color", RgbaC(0, 0, 0, 1), COLOR, 16, true));
  set_param(IntParameterC::create(this, "Size", 2, SIZE, 1, true, 0, 10000, 1));
  // The names follow the parameter ids, not the corner order: `UL_SHIFT + i` runs from 3 to 6, so
  // "BL Shift" gets id 6. Reordering one without the other would mislabel the corners.
  const char* const names[4] = {"UL Shift", "UR Shift", "BR Shift", "BL Shift"};
  for (int32_t i = 0; i < 4; ++i)
    set_param(Vec2ParameterC::create(this, names[i], Vec2C(0, 0), UL_SHIFT + i, 1, true,
                                     Vec2C(0, 0), Vec2C(0, 0), 1.0f));
}

ExtendedImageBorderGroupC::ExtendedImageBorderGroupC(EditObjectC* original)
    : FixedParamGroupC(original, kLayout, PARAM_COUNT) {}

ExtendedImageBorderGroupC* ExtendedImageBorderGroupC::create(LayerEffectC* parent,
                                                             int32_t user_data) {
  auto* group = new ExtendedImageBorderGroupC(parent);
  group->set_user_data(user_data);
  return group;
}

DataObjectC* ExtendedImageBorderGroupC::create() const { return new ExtendedImageBorderGroupC; }

EditObjectC* ExtendedImageBorderGroupC::create_linked(EditObjectC* original) const {
  return new ExtendedImageBorderGroupC(original);
}

void ExtendedImageBorderGroupC::eval(int32_t time) {
  auto* border = static_cast<IntParameterC*>(get_param(BORDER));
  // Without the "Border" parameter nothing is touched, so even `enabled_` keeps its last value.
  if (!border) return;
  int32_t value = 0;
  border->get_value(time, &value);
  enabled_ = value != 0;
  if (!enabled_) return;
  static_cast<ColorParameterC*>(get_param(COLOR))->get_value(time, &color_);
  static_cast<IntParameterC*>(get_param(SIZE))->get_value(time, &size_);
  // Turns id order into corner order: k = 0 reads id 6 (`BL_SHIFT`) into `shifts_[0]`, k = 3 reads
  // id 3 (`UL_SHIFT`) into `shifts_[3]`.
  for (int32_t k = 0; k < 4; ++k)
    static_cast<Vec2ParameterC*>(get_param(kCornerShifts[k]))->get_value(time, &shifts_[k]);
}
