#pragma once
// The alpha test: on or off, its comparison and the reference the fragment's alpha is
// compared with.

#include <cstdint>

#include "engine/scene/RenderState.hpp"

class AlphaState : public RenderState {
  ENGINE_DECLARE_CLASS

 public:
  // Comparison functions, shared with the depth test. A loaded value may lie outside.
  enum CompareFunction : int32_t { CF_NEVER, CF_LESS, CF_EQUAL, CF_LEQUAL, CF_GREATER, CF_NOTEQUAL, CF_GEQUAL, CF_ALWAYS };
  enum : int32_t { PARAM_TEST_ENABLED = 1177, PARAM_TEST_FUNCTION = 1178, PARAM_REFERENCE = 1179 };

  AlphaState();
  ~AlphaState() override;

  int GetStateType() const override { return ALPHA; }

  // Stream part after the Object part (9 bytes): test flag, function, reference.
  void Load(Stream& stream, LinkRecord& record) override;
  void Save(Stream& stream) const override;
  int GetMemoryUsed() const override;
  int GetDiskUsed() const override;
  std::unique_ptr<StringTree> GetStringTree(bool expand) const override;

  bool testEnabled = false;
  int32_t testFunction = CF_ALWAYS;
  float reference = 0.0f;
};
