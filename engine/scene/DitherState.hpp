#pragma once
// Dithering on or off.

#include "engine/scene/RenderState.hpp"

class DitherState : public RenderState {
  ENGINE_DECLARE_CLASS

 public:
  enum : int32_t { PARAM_ENABLED = 1324 };

  DitherState();
  ~DitherState() override;

  int GetStateType() const override { return DITHER; }

  // Stream part after the Object part (1 byte): the flag.
  void Load(Stream& stream, LinkRecord& record) override;
  void Save(Stream& stream) const override;
  int GetMemoryUsed() const override;
  int GetDiskUsed() const override;
  std::unique_ptr<StringTree> GetStringTree(bool expand) const override;

  bool enabled = false;
};
