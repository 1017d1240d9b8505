#pragma once
// A line of text that scrolls across the effect's rectangle, drawn with the library's own
// bitmap font: it enters at the right edge, leaves at the left and comes round again
// (a negative speed scrolls the other way). "Font Size" is the height of a character cell
// in layout units.
#include <cstdint>
#include <string>
#include <vector>

#include "plugins/outside/common/outside_effect.hpp"

class ScrollerEffectC : public OutsideEffectC {
 public:
  static inline const ClassUidC UID{0x5343524c, 0x00010001};
  static constexpr char NAME[] = "Text Scroller";
  static constexpr char DESCRIPTION[] = "text scrolling across the screen";

  static constexpr int32_t TEXT_ID = 1;
  static constexpr int32_t FONT_SIZE_ID = 2;
  static constexpr int32_t SPEED_ID = 3;
  static constexpr int32_t COLOR_ID = 4;

  ScrollerEffectC();
  explicit ScrollerEffectC(EditObjectC* original) : OutsideEffectC(original) {}

  DataObjectC* create() const override;
  EditObjectC* create_linked(EditObjectC* original) const override;
  ClassUidC get_class_uid() const override;
  const char* get_class_name() const override;
  void render(int32_t time, DeviceSetC* devices, TimeBaseC* time_base) override;

  // How far the text has moved from its entry after `seconds`: within [0, width + text
  // width), repeating.
  static double travel(double seconds, float speed, double width, double text_width);

 private:
  // Quads of the lit glyph pixels of `text`, its cell row's lower left corner at `origin`,
  // for the characters that reach into `box`.
  void build_quads(const std::string& text, Vec2C origin, float pixel, const Box2C& box);

  std::vector<float> quads_;
};
