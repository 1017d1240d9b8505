#pragma once
// Depth offset of polygons drawn filled, as lines or as points: three switches, the slope
// factor and the constant units.

#include "engine/scene/RenderState.hpp"

class PolygonOffsetState : public RenderState {
  ENGINE_DECLARE_CLASS

 public:
  enum : int32_t {
    PARAM_FILL_ENABLED = 1424,
    PARAM_LINE_ENABLED = 1425,
    PARAM_POINT_ENABLED = 1426,
    PARAM_SCALE = 1427,
    PARAM_BIAS = 1428,
  };

  PolygonOffsetState();
  ~PolygonOffsetState() override;

  int GetStateType() const override { return POLYGON_OFFSET; }

  // Stream part after the Object part (11 bytes): fill, line, point, scale, bias.
  void Load(Stream& stream, LinkRecord& record) override;
  void Save(Stream& stream) const override;
  int GetMemoryUsed() const override;
  int GetDiskUsed() const override;
  std::unique_ptr<StringTree> GetStringTree(bool expand) const override;

  bool fillEnabled = false;
  bool lineEnabled = false;
  bool pointEnabled = false;
  float scale = -1.0f;
  float bias = -2.0f;
};
