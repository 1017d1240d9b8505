#pragma once
// Polygons drawn as lines when on.

#include "engine/scene/RenderState.hpp"

class WireframeState : public RenderState {
  ENGINE_DECLARE_CLASS

 public:
  enum : int32_t { PARAM_ENABLED = 1574 };

  WireframeState();
  ~WireframeState() override;

  int GetStateType() const override { return WIREFRAME; }

  // Stream part after the Object part (1 byte): the flag.
  void Load(Stream& stream, LinkRecord& record) override;
  void Save(Stream& stream) const override;
  int GetMemoryUsed() const override;
  int GetDiskUsed() const override;
  std::unique_ptr<StringTree> GetStringTree(bool expand) const override;

  bool enabled = false;
};
