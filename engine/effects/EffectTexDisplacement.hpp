#pragma once
// A field of untextured boxes raised from the owner mesh's texture image: the image is
// sampled on a grid of cells centred on the origin of the mesh's x-y plane, each cell's
// pixel giving its box a colour and, through its alpha, a height along z. Cells of a key
// colour can be left out, and raised or sunken boxes drawn alone. Without an RGBA image
// every cell takes the grey pixel (128, 128, 128, 128).
//
// Stream record after the EffectState part: float size x, size y, int32 columns, rows,
// float height offset, height scale, 3 x float colour, uint8 colour key, 3 x float key
// colour, int32 sides.

#include "engine/core/ColorRGB.hpp"
#include "engine/scene/EffectState.hpp"

class ImmediateSink;

class EffectTexDisplacement : public EffectState {
  ENGINE_DECLARE_CLASS

 public:
  enum ParamId : int32_t {
    PARAM_SIZE_X = 10240,
    PARAM_SIZE_Y,
    PARAM_COLUMNS,
    PARAM_ROWS,
    PARAM_HEIGHT_OFFSET,
    PARAM_HEIGHT_SCALE,
    PARAM_COLOR,
    PARAM_COLOR_KEY,
    PARAM_KEY_COLOR,
    PARAM_SIDES,
  };
  enum Sides : int32_t { SIDES_BOTH = 0, SIDES_RAISED = 1, SIDES_SUNKEN = 2 };
  // Cells visited per frame at most, whatever columns x rows asks for.
  static constexpr int64_t MAX_CELLS_DRAWN = 1 << 16;

  EffectTexDisplacement();
  ~EffectTexDisplacement() override;

  int GetEffectType() const override { return 5; }
  // False when columns or rows are below 1.
  bool Draw() override;

  // The pixels a draw reads: the RGBA image of the owner's texture, or none.
  struct Picture {
    const uint8_t* pixels = nullptr;
    int32_t width = 0;
    int32_t height = 0;
  };
  Picture FindPicture() const;
  // The pixel of cell (row, column) for pixel steps sx = width / columns, sy = height / rows:
  // trunc(row sy) width + trunc(column sx), with the row and column kept inside the image.
  static int64_t PixelIndex(int32_t row, int32_t column, float sx, float sy, int32_t width, int32_t height);
  // Every box, in drawing order, into the sink (normals, one colour per box after its first
  // normal, vertices of its quads). The number of cells visited.
  int64_t ComputeBoxes(const Picture& picture, ImmediateSink& sink) const;

  void Load(Stream& stream, LinkRecord& record) override;
  void Save(Stream& stream) const override;
  std::unique_ptr<StringTree> GetStringTree(bool expand) const override;
  int GetMemoryUsed() const override;
  int GetDiskUsed() const override;

  float sizeX = 64.0f;
  float sizeY = 64.0f;
  int32_t columns = 64;
  int32_t rows = 64;
  float heightOffset = 0.0f;
  float heightScale = 10.0f;
  ColorRGB color{1.0f, 1.0f, 1.0f};
  // Tested for non-zero; any stored byte saves back as read.
  uint8_t colorKey = 0;
  ColorRGB keyColor{1.0f, 0.0f, 1.0f};
  int32_t sides = SIDES_BOTH;
};
