#pragma once
// Flat or smooth shading.

#include <cstdint>

#include "engine/scene/RenderState.hpp"

class ShadeState : public RenderState {
  ENGINE_DECLARE_CLASS

 public:
  // A loaded value may lie outside this list.
  enum Mode : int32_t { SM_FLAT, SM_SMOOTH };
  enum : int32_t { PARAM_MODE = 1474 };

  ShadeState();
  ~ShadeState() override;

  int GetStateType() const override { return SHADE; }

  // Stream part after the Object part (4 bytes): the mode.
  void Load(Stream& stream, LinkRecord& record) override;
  void Save(Stream& stream) const override;
  int GetMemoryUsed() const override;
  int GetDiskUsed() const override;
  std::unique_ptr<StringTree> GetStringTree(bool expand) const override;

  int32_t mode = SM_SMOOTH;
};
