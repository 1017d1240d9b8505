#pragma once
// Face culling: on or off, the winding of front faces and the faces that are culled.

#include <cstdint>

#include "engine/scene/RenderState.hpp"

class CullState : public RenderState {
  ENGINE_DECLARE_CLASS

 public:
  // Loaded values may lie outside these lists.
  enum FrontFace : int32_t { FF_CCW, FF_CW };
  enum CullFace : int32_t { CF_FRONT, CF_BACK };
  enum : int32_t { PARAM_ENABLED = 1274, PARAM_FRONT_FACE = 1275, PARAM_CULL_FACE = 1276 };

  CullState();
  ~CullState() override;

  int GetStateType() const override { return CULL; }

  // Stream part after the Object part (9 bytes): flag, front face, cull face.
  void Load(Stream& stream, LinkRecord& record) override;
  void Save(Stream& stream) const override;
  int GetMemoryUsed() const override;
  int GetDiskUsed() const override;
  std::unique_ptr<StringTree> GetStringTree(bool expand) const override;

  bool enabled = true;
  int32_t frontFace = FF_CCW;
  int32_t cullFace = CF_BACK;
};
