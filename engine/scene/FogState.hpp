#pragma once
// Fog: on or off, the linear range, the exponential density, the colour, the density
// function and whether fog is computed per vertex or per pixel.

#include <cstdint>

#include "engine/core/ColorRGB.hpp"
#include "engine/scene/RenderState.hpp"

class FogState : public RenderState {
  ENGINE_DECLARE_CLASS

 public:
  // Loaded values may lie outside these lists.
  enum DensityFunction : int32_t { DF_LINEAR, DF_EXP, DF_EXPSQR };
  enum ApplyFunction : int32_t { AF_VERTEX, AF_PIXEL };
  enum : int32_t {
    PARAM_ENABLED = 1374,
    PARAM_START = 1375,
    PARAM_END = 1376,
    PARAM_DENSITY = 1377,
    PARAM_COLOR = 1378,
    PARAM_DENSITY_FUNCTION = 1379,
    PARAM_APPLY_FUNCTION = 1380,
  };

  FogState();
  ~FogState() override;

  int GetStateType() const override { return FOG; }

  // Stream part after the Object part (33 bytes): flag, start, end, density, colour,
  // density function, apply function.
  void Load(Stream& stream, LinkRecord& record) override;
  void Save(Stream& stream) const override;
  int GetMemoryUsed() const override;
  int GetDiskUsed() const override;
  std::unique_ptr<StringTree> GetStringTree(bool expand) const override;

  bool enabled = false;
  float start = 0.0f;
  float end = 1.0f;
  float density = 1.0f;
  ColorRGB color;
  int32_t densityFunction = DF_LINEAR;
  int32_t applyFunction = AF_VERTEX;
};
