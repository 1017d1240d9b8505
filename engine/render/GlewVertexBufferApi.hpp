#pragma once
// The data containers' buffer calls through GLEW's ARB vertex-buffer-object entry points.
// Install it (VertexBufferApi::Install) once glewInit has run in the current context.

#include "engine/scene/VertexBufferApi.hpp"

class GlewVertexBufferApi final : public VertexBufferApi {
 public:
  // The process's one instance.
  static GlewVertexBufferApi& Instance();

  bool HasExtension() const override;
  uint32_t CreateBuffer() override;
  void BindBuffer(Target target, uint32_t buffer) override;
  void UploadData(Target target, int byteSize, const void* data, Usage usage) override;
  void UnbindBuffer(Target target) override;
  void DeleteBuffer(uint32_t buffer) override;
  bool DrainErrors() override;
};
