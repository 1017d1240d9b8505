#pragma once
// The image effect's "Render" group: 48 parameters of fixed-function OpenGL state (lighting,
// shading, blending, buffer clears, masks, depth, stencil and alpha tests, logic operation,
// scissor, polygon, line and point settings, culling, normal rescaling). `eval` reads them at
// a time into a cache of OpenGL values; `clear_buffers` and `apply_states` then set the
// state. Most switches have the value -1, which leaves the state as it was.
#include <array>
#include <cstdint>

#include "plugins/image/ext_image_group.hpp"
#include "sdk/math2d.hpp"

class ExtendedImageRenderGroupC : public FixedParamGroupC {
 public:
  static constexpr int32_t PARAM_COUNT = 48;

  // Parameter ids.
  enum : int32_t {
    AMBIENT_COLOR,
    LIGHTING,
    FLAT_MODEL,
    BLENDING,
    SRC_BLEND,
    DST_BLEND,
    CLEAR_COLOR,
    COLOR_VALUE,
    RED_MASK,
    GREEN_MASK,
    BLUE_MASK,
    ALPHA_MASK,
    CLEAR_DEPTH,
    DEPTH_VALUE,
    DEPTH_MASK,
    DEPTH_TEST,
    DEPTH_FUNC,
    CLEAR_STENCIL,
    STENCIL_VALUE,
    STENCIL_TEST,
    STENCIL_FUNC,
    STENCIL_REF,
    STENCIL_MASK,
    STENCIL_SFAIL,
    STENCIL_DPFAIL,
    STENCIL_DPPASS,
    ALPHA_TEST,
    ALPHA_FUNC,
    ALPHA_COEF,
    LOGIC_OP,
    LOGIC_OP_MODE,
    SCISSOR_TEST,
    POLYGON_SMOOTH,
    OFFSET_FILL,
    OFFSET_LINE,
    OFFSET_POINT,
    OFFSET_FACTOR,
    OFFSET_UNITS,
    LINE_SMOOTH,
    LINE_WIDTH,
    LINE_STIPPLE,
    LS_FACTOR,
    LS_PATTERN,
    POINT_SMOOTH,
    POINT_SIZE,
    CULL_FACE,
    CULLING,
    NORMALIZE
  };

  // Named "Render", with all 48 parameters at their defaults.
  explicit ExtendedImageRenderGroupC(LayerEffectC* parent = nullptr);
  // A linked copy: no parameters until `restore`.
  explicit ExtendedImageRenderGroupC(EditObjectC* original);

  static ExtendedImageRenderGroupC* create(LayerEffectC* parent, int32_t user_data);

  DataObjectC* create() const override;
  EditObjectC* create_linked(EditObjectC* original) const override;

  // Reads every parameter at `time` into the cache, converted to OpenGL values.
  virtual void eval(int32_t time);
  // Clears the buffers whose flags are on, with their values; `glClear` runs also with
  // nothing to clear.
  virtual void clear_buffers();
  // Sets the cached states; nothing is restored afterwards.
  virtual void apply_states();

  // The cached value of an int parameter after conversion, and of a float parameter.
  int32_t cached_int(int32_t id) const { return cache_[size_t(id)].i; }
  float cached_float(int32_t id) const { return cache_[size_t(id)].f; }

 private:
  struct CachedC {
    int32_t i = -1;
    float f = 0.0f;
    RgbaC c;
  };
  std::array<CachedC, PARAM_COUNT> cache_{};
};
