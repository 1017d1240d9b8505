#pragma once
// The depth test: on or off, depth writes on or off, and the comparison.

#include <cstdint>

#include "engine/scene/AlphaState.hpp"

class ZBufferState : public RenderState {
  ENGINE_DECLARE_CLASS

 public:
  // The comparison takes AlphaState's CompareFunction values; a loaded value may lie outside.
  enum : int32_t { PARAM_ENABLED = 1624, PARAM_WRITABLE = 1625, PARAM_COMPARE_FUNCTION = 1626 };

  ZBufferState();
  ~ZBufferState() override;

  int GetStateType() const override { return ZBUFFER; }

  // Stream part after the Object part (6 bytes): flag, write flag, compare function.
  void Load(Stream& stream, LinkRecord& record) override;
  void Save(Stream& stream) const override;
  int GetMemoryUsed() const override;
  int GetDiskUsed() const override;
  std::unique_ptr<StringTree> GetStringTree(bool expand) const override;

  bool enabled = false;
  bool writable = false;
  int32_t compareFunction = AlphaState::CF_ALWAYS;
};
