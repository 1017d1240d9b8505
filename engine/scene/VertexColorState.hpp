#pragma once
// Whether vertex colours drive a material colour, which one, and on which faces.
//
// The enabled byte is kept exactly as loaded (any value, not only 0 and 1) and saved back
// unchanged; it is a one-byte boolean field for animation.

#include <cstdint>

#include "engine/scene/RenderState.hpp"

class VertexColorState : public RenderState {
  ENGINE_DECLARE_CLASS

 public:
  // Loaded values may lie outside these lists.
  enum Mode : int32_t { VM_EMISSION, VM_AMBIENT, VM_DIFFUSE, VM_SPECULAR, VM_AMBIENT_AND_DIFFUSE };
  enum Face : int32_t { VF_FRONT, VF_BACK, VF_FRONT_AND_BACK };
  enum : int32_t { PARAM_MODE = 1524, PARAM_FACE = 1525, PARAM_ENABLED = 1526 };

  VertexColorState();
  ~VertexColorState() override;

  int GetStateType() const override { return VERTEX_COLOR; }

  // Stream part after the Object part (9 bytes): the raw enabled byte, mode, face.
  void Load(Stream& stream, LinkRecord& record) override;
  void Save(Stream& stream) const override;
  int GetMemoryUsed() const override;
  int GetDiskUsed() const override;
  std::unique_ptr<StringTree> GetStringTree(bool expand) const override;

  bool IsEnabled() const { return enabled != 0; }

  uint8_t enabled = 0;
  int32_t mode = VM_AMBIENT_AND_DIFFUSE;
  int32_t face = VF_FRONT_AND_BACK;
};
