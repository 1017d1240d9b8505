/*
 * Describes a layer as a grid of moved, turned, scaled, faded and time-shifted copies. The
 * constructor makes the parameters, and eval() samples them at one time into dims_.
 * get_copy_count() and get_copy() work from those samples, so eval() must run first, and again
 * when the time or a parameter changes. get_copy() splits a copy's index into one step per
 * dimension. Random steps draw from the shared random_, so their results depend on the order in
 * which copies are requested.
 */
#include "plugins/image/ext_image_blur_group.hpp"

#include <array>
#include <cmath>
#include <limits>

#include "sdk/parameter.hpp"

namespace {

using Group = ExtendedImageBlurGroupC;

// Parameter 5, for example, is paired with chunk 0x2005.
constexpr ParamChunkC make_layout_entry(int32_t id) { return {0x2000u + uint32_t(id), id}; }

constexpr auto kLayout = [] {
  std::array<ParamChunkC, Group::PARAM_COUNT> layout{};
  for (int32_t id = 0; id < Group::PARAM_COUNT; ++id) layout[size_t(id)] = make_layout_entry(id);
  return layout;
}();

// 1 / 32767, as the float the random steps scale by.
constexpr float RAND_SCALE = 3.0518509e-5f;

// Products of 32 bits, wrapping as the stored counts ask for.
int32_t wrap(int64_t value) { return int32_t(uint32_t(uint64_t(value))); }

int32_t saturate(double value) {
  // Written as a negation so that NaN also takes this branch. Converting an out-of-range double to
  // int32_t is undefined, hence both limits: 160 * 2^40 becomes 2147483647.
  if (!(value > std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
  if (value >= double(std::numeric_limits<int32_t>::max()))
    return std::numeric_limits<int32_t>::max();
  return int32_t(value);
}

// A product of frame counts, kept within +-(MAX_COPIES + 1) so that it never overflows; a
// kept bound still divides every copy index below MAX_COPIES + 1 to 0.
int32_t bounded_product(const int16_t* frames, int32_t count) {
  constexpr int64_t bound = Group::MAX_COPIES + 1;
  int64_t product = 1;
  for (int32_t i = 0; i < count; ++i) {
    // Limiting after each factor keeps the next product well inside 64 bits. A later 0 still gives
    // 0, and a later negative factor still flips the sign.
    product *= frames[i];
    if (product > bound) product = bound;
    if (product < -bound) product = -bound;
  }
  return int32_t(product);
}

// The switch of a dimension; its other parameters follow it.
constexpr int32_t first_param(int32_t dimension) { return dimension == 0 ? 1 : 7 * dimension; }

// The start and end parameters of one dimension. The Time row is a filler, as Time has a single
// step in their place.
struct NamesC {
  const char* values[2];
  float defaults[2];
  int32_t style;
  float increment;
};

}  // namespace

ExtendedImageBlurGroupC::ExtendedImageBlurGroupC(LayerEffectC* parent)
    : FixedParamGroupC(parent, "Blur", kLayout.data(), PARAM_COUNT) {
  const auto add_int = [this](const char* name, int32_t value, int32_t id, int32_t style,
                              int32_t min, int32_t max) {
    auto* parameter = IntParameterC::create(this, name, value, id, style, true, min, max, 1);
    set_param(parameter);
    return parameter;
  };
  const auto add_float = [this](const char* name, float value, int32_t id, int32_t style, float min,
                                float max, float increment) {
    set_param(FloatParameterC::create(this, name, value, id, style, true, min, max, increment));
  };
  const auto add_step_types = [](IntParameterC* parameter) {
    const char* const names[5] = {"RANDOM", "LINEAR", "QUADRATIC", "KUBIC", "EXPONENTIAL"};
    for (int32_t i = 0; i < 5; ++i) parameter->add_label(i, names[i]);
  };
  static const char* const kSwitchNames[DIMENSIONS] = {"Time",   "Rotation", "Move X",
                                                       "Move Y", "Scale X",  "Scale Y"};
  static const NamesC kValues[DIMENSIONS] = {
      {{nullptr, nullptr}, {0, 0}, 1, 1},
      {{"  Start Angle", "  End Angle"}, {-30, 30}, PARAM_STYLE_ANGLE, 5},
      {{"  Start Range", "  End Range"}, {-50, 50}, 1, 5},
      {{"  Start Range", "  End Range"}, {-50, 50}, 1, 5},
      {{"  Start Scale", "  End Scale"}, {1.0f, 1.2f}, PARAM_STYLE_SCALE, 0.01f},
      {{"  Start Scale", "  End Scale"}, {1.0f, 1.2f}, PARAM_STYLE_SCALE, 5}};

  IntParameterC* enabled = add_int("Enabled", 0, ENABLED, 2, 0, 1);
  enabled->add_label(0, "False");
  enabled->add_label(1, "True");
  for (int32_t d = 0; d < DIMENSIONS; ++d) {
    // Time takes ids 1 to 6 and Rotation 7 to 13, since Time has one step value where the others
    // have a start and an end; Scale Y finishes at 41. eval() repeats this arithmetic, so both
    // must change together.
    const int32_t base = first_param(d);
    IntParameterC* on = add_int(kSwitchNames[d], 0, base, 2, 0, 1);
    on->add_label(0, "Disabled");
    on->add_label(1, "Enabled");
    add_int("  Frames", 2, base + 1, 1, 0, 0);
    if (d == TIME) {
      add_int("  Step", 160, base + 2, 1, 0, 0);
    } else {
      const NamesC& v = kValues[d];
      add_float(v.values[0], v.defaults[0], base + 2, v.style, 0, 0, v.increment);
      add_float(v.values[1], v.defaults[1], base + 3, v.style, 0, 0, v.increment);
    }
    const int32_t rest = d == TIME ? base + 3 : base + 4;
    add_step_types(add_int("  Step Type", 0, rest, 2, 0, 4));
    add_float("  Alpha Step", 0.1f, rest + 1, 1, 0, 1, 0.01f);
    add_step_types(add_int("  AlphaStep Type", 0, rest + 2, 2, 0, 4));
  }
}

ExtendedImageBlurGroupC::ExtendedImageBlurGroupC(EditObjectC* original)
    : FixedParamGroupC(original, kLayout.data(), PARAM_COUNT) {}

ExtendedImageBlurGroupC* ExtendedImageBlurGroupC::create(LayerEffectC* parent, int32_t user_data) {
  auto* group = new ExtendedImageBlurGroupC(parent);
  group->set_user_data(user_data);
  return group;
}

DataObjectC* ExtendedImageBlurGroupC::create() const { return new ExtendedImageBlurGroupC; }

EditObjectC* ExtendedImageBlurGroupC::create_linked(EditObjectC* original) const {
  return new ExtendedImageBlurGroupC(original);
}

void ExtendedImageBlurGroupC::eval(int32_t time) {
  const auto int_at = [&](int32_t id) {
    int32_t value = 0;
    if (auto* parameter = static_cast<IntParameterC*>(get_param(id)))
      parameter->get_value(time, &value);
    return value;
  };
  const auto float_at = [&](int32_t id) {
    float value = 0.0f;
    if (auto* parameter = static_cast<FloatParameterC*>(get_param(id)))
      parameter->get_value(time, &value);
    return value;
  };
  enabled_ = uint8_t(int_at(ENABLED));
  for (int32_t d = 0; d < DIMENSIONS; ++d) {
    const int32_t base = first_param(d);
    DimensionC& dim = dims_[d];
    dim.on = uint8_t(int_at(base)) != 0;
    // A disabled dimension counts as one frame, which leaves the number of copies and the strides
    // in get_copy() unchanged.
    dim.frames = dim.on ? int16_t(int_at(base + 1)) : int16_t(1);
    int32_t rest = base + 4;
    if (d == TIME) {
      dim.step = int16_t(int_at(base + 2));
      rest = base + 3;
    } else {
      dim.start = float_at(base + 2);
      dim.end = float_at(base + 3);
    }
    dim.step_type = int_at(rest);
    dim.alpha_step = float_at(rest + 1);
    dim.alpha_type = int_at(rest + 2);
  }
}

int32_t ExtendedImageBlurGroupC::get_copy_count() {
  if (enabled_ == 0) return 1;
  int16_t frames[DIMENSIONS];
  for (int32_t d = 0; d < DIMENSIONS; ++d) frames[d] = dims_[d].frames;
  // Two enabled dimensions of 2 and 3 frames give 6 copies. A frame count of 0 gives none, and so
  // does a negative product.
  const int32_t count = bounded_product(frames, DIMENSIONS);
  if (count < 0) return 0;
  return count > MAX_COPIES ? MAX_COPIES : count;
}

// The divisor is the frame count, not the last index, so the end value is not reached: LINEAR from
// -30 to 30 in 2 frames gives -30 and 0. EXPONENTIAL scales the range by 2^i / 2^n and is off the
// start from the first step: -15, then 0.
float ExtendedImageBlurGroupC::value_at(const DimensionC& d, int32_t i) {
  const float s = d.start;
  const float range = d.end - d.start;
  const int32_t n = d.frames;
  switch (d.step_type) {
    case RANDOM:
      // A draw of 0 gives the start and one of 32767 the end; the index plays no part.
      return s + float(random_.next()) * RAND_SCALE * range;
    case LINEAR:
      return range / float(n) * float(i) + s;
    case QUADRATIC:
      return float(i) * (float(i) * (range / float(wrap(int64_t(n) * n)))) + s;
    case KUBIC:
      return float(i) * (float(i) * (float(i) * (range / float(wrap(int64_t(n) * n * n))))) + s;
    case EXPONENTIAL:
      return float(s + std::ldexp(1.0, i) * double(range / float(std::ldexp(1.0, n))));
    default:
      // Only a stored static value can be out of range: it stays at the start.
      return s;
  }
}

// The amount get_copy() takes off the alpha. It is not divided by the frame count, so more frames
// fade further: with a step of 0.1, index 3 loses 0.3 for LINEAR, 0.9 for QUADRATIC and 0.8 for
// EXPONENTIAL. EXPONENTIAL loses 0.1 at index 0 already, where the other non-random types lose
// nothing.
float ExtendedImageBlurGroupC::alpha_term(const DimensionC& d, int32_t i) {
  const float a = d.alpha_step;
  switch (d.alpha_type) {
    case RANDOM:
      return a * (float(random_.next()) * RAND_SCALE);
    case LINEAR:
      return float(i) * a;
    case QUADRATIC:
      return float(wrap(int64_t(i) * i)) * a;
    case KUBIC:
      return float(wrap(int64_t(i) * i * i)) * a;
    case EXPONENTIAL:
      return float(std::ldexp(1.0, i)) * a;
    default:
      return 0.0f;
  }
}

bool ExtendedImageBlurGroupC::get_copy(int32_t index, Transform2C& transform, RgbaC& colour,
                                       int32_t& time) {
  transform.set_identity();
  // A disabled group leaves the caller's colour and time as they were.
  if (enabled_ == 0) return true;

  // The grid indices, the last dimension varying fastest.
  int16_t frames[DIMENSIONS];
  for (int32_t d = 0; d < DIMENSIONS; ++d) frames[d] = dims_[d].frames;
  int32_t grid[DIMENSIONS];
  int16_t rest = int16_t(index);
  for (int32_t d = 0; d < DIMENSIONS - 1; ++d) {
    // The stride is the number of copies one step of this dimension spans. With 3 Rotation frames,
    // 4 Move X frames and the rest at 1, index 6 gives Rotation 6 / 4 = 1 and Move X the remaining
    // 2.
    const int32_t stride = bounded_product(frames + d + 1, DIMENSIONS - 1 - d);
    // A later dimension without frames means there are no copies, and would otherwise divide by
    // zero.
    if (stride == 0) return false;
    grid[d] = rest / stride;
    rest = int16_t(rest - grid[d] * stride);
  }
  grid[DIMENSIONS - 1] = rest;

  float alpha = 1.0f;
  const DimensionC& t = dims_[TIME];
  if (t.on) {
    const int32_t ti = grid[TIME];
    const int64_t k = t.step;
    // A positive step moves later copies back in time. With a step of 160, index 2 is 320 earlier
    // for LINEAR, 640 for QUADRATIC and EXPONENTIAL, and 1280 for KUBIC.
    switch (t.step_type) {
      case RANDOM:
        // The negative divisor turns the draw into a move back: a draw of MAX takes off the whole
        // step.
        time = wrap(int64_t(time) + (int64_t(random_.next()) * k) / -RandomC::MAX);
        break;
      case LINEAR:
        time = wrap(int64_t(time) - wrap(k * ti));
        break;
      case QUADRATIC:
        time = wrap(int64_t(time) - wrap(k * ti * ti));
        break;
      case KUBIC:
        time = wrap(int64_t(time) - wrap(k * ti * ti * ti));
        break;
      case EXPONENTIAL:
        time = wrap(int64_t(time) - saturate(std::ldexp(1.0, ti) * double(k)));
        break;
      default:
        break;
    }
    alpha = 1.0f - alpha_term(t, ti);
  }

  const DimensionC& r = dims_[ROTATION];
  if (r.on) {
    const float angle = value_at(r, grid[ROTATION]);
    alpha -= alpha_term(r, grid[ROTATION]);
    // The factor is 1 / 180, so 90 degrees becomes pi / 2.
    transform.set_rotation(angle * 0.0055555557f * float(M_PI));
  }

  // A switched-off dimension returns its neutral value, 0 for a move and 1 for a scale, and costs
  // no alpha. The value is drawn before the fade, and as both may use random_, swapping them would
  // change the copies.
  const auto along = [&](int32_t d, float off) {
    if (!dims_[d].on) return off;
    const float value = value_at(dims_[d], grid[d]);
    alpha -= alpha_term(dims_[d], grid[d]);
    return value;
  };
  const float dx = along(MOVE_X, 0.0f);
  const float dy = along(MOVE_Y, 0.0f);
  if (dims_[MOVE_X].on || dims_[MOVE_Y].on) {
    Transform2C move;
    move.set_translation(Vec2C(dx, dy));
    // Matrix products do not commute, so the sequence rotation, move, scale is part of the result.
    transform = transform * move;
  }
  const float sx = along(SCALE_X, 1.0f);
  const float sy = along(SCALE_Y, 1.0f);
  if (dims_[SCALE_X].on || dims_[SCALE_Y].on) {
    Transform2C scale;
    scale.set_scale(Vec2C(sx, sy));
    transform = transform * scale;
  }

  // The losses of all enabled dimensions add up: 0.3 from Rotation and 0.2 from Move X leave 0.5.
  // The sum can pass 1, and a copy with no alpha left is reported as false.
  colour.a = alpha;
  return alpha > 0.0f;
}
